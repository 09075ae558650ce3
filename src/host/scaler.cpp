/*
 * Turns an indexed screen and its DAC into RGB24, planar YUV 4:2:0 or 32-bit pixels. The
 * constructor works out once which source pixels each output column and row takes, and the frame
 * calls follow those taps. The RGB24 path widens every screen row first and then blends or copies
 * whole rows. The YUV and 32-bit paths start with newFrame, then ask rgbRow for each output row
 * whose tap differs from the row above, and rgbRow fetches widened rows through a two-row cache.
 * These calls write to scratch buffers in the object, so one Scaler serves one frame at a time.
 */
#include "host/scaler.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "host/png_writer.h"
#include "platform/host.h"

namespace host {
namespace {

// Sampling the prescaled image (source * factor pixels) at the centre of each
// output pixel: u = (x + 0.5) * prescaled / out - 0.5, kept exact as a fraction.
std::vector<Scaler::Tap> makeTaps(int source, int out, int factor)
{
    // Example for source 320, out 800, factor 2: prescaled is 640 and den 1600. Column 2 has num =
    // 5 * 640 - 800 = 2400, so i = 1 with remainder 800 and weight 128. Prescaled pixels 1 and 2
    // belong to source pixels 0 and 1, which are therefore mixed half and half.
    std::vector<Scaler::Tap> taps(static_cast<size_t>(out));
    const int64_t prescaled = int64_t{source} * factor;
    const int64_t den = int64_t{2} * out;
    for (int x = 0; x < out; ++x) {
        const int64_t num = (int64_t{2} * x + 1) * prescaled - out;
        int64_t i = 0;
        int64_t weight = 0;
        // A sample left of the first pixel's centre keeps pixel 0 at weight 0. Dividing a negative
        // num would truncate towards zero and leave a negative remainder.
        if (num > 0) {
            i = num / den;
            weight = ((num % den) * 256 + den / 2) / den;
            // A fraction that rounds up to a whole pixel is carried into i, so a stored weight
            // stays within 0..255.
            if (weight == 256) {
                ++i;
                weight = 0;
            }
        }
        // At the far edge there is no next pixel to blend with, so the last one is taken as is.
        if (i >= prescaled - 1) {
            i = prescaled - 1;
            weight = 0;
        }
        const int64_t j = std::min(i + 1, prescaled - 1);
        Scaler::Tap tap{static_cast<uint16_t>(i / factor), static_cast<uint16_t>(j / factor),
                        static_cast<uint16_t>(weight)};
        // Both prescaled pixels came from the same source pixel, so there is nothing to mix.
        // Weight 0 sends such columns and rows down the copying paths, which is what keeps the
        // flat part of each enlarged pixel sharp.
        if (tap.first == tap.second) tap.weight = 0;
        taps[static_cast<size_t>(x)] = tap;
    }
    return taps;
}

// Factors in 1/65536. The luma row sums to 56284, so white gives 219 + 16 = 235 and black gives
// 16. Each chroma row sums to zero, so any grey comes out as exactly 128; a changed factor has to
// keep that sum.
constexpr int32_t YR = 11966, YG = 40254, YB = 4064;
constexpr int32_t UR = -6596, UG = -22189, UB = 28785;
constexpr int32_t VR = 28785, VG = -26145, VB = -2640;

inline uint8_t luma(const uint8_t* rgb)
{
    return static_cast<uint8_t>(((YR * rgb[0] + YG * rgb[1] + YB * rgb[2] + 32768) >> 16) + 16);
}

void lumaRow(const uint8_t* rgb, int width, uint8_t* y)
{
    for (int x = 0; x < width; ++x, rgb += 3) y[x] = luma(rgb);
}

// Chroma of a 2x2 block from the sums of its four pixels' channels.
inline uint8_t chromaU(int32_t r, int32_t g, int32_t b)
{
    // The inputs are sums of four pixels, so shifting by 18 instead of 16 also divides by four.
    // The offset of 128 is added before the shift, which keeps the value positive: the results run
    // from 16 to 240.
    return static_cast<uint8_t>((UR * r + UG * g + UB * b + (128 << 18) + (1 << 17)) >> 18);
}
inline uint8_t chromaV(int32_t r, int32_t g, int32_t b)
{
    return static_cast<uint8_t>((VR * r + VG * g + VB * b + (128 << 18) + (1 << 17)) >> 18);
}

// One row of each chroma plane from two rows of the picture.
void chromaRow(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* u, uint8_t* v)
{
    // Each step reads pixels x and x + 1 of both rows, hence the even width.
    for (int x = 0; x < width; x += 2) {
        const uint8_t* a = top + x * 3;
        const uint8_t* b = bottom + x * 3;
        const int32_t r = a[0] + a[3] + b[0] + b[3];
        const int32_t g = a[1] + a[4] + b[1] + b[4];
        const int32_t bl = a[2] + a[5] + b[2] + b[5];
        u[x / 2] = chromaU(r, g, bl);
        v[x / 2] = chromaV(r, g, bl);
    }
}

// The loops over whole rows, written once and compiled for any x86-64 (or
// other machine) and again for AVX2 where the compiler can: the same integer
// arithmetic either way, so the same bytes.
#define DADADO_ROW_LOOP inline __attribute__((always_inline))

// An output row that blends two horizontally scaled rows.
DADADO_ROW_LOOP void blendLoop(const uint16_t* __restrict a, const uint16_t* __restrict b, uint32_t wb, size_t count,
                               uint8_t* __restrict out)
{
    // In 16 bits each factor, so that the products widen (a * wa < 2^24).
    const auto wa = static_cast<uint16_t>(256 - wb);
    const auto wb16 = static_cast<uint16_t>(wb);
    // An 8.8 value times a weight in 1/256 has 16 fraction bits, and 32768 rounds them. The
    // largest input, 255 * 256, gives exactly 255 at any weight, so the cast loses nothing.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>((uint32_t{a[i]} * wa + uint32_t{b[i]} * wb16 + 32768u) >> 16);
}

// What blendLoop makes of a weight of 0: (a * 256 + 32768) >> 16.
DADADO_ROW_LOOP void narrowLoop(const uint16_t* __restrict a, size_t count, uint8_t* __restrict out)
{
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((a[i] + 128u) >> 8);
}

// Luma of an output row held as three planes.
DADADO_ROW_LOOP void lumaLoop(const uint8_t* __restrict rgb, size_t width, uint8_t* __restrict y)
{
    const uint8_t* r = rgb;
    const uint8_t* g = rgb + width;
    const uint8_t* b = rgb + 2 * width;
    for (size_t x = 0; x < width; ++x)
        y[x] = static_cast<uint8_t>(((YR * r[x] + YG * g[x] + YB * b[x] + 32768) >> 16) + 16);
}

// The sums of each two columns of an output row held as planes, the same way:
// its share of each chroma block. (Of an even width no pair straddles two
// planes.)
DADADO_ROW_LOOP void pairsLoop(const uint8_t* __restrict rgb, size_t width, uint16_t* __restrict pairs)
{
    // One loop runs through all three planes, leaving width / 2 red sums, then as many green, then
    // blue. For a width of 8 these are entries 0..3, 4..7 and 8..11, the layout chromaLoop indexes
    // by half.
    for (size_t i = 0; i < width / 2 * 3; ++i) pairs[i] = static_cast<uint16_t>(rgb[2 * i] + rgb[2 * i + 1]);
}

// One row of each chroma plane from the column pairs of two output rows.
DADADO_ROW_LOOP void chromaLoop(const uint16_t* __restrict top, const uint16_t* __restrict bottom, size_t width,
                                uint8_t* __restrict u, uint8_t* __restrict v)
{
    const size_t half = width / 2;
    for (size_t i = 0; i < half; ++i) {
        // Four channel values add up to at most 1020, so the sum fits a signed 16-bit value, as do
        // the chroma factors. That leaves the compiler free to use widening 16-bit multiplies.
        const auto r = static_cast<int16_t>(top[i] + bottom[i]);
        const auto g = static_cast<int16_t>(top[half + i] + bottom[half + i]);
        const auto b = static_cast<int16_t>(top[2 * half + i] + bottom[2 * half + i]);
        u[i] = chromaU(r, g, b);
        v[i] = chromaV(r, g, b);
    }
}

// One set of row loops built for one instruction set, so that a single choice covers them all.
struct RowLoops {
    void (*blend)(const uint16_t*, const uint16_t*, uint32_t, size_t, uint8_t*);
    void (*narrow)(const uint16_t*, size_t, uint8_t*);
    void (*luma)(const uint8_t*, size_t, uint8_t*);
    void (*pairs)(const uint8_t*, size_t, uint16_t*);
    void (*chroma)(const uint16_t*, const uint16_t*, size_t, uint8_t*, uint8_t*);
};

// The loops are forced inline into these wrappers, so each body is compiled with its wrapper's
// TARGET. A new row loop needs a wrapper here, a member in RowLoops and a place in the
// initialiser, in the same order.
#define DADADO_ROW_LOOPS(NAME, TARGET)                                                                                 \
    namespace NAME {                                                                                                   \
    TARGET void blend(const uint16_t* a, const uint16_t* b, uint32_t wb, size_t count, uint8_t* out)                   \
    {                                                                                                                  \
        blendLoop(a, b, wb, count, out);                                                                               \
    }                                                                                                                  \
    TARGET void narrow(const uint16_t* a, size_t count, uint8_t* out) { narrowLoop(a, count, out); }                   \
    TARGET void luma(const uint8_t* rgb, size_t width, uint8_t* y) { lumaLoop(rgb, width, y); }                        \
    TARGET void pairs(const uint8_t* rgb, size_t width, uint16_t* out) { pairsLoop(rgb, width, out); }                 \
    TARGET void chroma(const uint16_t* top, const uint16_t* bottom, size_t width, uint8_t* u, uint8_t* v)              \
    {                                                                                                                  \
        chromaLoop(top, bottom, width, u, v);                                                                          \
    }                                                                                                                  \
    constexpr RowLoops loops{blend, narrow, luma, pairs, chroma};                                                      \
    }

DADADO_ROW_LOOPS(plain, )
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DADADO_ROW_LOOPS_AVX2 1
DADADO_ROW_LOOPS(avx2, __attribute__((target("avx2"))))
#endif

bool VectorLoops = true;

// The processor is asked once, while VectorLoops is read on each call, so the switch takes effect
// from the next lookup. A frame that mixed both sets would still have the same bytes.
const RowLoops& rowLoops()
{
#if defined(DADADO_ROW_LOOPS_AVX2)
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    if (hasAvx2 && VectorLoops) return avx2::loops;
#endif
    return plain::loops;
}

// Used by the RGB24 path, which calls the loop directly and so does not depend on the VectorLoops
// switch.
void blendRow(const uint16_t* a, const uint16_t* b, uint32_t wb, size_t count, uint8_t* out)
{
    blendLoop(a, b, wb, count, out);
}

// Tells whether two output rows are the same. The second pixel counts even at weight 0, so a few
// equal rows may pass as different; that costs a repeated conversion but never a wrong copy.
bool operator==(const Scaler::Tap& a, const Scaler::Tap& b)
{
    return a.first == b.first && a.second == b.second && a.weight == b.weight;
}

}  // namespace

// The setting is shared by all scalers, not kept per object.
void scalerUseVectorLoops(bool on) { VectorLoops = on; }

void rgbToYuv420(const uint8_t* rgb, int width, int height, uint8_t* const planes[], const int strides[])
{
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // Rows are taken in pairs because one chroma row covers two picture rows, hence the even
    // height.
    for (int y = 0; y < height; y += 2) {
        const uint8_t* top = rgb + static_cast<size_t>(y) * rowBytes;
        const uint8_t* bottom = top + rowBytes;
        lumaRow(top, width, planes[0] + static_cast<ptrdiff_t>(y) * strides[0]);
        lumaRow(bottom, width, planes[0] + static_cast<ptrdiff_t>(y + 1) * strides[0]);
        chromaRow(top, bottom, width, planes[1] + static_cast<ptrdiff_t>(y / 2) * strides[1],
                  planes[2] + static_cast<ptrdiff_t>(y / 2) * strides[2]);
    }
}

void dacToRgb(const uint8_t* dac, uint8_t* rgb768)
{
    // The mask hands dacTo8 a level of 0..63 whatever the two top bits of the byte hold.
    for (size_t i = 0; i < platform::DacBytes; ++i) rgb768[i] = dacTo8(dac[i] & 0x3F);
}

FrameSize fitFourThree(int width, int height)
{
    // For 1000 x 700 the height allows 933 columns, rounded down to 928, which gives 928 x 696.
    int w = std::min(width, height * 4 / 3);
    w -= w % 8;  // a multiple of 8 keeps both sides of 4:3 whole and even
    // A tiny box would round down to nothing; it gets 8 x 6 instead.
    w = std::max(w, 8);
    return {w, w * 3 / 4};
}

// The members are initialised in the order the class declares them, and the taps need the factors,
// so factorX_ and factorY_ must stay declared before columns_ and rows_. For 1440 x 1080 from 320
// x 200 the factors are 4 and 5; an output smaller than the source gets 1.
Scaler::Scaler(int width, int height, int sourceWidth, int sourceHeight)
    : width_(width),
      height_(height),
      sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      factorX_(std::max(1, width / sourceWidth)),
      factorY_(std::max(1, height / sourceHeight)),
      columns_(makeTaps(sourceWidth, width, factorX_)),
      rows_(makeTaps(sourceHeight, height, factorY_)),
      wideRows_(static_cast<size_t>(width) * 3 * static_cast<size_t>(sourceHeight)),
      narrowRows_(wideRows_.size())
{
    assert(width > 0 && height > 0 && sourceWidth > 0 && sourceHeight > 0);
    for (int x = 0; x < width; ++x) {
        const Tap& tap = columns_[static_cast<size_t>(x)];
        const auto column = static_cast<uint16_t>(x);
        // A run grows only while the columns touch and take the same pixel, so a blended column in
        // between always ends it. In the 800-wide example columns 0 and 1 form the run {0, 2, 0}
        // and column 2 is a blend.
        if (tap.weight != 0) blends_.push_back({column, tap});
        else if (!runs_.empty() && runs_.back().pixel == tap.first && runs_.back().last == column) ++runs_.back().last;
        else runs_.push_back({column, static_cast<uint16_t>(column + 1), tap.first});
    }
}

const uint16_t* Scaler::wideRow(const uint8_t* screen, int row)
{
    // A tap's two rows are equal or neighbours, so by parity they land in different slots.
    // Fetching the second therefore leaves the pointer to the first valid, which rgbRow relies on.
    const size_t slot = static_cast<size_t>(row) & 1;
    const size_t plane = widePitch();
    uint16_t* r = wide_.data() + slot * 3 * plane;
    // Only the row number is checked, not the screen or the colours, so newFrame has to come
    // before the first row of each frame.
    if (wideOf_[slot] == row) return r;
    wideOf_[slot] = row;
    uint16_t* g = r + plane;
    uint16_t* b = g + plane;
    const uint8_t* src = screen + static_cast<size_t>(row) * static_cast<size_t>(sourceWidth_);
    // Each run filled eight columns at a time; what a fill writes past its
    // run the next run or blend writes over, or it falls in the padding.
    for (const Run& run : runs_) {
        const Fill* fill = fills_.data() + src[run.pixel] * 3;
        // A run of columns 0..9 writes 0..15. This is right only because the runs go from left to
        // right and the blends come after them all.
        for (unsigned x = run.first; x < run.last; x += FillWidth) {
            std::memcpy(r + x, fill[0].data(), sizeof(Fill));
            std::memcpy(g + x, fill[1].data(), sizeof(Fill));
            std::memcpy(b + x, fill[2].data(), sizeof(Fill));
        }
    }
    // A blend of two colours in all three channels at once: each channel's
    // product stays below 2^16, inside its lane.
    for (const Blend& blend : blends_) {
        const uint64_t w1 = blend.tap.weight;
        // Example: levels 200 and 100 with w1 = 64 give 200 * 192 + 100 * 64 = 44800, which is 175
        // in 8.8 fixed point. The casts below cut each channel out of its lane.
        const uint64_t v = lanes_[src[blend.tap.first]] * (256 - w1) + lanes_[src[blend.tap.second]] * w1;
        r[blend.column] = static_cast<uint16_t>(v);
        g[blend.column] = static_cast<uint16_t>(v >> 16);
        b[blend.column] = static_cast<uint16_t>(v >> 32);
    }
    return r;
}

void Scaler::rgbRow(const uint8_t* screen, int y, uint8_t* out)
{
    const Tap tap = rows_[static_cast<size_t>(y)];
    const size_t plane = static_cast<size_t>(width_);
    const uint16_t* a = wideRow(screen, tap.first);
    // One row is enough here, so the second is not fetched. The wide planes lie widePitch() apart
    // but the output planes only width_ apart, so the two pointers advance by different steps.
    if (tap.weight == 0) {
        for (size_t c = 0; c < 3; ++c, a += widePitch(), out += plane) rowLoops().narrow(a, plane, out);
        return;
    }
    const uint16_t* b = wideRow(screen, tap.second);
    for (size_t c = 0; c < 3; ++c, a += widePitch(), b += widePitch(), out += plane)
        rowLoops().blend(a, b, tap.weight, plane, out);
}

void Scaler::scaleRows(const uint8_t* screen, const uint8_t* dac)
{
    uint8_t* colours = colours_.data();
    dacToRgb(dac, colours);

    // Horizontal pass, once per screen row: in 8.8 fixed point for the rows that
    // get blended vertically, and rounded to 8 bits for the rows that do not.
    const size_t wideStride = static_cast<size_t>(width_) * 3;
    for (int y = 0; y < sourceHeight_; ++y) {
        const uint8_t* src = screen + static_cast<size_t>(y) * static_cast<size_t>(sourceWidth_);
        uint16_t* wide = wideRows_.data() + static_cast<size_t>(y) * wideStride;
        uint8_t* narrow = narrowRows_.data() + static_cast<size_t>(y) * wideStride;
        for (const Tap& tap : columns_) {
            const uint8_t* a = colours + src[tap.first] * 3;
            if (tap.weight == 0) {
                wide[0] = static_cast<uint16_t>(a[0] << 8);
                wide[1] = static_cast<uint16_t>(a[1] << 8);
                wide[2] = static_cast<uint16_t>(a[2] << 8);
                narrow[0] = a[0];
                narrow[1] = a[1];
                narrow[2] = a[2];
            } else {
                const uint8_t* b = colours + src[tap.second] * 3;
                const unsigned wb = tap.weight;
                const unsigned wa = 256 - wb;
                for (int c = 0; c < 3; ++c) {
                    // The weights add up to 256, so the sum is at most 65280 and fits the 16-bit
                    // wide value.
                    const unsigned v = a[c] * wa + b[c] * wb;
                    wide[c] = static_cast<uint16_t>(v);
                    narrow[c] = static_cast<uint8_t>((v + 128) >> 8);
                }
            }
            wide += 3;
            narrow += 3;
        }
    }
}

void Scaler::scale(const uint8_t* screen, const uint8_t* dac, uint8_t* rgb, size_t stride)
{
    // The stride counts bytes; with a larger one, the bytes after each row's pixels are left
    // untouched.
    if (stride == 0) stride = static_cast<size_t>(width_) * 3;
    scaleRows(screen, dac);
    const size_t wideStride = static_cast<size_t>(width_) * 3;
    for (int y = 0; y < height_; ++y) {
        const Tap tap = rows_[static_cast<size_t>(y)];
        uint8_t* out = rgb + static_cast<size_t>(y) * stride;
        if (tap.weight == 0) {
            std::memcpy(out, narrowRows_.data() + tap.first * wideStride, wideStride);
            continue;
        }
        // The three channels of a pixel lie side by side and share the row's weight, so the row is
        // blended as one run of width * 3 values.
        blendRow(wideRows_.data() + tap.first * wideStride, wideRows_.data() + tap.second * wideStride, tap.weight,
                 wideStride, out);
    }
}

// Output rows with the same tap are the same row, and the taps only grow down
// the picture: each distinct row is made once, the ones after it copied.
void Scaler::newFrame(const uint8_t* dac)
{
    // The colours come first, since both tables below are built from them: fills_ for the runs of
    // one pixel, lanes_ for the blends.
    dacToRgb(dac, colours_.data());
    for (size_t i = 0; i < colours_.size(); ++i) fills_[i].fill(static_cast<uint16_t>(colours_[i] << 8));
    for (size_t i = 0; i < 256; ++i)
        lanes_[i] = uint64_t{colours_[i * 3]} | uint64_t{colours_[i * 3 + 1]} << 16 |
                    uint64_t{colours_[i * 3 + 2]} << 32;
    wide_.resize(widePitch() * 3 * 2);
    // A row number alone would match rows left from the previous frame, with its pixels and
    // colours, so both slots are marked empty.
    wideOf_ = {-1, -1};
}

void Scaler::scaleYuv420(const uint8_t* screen, const uint8_t* dac, uint8_t* const planes[], const int strides[])
{
    newFrame(dac);
    const size_t plane = static_cast<size_t>(width_);
    rgb_.resize(plane * 3 * 2);
    pairs_.resize(plane / 2 * 3 * 2);
    const auto row = [&](int p, int y) { return planes[p] + static_cast<ptrdiff_t>(y) * strides[p]; };
    const RowLoops& loops = rowLoops();
    // Two output rows, the one before and this one, each with its column pairs.
    uint16_t* const pairs[2] = {pairs_.data(), pairs_.data() + plane / 2 * 3};
    uint8_t* const buffers[2] = {rgb_.data(), rgb_.data() + plane * 3};
    // The first row flips this to 0. From then on it names the buffer with the latest distinct
    // row.
    int last = 1;
    for (int y = 0; y < height_; y += 2) {
        int pair[2];
        for (int k = 0; k < 2; ++k) {
            const int at = y + k;
            // A repeated row copies the luma already written above it and leaves last alone, so
            // the chroma step finds the same column pairs for it.
            if (at > 0 && rows_[static_cast<size_t>(at)] == rows_[static_cast<size_t>(at - 1)]) {
                std::memcpy(row(0, at), row(0, at - 1), plane);
            } else {
                // Switching buffers keeps the pairs of the row before, which the chroma of this
                // block may still need.
                last ^= 1;
                rgbRow(screen, at, buffers[last]);
                loops.luma(buffers[last], plane, row(0, at));
                loops.pairs(buffers[last], plane, pairs[last]);
            }
            pair[k] = last;
        }
        // A chroma row depends on two output rows, so it can be copied only when both match their
        // counterparts in the block above.
        if (y >= 2 && rows_[static_cast<size_t>(y)] == rows_[static_cast<size_t>(y - 2)] &&
            rows_[static_cast<size_t>(y + 1)] == rows_[static_cast<size_t>(y - 1)]) {
            std::memcpy(row(1, y / 2), row(1, y / 2 - 1), plane / 2);
            std::memcpy(row(2, y / 2), row(2, y / 2 - 1), plane / 2);
        } else {
            loops.chroma(pairs[pair[0]], pairs[pair[1]], plane, row(1, y / 2), row(2, y / 2));
        }
    }
}

void Scaler::scaleXrgb(const uint8_t* screen, const uint8_t* dac, uint32_t* pixels, size_t stride)
{
    newFrame(dac);
    const size_t plane = static_cast<size_t>(width_);
    rgb_.resize(plane * 3);
    // The stride is in bytes, so the row address is worked out on a byte pointer. It must cover at
    // least width * 4 bytes.
    const auto row = [&](int y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * stride);
    };
    for (int y = 0; y < height_; ++y) {
        uint32_t* out = row(y);
        // The copy reads back from the caller's own pixels, so the target has to be readable
        // memory.
        if (y > 0 && rows_[static_cast<size_t>(y)] == rows_[static_cast<size_t>(y - 1)]) {
            std::memcpy(out, row(y - 1), plane * 4);
            continue;
        }
        rgbRow(screen, y, rgb_.data());
        const uint8_t* r = rgb_.data();
        const uint8_t* g = r + plane;
        const uint8_t* b = g + plane;
        for (size_t x = 0; x < plane; ++x) out[x] = uint32_t{r[x]} << 16 | uint32_t{g[x]} << 8 | b[x];
    }
}

std::vector<uint8_t> Scaler::scale(const uint8_t* screen, const uint8_t* dac)
{
    // Rows are tightly packed, width * 3 bytes each, which matches the default stride of the call
    // below.
    std::vector<uint8_t> rgb(static_cast<size_t>(width_) * height_ * 3);
    scale(screen, dac, rgb.data());
    return rgb;
}

}  // namespace host
