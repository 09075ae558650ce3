/*
 * Builds an animated GIF in memory, one frame behind its input. A new picture is compared with the
 * colours last shown, and its changed rectangle is coded into a pending block whose delay is still
 * open; unchanged pictures only add to that delay. The next change, or finish, writes the pending
 * block out with its final delay. The caller collects the bytes as they gather, and once more
 * after finish for the last frame and the trailer.
 */
#include "host/gif_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/host.h"
#include "platform/pc.h"

namespace host {

namespace {

constexpr int MaxCodeBits = 12;
constexpr unsigned ClearCode = 256;
constexpr unsigned EndCode = 257;
// Codes 0 to 255 stand for the single indices and the next two are reserved, so new strings are
// numbered from 258 to 4095.
constexpr unsigned FirstCode = 258;
constexpr unsigned CodeLimit = 1u << MaxCodeBits;

// Codes packed least significant bit first into 255-byte sub-blocks.
class CodeStream {
public:
    explicit CodeStream(std::vector<uint8_t>& out) : out_(out) {}
    void put(unsigned code, int bits)
    {
        // At most 7 bits are left over from the call before, so with a code of 12 bits no more
        // than 19 of the 32 are in use.
        acc_ |= static_cast<uint32_t>(code) << count_;
        count_ += bits;
        while (count_ >= 8) {
            byte(static_cast<uint8_t>(acc_ & 0xff));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    void end()
    {
        // The last bits go out as a whole byte with zeros above them, then the part-filled block,
        // then the zero length that ends the image data. The order matters, as the byte may itself
        // fill a block.
        if (count_ > 0) byte(static_cast<uint8_t>(acc_ & 0xff));
        if (fill_ > 0) flushBlock();
        out_.push_back(0);
    }

private:
    void byte(uint8_t b)
    {
        block_[fill_++] = b;
        // A block's length is written in one byte before its data, so 255 is the most it can hold.
        if (fill_ == 255) flushBlock();
    }
    void flushBlock()
    {
        out_.push_back(static_cast<uint8_t>(fill_));
        out_.insert(out_.end(), block_, block_ + fill_);
        fill_ = 0;
    }
    std::vector<uint8_t>& out_;
    uint32_t acc_ = 0;
    int count_ = 0;
    uint8_t block_[255];
    int fill_ = 0;
};

}  // namespace

void gifLzw(const uint8_t* indices, size_t count, std::vector<uint8_t>& out)
{
    out.push_back(8);  // the minimum code size of 256 colours
    CodeStream codes(out);
    // The dictionary: string (prefix code, next index) -> code, open
    // addressing on a table twice the size of the codes.
    constexpr unsigned TableSize = 8192;
    struct Slot {
        uint32_t key;  // (prefix << 8 | index) + 1; 0 is empty
        uint16_t code;
    };
    // The slots start zeroed, which means empty. At most 3838 strings (258 to 4095) are held in
    // 8192 slots, so a probe always meets its key or an empty slot.
    std::vector<Slot> table(TableSize);
    int bits = 9;
    unsigned next = FirstCode;
    codes.put(ClearCode, bits);
    // Without indices there is no first prefix to read, so the stream is just the clear and end
    // codes.
    if (count == 0) {
        codes.put(EndCode, bits);
        codes.end();
        return;
    }
    // The longest string matched so far, as its code. It is not yet written, which is why one more
    // put follows the loop.
    unsigned prefix = indices[0];
    for (size_t i = 1; i < count; ++i) {
        const uint8_t c = indices[i];
        const uint32_t key = ((static_cast<uint32_t>(prefix) << 8) | c) + 1;
        // The product wraps at 32 bits and its top 13 bits pick one of the 8192 slots; collisions
        // move on to the next slot, round the end.
        unsigned h = (key * 2654435761u) >> (32 - 13);
        while (table[h].key != 0 && table[h].key != key) h = (h + 1) & (TableSize - 1);
        // The string is known with this index added, so it grows and nothing is written yet.
        if (table[h].key == key) {
            prefix = table[h].code;
            continue;
        }
        codes.put(prefix, bits);
        if (next == CodeLimit) {
            // The dictionary is full: start a new one.
            codes.put(ClearCode, bits);
            std::fill(table.begin(), table.end(), Slot{0, 0});
            bits = 9;
            next = FirstCode;
        } else {
            // The probe stopped at the empty slot where this key belongs. Storing code 511 leaves
            // the width at 9 bits; storing 512 makes the next code 10 bits wide.
            table[h] = Slot{key, static_cast<uint16_t>(next)};
            // A reader widens its codes once the newest one no longer fits.
            if (next == (1u << bits) && bits < MaxCodeBits) ++bits;
            ++next;
        }
        prefix = c;
    }
    codes.put(prefix, bits);
    codes.put(EndCode, bits);
    codes.end();
}

// Out-of-range scales are brought to the nearest end: 0 becomes 1 and 20 becomes 8. At 8 the
// picture is 2560x1600, well within the format's 16-bit sizes.
GifWriter::GifWriter(int scale) : scale_(std::clamp(scale, 1, ScaleLimit)) {}

int GifWriter::width() const { return platform::ScreenWidth * scale_; }
int GifWriter::height() const { return platform::ScreenHeight * scale_; }

void GifWriter::writeHeader(const uint8_t* rgb768)
{
    const char signature[] = "GIF89a";
    // Six characters, without the string's closing zero.
    bytes_.insert(bytes_.end(), signature, signature + 6);
    put16(static_cast<unsigned>(width()));
    put16(static_cast<unsigned>(height()));
    put(0xF7);  // a global table of 256 colours, 8 bits a component
    put(0);     // background colour
    put(0);     // square pixels as far as the format can tell
    bytes_.insert(bytes_.end(), rgb768, rgb768 + 768);
    // Played over and over, as viewers play clips.
    const char loop[] = "NETSCAPE2.0";
    put(0x21);
    put(0xFF);
    put(11);
    bytes_.insert(bytes_.end(), loop, loop + 11);
    put(3);
    put(1);
    put16(0);  // for ever
    put(0);
}

// Gives the waiting frame its delay and moves it to the output. The delay stands before the image
// in the file, which is why the image is kept apart until its length is known.
void GifWriter::writePending()
{
    if (pending_.empty()) return;
    // The longest delay a frame can carry is 65535 ticks; a longer stretch
    // gets a frame of one unchanged pixel for the rest.
    while (pendingTicks_ > 0) {
        // 70000 ticks become a frame of 65535 and a second one of 4465.
        const uint32_t ticks = std::min<uint32_t>(pendingTicks_, 0xFFFF);
        put(0x21);
        put(0xF9);
        put(4);
        put(0x04);  // drawn over what is there, left in place
        put16(ticks);
        put(0);
        put(0);
        bytes_.insert(bytes_.end(), pending_.begin(), pending_.end());
        ++stored_;
        pendingTicks_ -= ticks;
        if (pendingTicks_ > 0) {
            // The top left pixel again, from a table of its own holding
            // the colour it has.
            const uint32_t colour = shown_[0];
            const uint8_t repeat[] = {0x2C,
                                      0,
                                      0,
                                      0,
                                      0,
                                      1,
                                      0,
                                      1,
                                      0,
                                      0x80,
                                      static_cast<uint8_t>(colour >> 16),
                                      static_cast<uint8_t>(colour >> 8),
                                      static_cast<uint8_t>(colour),
                                      0,
                                      0,
                                      0};
            pending_.assign(repeat, repeat + sizeof repeat);
            // Index 0 is the first of the table's two entries, two being the fewest a GIF colour
            // table can have.
            const uint8_t index = 0;
            gifLzw(&index, 1, pending_);
        }
    }
    pending_.clear();
}

// Takes one picture and leaves it either pending or merged into the frame before. Pictures of no
// length are dropped before they are compared, so they leave no trace in the file.
void GifWriter::addFrame(const uint8_t* screen, const uint8_t* dac, uint32_t ticks)
{
    if (finished_ || ticks == 0) return;
    uint8_t rgb[768];
    for (int i = 0; i < 768; ++i) rgb[i] = platform::dacTo8(dac[i] & 63);
    // Pixels are compared by colour, not by index: a palette change alone can alter the picture,
    // and two indices of the same colour count as no change.
    uint32_t colour[256];
    for (int i = 0; i < 256; ++i)
        colour[i] = (uint32_t{rgb[i * 3]} << 16) | (uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];

    constexpr int W = platform::ScreenWidth;
    constexpr int H = platform::ScreenHeight;
    int left = 0, top = 0, right = W, bottom = H;  // the rectangle to store, right and bottom exclusive
    if (!started_) {
        // The first palette becomes the file's global table and is kept to compare later ones
        // with. The first frame covers the whole screen.
        std::memcpy(global_, rgb, sizeof rgb);
        writeHeader(rgb);
        shown_.assign(static_cast<size_t>(W) * H, 0);
        for (size_t i = 0; i < shown_.size(); ++i) shown_[i] = colour[screen[i]];
        started_ = true;
    } else {
        // Starts inside out, so that the first changed row sets every edge; if none is found,
        // right stays below left.
        left = W;
        top = H;
        right = 0;
        bottom = 0;
        for (int y = 0; y < H; ++y) {
            const uint8_t* row = screen + static_cast<size_t>(y) * W;
            uint32_t* was = shown_.data() + static_cast<size_t>(y) * W;
            // The record of shown colours is brought up to date in the same pass. Changes at
            // (10,5) and (20,7) give left 10, right 21, top 5 and bottom 8.
            int first = -1, last = -1;
            for (int x = 0; x < W; ++x) {
                const uint32_t c = colour[row[x]];
                if (c != was[x]) {
                    if (first < 0) first = x;
                    last = x;
                    was[x] = c;
                }
            }
            if (first < 0) continue;
            left = std::min(left, first);
            right = std::max(right, last + 1);
            top = std::min(top, y);
            bottom = y + 1;
        }
        if (right <= left) {
            // Nothing changed: the frame before lasts longer.
            pendingTicks_ += ticks;
            return;
        }
    }
    // The picture has changed, so the frame before has its full length. It must go out now, as the
    // new one is built in the same buffer.
    writePending();

    const int rw = (right - left) * scale_;
    const int rh = (bottom - top) * scale_;
    pending_.push_back(0x2C);
    auto put16To = [this](unsigned v) {
        pending_.push_back(static_cast<uint8_t>(v & 0xff));
        pending_.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16To(static_cast<unsigned>(left * scale_));
    put16To(static_cast<unsigned>(top * scale_));
    put16To(static_cast<unsigned>(rw));
    put16To(static_cast<unsigned>(rh));
    // All 256 entries are compared, so a difference in a colour the rectangle does not use also
    // brings a table of its own.
    const bool ownTable = std::memcmp(rgb, global_, sizeof rgb) != 0;
    pending_.push_back(ownTable ? 0x87 : 0x00);
    if (ownTable) pending_.insert(pending_.end(), rgb, rgb + 768);

    indices_.resize(static_cast<size_t>(rw) * rh);
    uint8_t* out = indices_.data();
    for (int y = top; y < bottom; ++y) {
        uint8_t* line = out;
        const uint8_t* row = screen + static_cast<size_t>(y) * W;
        for (int x = left; x < right; ++x)
            for (int k = 0; k < scale_; ++k) *out++ = row[x];
        // The first line is widened pixel by pixel and then copied for the other scale_ - 1 lines;
        // out already stands just past it.
        for (int k = 1; k < scale_; ++k, out += rw) std::memcpy(out, line, static_cast<size_t>(rw));
    }
    gifLzw(indices_.data(), indices_.size(), pending_);
    pendingTicks_ = ticks;
}

// Without a frame no header was written, so the output stays empty. A second call adds nothing.
void GifWriter::finish()
{
    if (finished_ || !started_) {
        finished_ = true;
        return;
    }
    writePending();
    put(0x3B);
    finished_ = true;
}

// The swap leaves the writer an empty buffer to go on with. The total counts bytes when they are
// taken, not when they are made.
std::vector<uint8_t> GifWriter::takeBytes()
{
    made_ += bytes_.size();
    std::vector<uint8_t> out;
    out.swap(bytes_);
    return out;
}

}  // namespace host
