/*
 * Checks a module held in memory and turns it into the bytes of an XM file. writeXm asks
 * xmModuleProblem first and returns nothing if it names a problem; the writers behind it narrow
 * values to their fields without testing them, so a new field needs its range check there.
 * Patterns are handed to the platform code as cells, while instruments are serialised here, byte
 * by byte, onto the end of the same file object. The platform code then produces the final bytes.
 */
#include "forge/xm_writer.h"

#include <cassert>
#include <cstring>

#include "platform/soundkit/xm_module.h"

namespace forge {

namespace {

// Sizes count their own four bytes and must match what writeInstrument emits. 263 is 29 for the
// short form, 4 for the sample header size, 96 for the keymap, 96 for two envelopes, 10 for their
// counts, positions and flags, 4 for vibrato, 2 for fadeout and 22 zeros. A sample header is 12 +
// 6 + 22 = 40.
constexpr uint32_t InstrumentHeaderSize = 263;
constexpr uint32_t EmptyInstrumentHeaderSize = 29;
constexpr uint32_t SampleHeaderSize = 40;

// Appends little-endian values to a vector it doesn't own, which must outlive it. 0x1234 goes out
// as 34 12. The wider writers pass their value on unmasked, and u8 drops the high bits.
class Out {
public:
    explicit Out(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void u8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v)
    {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v)
    {
        u16(v);
        u16(v >> 16);
    }
    // Fixed-width text field, padded with zeros, cut where too long.
    void text(const std::string& s, size_t width)
    {
        // A string that fills the width gets no closing zero.
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    void raw(const std::vector<uint8_t>& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }

private:
    std::vector<uint8_t>& bytes_;
};

void writeEnvelopePoints(Out& out, const XmEnvelope& env)
{
    // The file has room for 12 points whatever the envelope holds, so unused slots are written as
    // zeros. The point counts written later tell a reader how many are real.
    for (size_t i = 0; i < 12; ++i) {
        const XmEnvelopePoint p = i < env.points.size() ? env.points[i] : XmEnvelopePoint{};
        out.u16(p.tick);
        out.u16(p.value);
    }
}

uint8_t envelopeType(const XmEnvelope& env)
{
    return static_cast<uint8_t>((env.enabled ? 1 : 0) | (env.sustain ? 2 : 0) | (env.loop ? 4 : 0));
}

void writeInstrument(Out& out, const XmInstrument& ins)
{
    // An instrument without samples still takes its place in the file, or the instrument numbers
    // in the cells would shift. It ends after the zero sample count, which is what its shorter
    // header size announces.
    if (ins.samples.empty()) {
        out.u32(EmptyInstrumentHeaderSize);
        out.text(ins.name, 22);
        out.u8(0);
        out.u16(0);
        return;
    }
    out.u32(InstrumentHeaderSize);
    out.text(ins.name, 22);
    out.u8(0);
    out.u16(static_cast<uint32_t>(ins.samples.size()));
    out.u32(SampleHeaderSize);
    for (uint8_t s : ins.keymap) out.u8(s);
    writeEnvelopePoints(out, ins.volumeEnvelope);
    writeEnvelopePoints(out, ins.panningEnvelope);
    out.u8(static_cast<uint32_t>(ins.volumeEnvelope.points.size()));
    out.u8(static_cast<uint32_t>(ins.panningEnvelope.points.size()));
    out.u8(ins.volumeEnvelope.sustainPoint);
    out.u8(ins.volumeEnvelope.loopStart);
    out.u8(ins.volumeEnvelope.loopEnd);
    out.u8(ins.panningEnvelope.sustainPoint);
    out.u8(ins.panningEnvelope.loopStart);
    out.u8(ins.panningEnvelope.loopEnd);
    out.u8(envelopeType(ins.volumeEnvelope));
    out.u8(envelopeType(ins.panningEnvelope));
    out.u8(ins.vibratoType);
    out.u8(ins.vibratoSweep);
    out.u8(ins.vibratoDepth);
    out.u8(ins.vibratoRate);
    out.u16(ins.fadeout);
    out.zeros(22);

    // Lengths and loop points are in bytes in the file; the data is 16-bit.
    for (const XmSample& s : ins.samples) {
        // An unlooped sample gets zeros for both loop fields, even if its loopStart or loopLength
        // still holds something.
        const bool looped = s.loop != XmLoop::None && s.loopLength > 0;
        out.u32(static_cast<uint32_t>(s.data.size() * 2));
        out.u32(looped ? s.loopStart * 2 : 0);
        out.u32(looped ? s.loopLength * 2 : 0);
        out.u8(s.volume);
        out.u8(static_cast<uint8_t>(s.finetune));
        // 0x10 marks the data as 16-bit and the low bits carry the loop kind, so a ping-pong loop
        // gives 0x12.
        out.u8((looped ? static_cast<uint8_t>(s.loop) : 0) | 0x10);
        out.u8(s.panning);
        out.u8(static_cast<uint8_t>(s.relativeNote));
        out.u8(0);
        out.text(s.name, 22);
    }
    // Sample data is stored as differences from the previous value.
    for (const XmSample& s : ins.samples) {
        // Starts again from 0 for each sample, so the first difference is the first value itself.
        // The data follows only after the last sample header, hence the second loop over the
        // samples.
        int16_t previous = 0;
        for (int16_t v : s.data) {
            // The difference wraps at 16 bits. From -30000 to 30000 is 60000, stored as 0xEA60,
            // and a reader adding it with the same wrap gets 30000 back.
            out.u16(static_cast<uint16_t>(static_cast<uint16_t>(v) - static_cast<uint16_t>(previous)));
            previous = v;
        }
    }
}

// Points are tested even when the envelope is off, because they are written all the same. Sustain
// and loop positions count only when their flag is set, and an envelope with no points then fails,
// as position 0 is already past its end.
bool envelopeProblem(const XmEnvelope& env)
{
    if (env.points.size() > 12) return true;
    if (!env.points.empty() && env.points[0].tick != 0) return true;
    for (size_t i = 0; i < env.points.size(); ++i) {
        if (env.points[i].value > 64) return true;
        if (i > 0 && env.points[i].tick <= env.points[i - 1].tick) return true;
    }
    const size_t n = env.points.size();
    if (env.enabled && n < 2) return true;
    if (env.sustain && env.sustainPoint >= n) return true;
    if (env.loop && (env.loopStart > env.loopEnd || env.loopEnd >= n)) return true;
    return false;
}

std::vector<platform::XmCell> toCells(const XmPattern& pattern)
{
    std::vector<platform::XmCell> cells;
    cells.reserve(pattern.cells.size());
    for (const XmCell& c : pattern.cells) cells.push_back({c.note, c.instrument, c.volume, c.effect, c.param});
    return cells;
}

}  // namespace

std::vector<uint8_t> packXmPattern(const XmPattern& pattern, int channels)
{
    // Where asserts are compiled out, channels has no other use, hence the cast below.
    assert(pattern.cells.size() == static_cast<size_t>(pattern.rows * channels));
    (void)channels;
    return platform::packXmCells(toCells(pattern));
}

// Returns the first problem found. The order matters within a pattern: the row range and the cell
// count are settled before packXmPattern runs, since that asserts the count.
std::string xmModuleProblem(const XmModule& m)
{
    if (m.channels < 1 || m.channels > 32) return "channel count out of range";
    if (m.orders.empty() || m.orders.size() > 256) return "order list must hold 1 to 256 positions";
    if (m.restartPosition >= m.orders.size()) return "restart position past the order list";
    if (m.patterns.empty() || m.patterns.size() > 256) return "pattern count out of range";
    if (m.instruments.size() > 128) return "too many instruments";
    for (uint8_t o : m.orders)
        if (o >= m.patterns.size()) return "order names a missing pattern";
    for (const XmPattern& p : m.patterns) {
        if (p.rows < 1 || p.rows > 256) return "pattern row count out of range";
        if (p.cells.size() != static_cast<size_t>(p.rows * m.channels)) return "pattern cell count does not match";
        for (const XmCell& c : p.cells) {
            if (c.note > XmKeyOff) return "note out of range";
            // Instrument numbers start at 1, so one equal to the count is still valid: with 3
            // instruments, 1 to 3 pass and 4 fails.
            if (c.instrument > m.instruments.size()) return "cell names a missing instrument";
            if (c.effect > 35) return "effect type out of range";
        }
        if (packXmPattern(p, m.channels).size() > 0xFFFF) return "pattern too large to pack";
    }
    for (const XmInstrument& ins : m.instruments) {
        if (ins.samples.size() > 16) return "too many samples in an instrument";
        for (uint8_t k : ins.keymap)
            if (!ins.samples.empty() && k >= ins.samples.size()) return "keymap names a missing sample";
        if (envelopeProblem(ins.volumeEnvelope) || envelopeProblem(ins.panningEnvelope)) return "bad envelope";
        if (ins.fadeout > 0xFFF) return "fadeout out of range";
        // Players sweep and shape an instrument's vibrato each their own way.
        if (ins.vibratoType || ins.vibratoSweep || ins.vibratoDepth || ins.vibratoRate)
            return "instrument vibrato plays differently in every player";
        for (const XmSample& s : ins.samples) {
            if (s.volume > 64) return "sample volume out of range";
            // FastTracker 2 reads the finetune in steps of 8; other players
            // read every bit, so anything between the steps is heard two ways.
            if (s.finetune % 8 != 0) return "finetune not a multiple of 8";
            // Keeps the length within range once it is doubled to bytes: the longest sample
            // allowed, 1073741823 values, becomes 2147483646.
            if (s.data.size() > 0x7FFFFFFF / 2) return "sample too long";
            if (s.loop != XmLoop::None && (s.loopLength == 0 || s.loopStart + s.loopLength > s.data.size()))
                return "sample loop outside the sample";
        }
    }
    return {};
}

std::vector<uint8_t> writeXm(const XmModule& m)
{
    if (!xmModuleProblem(m).empty()) return {};
    platform::XmSongHeader song;
    song.name = m.name;
    song.tracker = m.tracker;
    song.restartPosition = m.restartPosition;
    song.instruments = static_cast<uint16_t>(m.instruments.size());
    song.linearFrequencies = m.linearFrequencies;
    song.speed = m.speed;
    song.bpm = m.bpm;
    platform::XmModule file = platform::newXmModule(song, static_cast<unsigned>(m.channels));
    file.orders = m.orders;
    for (const XmPattern& p : m.patterns) {
        platform::XmPattern pattern;
        pattern.rows = static_cast<unsigned>(p.rows);
        pattern.cells = toCells(p);
        file.patterns.push_back(std::move(pattern));
    }
    // Instruments are appended to file.rest in list order, the order the cells number them by.
    Out out(file.rest);
    for (const XmInstrument& ins : m.instruments) writeInstrument(out, ins);
    return platform::writeXmModule(file);
}

}  // namespace forge
