// A strict XM reader for tests: what a writer produced, read back through
// the XM model, with the instruments' fields decoded one by one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/soundkit/xm_module.h"

namespace testing_support {

// Turns a module's bytes into plain structs that a test can compare field by field. readXm lets
// the XM model parse first and copies its song values and pattern cells out, checking that packing
// the cells again gives the stored bytes. A Cursor then walks the instruments that follow, with
// each size field deciding where the next record starts. Cursor and readXm share one error string,
// and an empty string means that nothing has failed yet. The results can be used only when readXm
// returns true, since a failure leaves them partly filled.
struct XmReadCell {
    uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0;
};

struct XmReadPattern {
    int rows = 0;
    uint32_t packedSize = 0;
    std::vector<XmReadCell> cells;  // rows * channels
};

struct XmReadSample {
    // These three count bytes, as the file does, so a 16-bit sample of 200 bytes ends up with 100
    // values in data.
    uint32_t lengthBytes = 0, loopStartBytes = 0, loopLengthBytes = 0;
    uint8_t volume = 0, type = 0, panning = 0;
    int8_t finetune = 0, relativeNote = 0;
    std::string name;
    std::vector<int16_t> data;  // decoded (16-bit samples only)
};

struct XmReadInstrument {
    uint32_t headerSize = 0;
    std::string name;
    // Holds 96 entries, or none when the instrument has no samples, because the fields from here
    // to fadeout are then not read.
    std::vector<uint8_t> keymap;
    std::vector<std::pair<uint16_t, uint16_t>> volumePoints, panningPoints;
    uint8_t volumeSustain = 0, volumeLoopStart = 0, volumeLoopEnd = 0;
    uint8_t volumeType = 0, panningType = 0;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0;
    std::vector<XmReadSample> samples;
};

struct XmRead {
    std::string id, name, tracker;
    uint8_t marker = 0;
    uint16_t version = 0;
    uint32_t headerSize = 0;
    uint16_t songLength = 0, restart = 0, channels = 0, patternCount = 0, instrumentCount = 0;
    uint16_t flags = 0, speed = 0, bpm = 0;
    std::vector<uint8_t> orders;  // songLength entries
    std::vector<XmReadPattern> patterns;
    std::vector<XmReadInstrument> instruments;
    // Where the cursor stopped; after a successful read this equals the size of the input.
    size_t bytesRead = 0;

    const XmReadCell& cell(int pattern, int row, int channel) const
    {
        // Cells lie row after row: with 4 channels, row 2, channel 1 is cell 9. Nothing is
        // range-checked, so the caller keeps all three indexes within bounds.
        return patterns[pattern].cells[static_cast<size_t>(row) * channels + channel];
    }
};

namespace xm_detail {

// Little-endian reader that never leaves the buffer. A read past the end yields 0 and records an
// error instead of stopping, so callers may read a run of fields and test ok() afterwards. It
// holds references, so both the bytes and the error string must outlive it.
class Cursor {
public:
    Cursor(const std::vector<uint8_t>& b, std::string& error) : b_(b), error_(error) {}
    bool ok() const { return error_.empty(); }
    size_t pos() const { return pos_; }
    void seek(size_t p)
    {
        if (p > b_.size()) fail("seek past the end");
        else pos_ = p;
    }
    uint8_t u8()
    {
        if (pos_ >= b_.size()) {
            fail("read past the end");
            return 0;
        }
        return b_[pos_++];
    }
    uint16_t u16()
    {
        // The low byte is read in its own statement because the operands of | have no fixed order;
        // bytes 0x34 0x12 give 0x1234.
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32()
    {
        const uint32_t lo = u16();
        return lo | (static_cast<uint32_t>(u16()) << 16);
    }
    std::string text(size_t n)
    {
        std::string s;
        for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(u8()));
        // All n bytes are consumed whatever the text holds, then the result is cut at the first
        // zero byte. A name that fills its field has no zero and is kept whole.
        return s.substr(0, s.find('\0'));
    }
    void fail(const std::string& why)
    {
        // Only the first reason is kept, since later reads fail as a consequence of it and would
        // hide the position that matters.
        if (error_.empty()) error_ = why + " at byte " + std::to_string(pos_);
    }

private:
    const std::vector<uint8_t>& b_;
    std::string& error_;
    size_t pos_ = 0;
};

}  // namespace xm_detail

// Returns false with a reason when the bytes are not a well-formed XM file.
// The header and the patterns come from the XM model; the instruments, which
// it keeps as bytes, are read here field by field, and every pattern must be
// packed the FastTracker 2 way, no byte more or less.
inline bool readXm(const std::vector<uint8_t>& bytes, XmRead& xm, std::string& error)
{
    // Must be empty before the Cursor is built on it, as ok() tests just that. xm is not cleared,
    // and patterns and instruments are appended, so pass a fresh one.
    error.clear();
    platform::XmModule module;
    std::string problem;
    if (platform::readXmModule(bytes, module, &problem) != platform::XmReadResult::Ok) {
        error = problem.empty() ? "not an XM module" : problem;
        return false;
    }
    const platform::XmSongHeader song = platform::xmSongHeader(module);
    xm.id = std::string(module.header.begin(), module.header.begin() + 17);
    xm.name = song.name;
    xm.marker = module.header[37];
    xm.tracker = song.tracker;
    xm.version = module.version;
    // The header's size is counted from offset 60, where its size field sits: a 336-byte header
    // gives 276.
    xm.headerSize = static_cast<uint32_t>(module.header.size() - 60);
    xm.songLength = static_cast<uint16_t>(module.orders.size());
    xm.restart = song.restartPosition;
    xm.channels = static_cast<uint16_t>(module.channels);
    xm.patternCount = static_cast<uint16_t>(module.patterns.size());
    xm.instrumentCount = song.instruments;
    xm.flags = song.linearFrequencies ? 1 : 0;
    xm.speed = song.speed;
    xm.bpm = song.bpm;
    xm.orders = module.orders;
    if (!module.ahead.empty()) {
        error = "instruments ahead of the patterns (a version before 1.04)";
        return false;
    }
    for (const platform::XmPattern& p : module.patterns) {
        XmReadPattern pat;
        pat.rows = static_cast<int>(p.rows);
        for (const platform::XmCell& c : p.cells)
            pat.cells.push_back({c.note, c.instrument, c.volume, c.effect, c.param});
        const std::vector<uint8_t> packed = platform::packXmCells(p.cells);
        pat.packedSize = static_cast<uint32_t>(p.stored.size() >= 9 ? p.stored.size() - 9 : 0);
        // The length test comes first so that the indexed bytes exist. A stored pattern is a
        // 9-byte header, with its own length first and the packing type at byte 4, followed by the
        // packed cells. The four-iterator std::equal also compares lengths, so a surplus or
        // lacking byte fails too.
        if (p.stored.size() < 9 || p.stored[0] != 9 || p.stored[4] != 0 ||
            !std::equal(packed.begin(), packed.end(), p.stored.begin() + 9, p.stored.end())) {
            error = "a pattern not packed the FastTracker 2 way";
            return false;
        }
        xm.patterns.push_back(std::move(pat));
    }

    // The rest is the file's tail, so its start is counted back from the end: 300 bytes left of
    // 1000 begin at 700. Reading from the whole file keeps error positions relative to the file.
    const size_t instrumentsStart = bytes.size() - module.rest.size();
    xm_detail::Cursor in(bytes, error);
    in.seek(instrumentsStart);
    for (int i = 0; i < xm.instrumentCount && in.ok(); ++i) {
        const size_t start = in.pos();
        XmReadInstrument ins;
        ins.headerSize = in.u32();
        ins.name = in.text(22);
        in.u8();
        const uint16_t sampleCount = in.u16();
        uint32_t sampleHeaderSize = 0;
        if (sampleCount > 0) {
            sampleHeaderSize = in.u32();
            for (int k = 0; k < 96; ++k) ins.keymap.push_back(in.u8());
            // The file stores 12 slots for each envelope whether used or not, so all are read
            // before the counts that follow them and cut down afterwards.
            std::vector<std::pair<uint16_t, uint16_t>> vol(12), pan(12);
            for (auto& p : vol) {
                p.first = in.u16();
                p.second = in.u16();
            }
            for (auto& p : pan) {
                p.first = in.u16();
                p.second = in.u16();
            }
            const uint8_t volCount = in.u8(), panCount = in.u8();
            if (volCount > 12 || panCount > 12) in.fail("more than 12 envelope points");
            // The clamp keeps a bad count such as 200 from growing the list with made-up points;
            // the error is already recorded.
            vol.resize(std::min<uint8_t>(volCount, 12));
            pan.resize(std::min<uint8_t>(panCount, 12));
            ins.volumePoints = vol;
            ins.panningPoints = pan;
            ins.volumeSustain = in.u8();
            ins.volumeLoopStart = in.u8();
            ins.volumeLoopEnd = in.u8();
            // The panning envelope's sustain and loop points, read only to reach the type bytes.
            in.u8();
            in.u8();
            in.u8();
            ins.volumeType = in.u8();
            ins.panningType = in.u8();
            ins.vibratoType = in.u8();
            ins.vibratoSweep = in.u8();
            ins.vibratoDepth = in.u8();
            ins.vibratoRate = in.u8();
            ins.fadeout = in.u16();
        }
        // Skips whatever the header holds beyond the fields read above, by its declared size: an
        // instrument at 700 with size 263 continues at 963.
        in.seek(start + ins.headerSize);
        for (int s = 0; s < sampleCount && in.ok(); ++s) {
            const size_t sampleStart = in.pos();
            XmReadSample smp;
            smp.lengthBytes = in.u32();
            smp.loopStartBytes = in.u32();
            smp.loopLengthBytes = in.u32();
            smp.volume = in.u8();
            smp.finetune = static_cast<int8_t>(in.u8());
            smp.type = in.u8();
            smp.panning = in.u8();
            smp.relativeNote = static_cast<int8_t>(in.u8());
            in.u8();
            smp.name = in.text(22);
            in.seek(sampleStart + sampleHeaderSize);
            ins.samples.push_back(std::move(smp));
        }
        // A second loop, because all of an instrument's sample headers come before the first
        // sample's data.
        for (auto& smp : ins.samples) {
            if (!in.ok()) break;
            // Bit 0x10 marks 16-bit data and is required even of an empty sample. An odd length is
            // refused since half a value would be left over.
            if (!(smp.type & 0x10) || smp.lengthBytes % 2) {
                in.fail("only 16-bit samples are expected");
                break;
            }
            int16_t value = 0;
            for (uint32_t k = 0; k < smp.lengthBytes / 2 && in.ok(); ++k) {
                // Each stored number is the difference from the value before, starting from 0 in
                // every sample: 100, -30, 5 decode to 100, 70, 75. The sum is cut back to 16 bits,
                // so 32767 plus 1 becomes -32768.
                value = static_cast<int16_t>(value + static_cast<int16_t>(in.u16()));
                smp.data.push_back(value);
            }
        }
        xm.instruments.push_back(std::move(ins));
    }
    xm.bytesRead = in.pos();
    if (in.ok() && xm.bytesRead != bytes.size()) in.fail("bytes left after the last instrument");
    return in.ok();
}

}  // namespace testing_support
