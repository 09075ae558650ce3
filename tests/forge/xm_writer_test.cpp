/*
 * Checks the XM module writer from several sides. One fixture module is written to bytes, then
 * read back field by field with the support reader and loaded by libxmp, so the file must satisfy
 * two separate readers. The same fixture, spoiled in one way at a time, must be refused by both
 * the problem check and the writer. Cell packing is tested on single cells, and sample tuning by
 * computing the pitch a player would sound under each of two readings of the finetune.
 */
#include "forge/xm_writer.h"

#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>

#include "forge/instruments.h"
#include "support/xm_reader.h"

namespace {

using forge::XmCell;
using forge::XmModule;

// Two channels, two patterns of different lengths, one looped instrument
// with both envelopes.
XmModule smallModule()
{
    XmModule m;
    m.name = "fixture";
    m.channels = 2;
    m.speed = 5;
    m.bpm = 140;
    m.restartPosition = 1;
    m.orders = {1, 0, 1};
    m.patterns.resize(2);
    // Cells must fill rows times channels exactly, or the module is refused: 4 rows of 2 channels
    // need 8 cells, and the 2-row pattern below needs 4.
    m.patterns[0].rows = 4;
    m.patterns[0].cells.resize(8);
    m.patterns[0].cells[0] = {forge::xmNote(4, 0), 1, forge::xmVolume(40), 0x0C, 0x20};
    m.patterns[0].cells[3] = {forge::XmKeyOff, 0, 0, 0, 0};
    m.patterns[0].cells[6] = {0, 0, 0, 32, 7};
    m.patterns[1].rows = 2;
    m.patterns[1].cells.resize(4);
    m.patterns[1].cells[1] = {forge::xmNote(2, 9), 1, 0, 0, 0};

    forge::XmInstrument ins;
    ins.name = "saw";
    forge::XmSample s;
    s.name = "saw sample";
    // The ramp runs from -30000 to 29400. The two extremes after it make steps of -62168 and
    // 65535, which do not fit in 16 bits, so the delta coding has to wrap: 65535 is stored as -1.
    // With them the sample holds 102 frames.
    for (int i = 0; i < 100; ++i) s.data.push_back(static_cast<int16_t>(i * 600 - 30000));
    s.data.push_back(-32768);
    s.data.push_back(32767);
    s.loop = forge::XmLoop::Forward;
    s.loopStart = 10;
    s.loopLength = 80;
    s.volume = 50;
    // A multiple of 8 reads alike in both players' units: -3 sixteenths and -24 128ths are both
    // -0.1875 semitone. The writer must refuse values such as -20, where the two differ.
    s.finetune = -24;
    s.panning = 200;
    s.relativeNote = 12;
    ins.samples.push_back(s);
    ins.volumeEnvelope.points = {{0, 0}, {10, 64}, {30, 32}};
    ins.volumeEnvelope.enabled = true;
    ins.volumeEnvelope.sustain = true;
    ins.volumeEnvelope.sustainPoint = 1;
    ins.panningEnvelope.points = {{0, 32}, {20, 16}};
    ins.panningEnvelope.enabled = true;
    ins.panningEnvelope.loop = true;
    ins.panningEnvelope.loopStart = 0;
    ins.panningEnvelope.loopEnd = 1;
    ins.fadeout = 1234;
    m.instruments.push_back(ins);
    return m;
}

TEST(XmWriter, HeaderOrdersPatternsAndInstrumentReadBackAsWritten)
{
    const XmModule m = smallModule();
    // Stops here with the reason if the fixture itself is refused; writeXm would only return an
    // empty buffer.
    ASSERT_EQ(forge::xmModuleProblem(m), "");
    const std::vector<uint8_t> bytes = forge::writeXm(m);

    testing_support::XmRead xm;
    std::string error;
    ASSERT_TRUE(testing_support::readXm(bytes, xm, error)) << error;
    EXPECT_EQ(xm.id, "Extended Module: ");
    EXPECT_EQ(xm.name, "fixture");
    EXPECT_EQ(xm.marker, 0x1A);
    EXPECT_EQ(xm.version, 0x0104);
    EXPECT_EQ(xm.headerSize, 276u);
    EXPECT_EQ(xm.songLength, 3);
    EXPECT_EQ(xm.restart, 1);
    EXPECT_EQ(xm.channels, 2);
    EXPECT_EQ(xm.patternCount, 2);
    EXPECT_EQ(xm.instrumentCount, 1);
    EXPECT_EQ(xm.flags, 1);  // linear frequency table
    EXPECT_EQ(xm.speed, 5);
    EXPECT_EQ(xm.bpm, 140);
    EXPECT_EQ(xm.orders, (std::vector<uint8_t>{1, 0, 1}));

    for (size_t p = 0; p < m.patterns.size(); ++p) {
        ASSERT_EQ(xm.patterns[p].rows, m.patterns[p].rows);
        for (size_t i = 0; i < m.patterns[p].cells.size(); ++i) {
            const XmCell& w = m.patterns[p].cells[i];
            const auto& r = xm.patterns[p].cells[i];
            EXPECT_EQ(std::vector<int>({r.note, r.instrument, r.volume, r.effect, r.param}),
                      std::vector<int>({w.note, w.instrument, w.volume, w.effect, w.param}))
                << "pattern " << p << " cell " << i;
        }
    }

    const auto& ins = xm.instruments.at(0);
    EXPECT_EQ(ins.headerSize, 263u);
    EXPECT_EQ(ins.name, "saw");
    EXPECT_EQ(ins.volumePoints, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 0}, {10, 64}, {30, 32}}));
    EXPECT_EQ(ins.panningPoints, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 32}, {20, 16}}));
    EXPECT_EQ(ins.volumeSustain, 1);
    // Value 1 enables an envelope, 2 turns on its sustain and 4 its loop, so the volume envelope
    // gives 3 and the panning envelope 5.
    EXPECT_EQ(ins.volumeType, 1 | 2);
    EXPECT_EQ(ins.panningType, 1 | 4);
    EXPECT_EQ(ins.fadeout, 1234);
    const auto& s = ins.samples.at(0);
    EXPECT_EQ(s.lengthBytes, 204u);  // lengths and loops in bytes for 16-bit data
    EXPECT_EQ(s.loopStartBytes, 20u);
    EXPECT_EQ(s.loopLengthBytes, 160u);
    EXPECT_EQ(s.type, 0x10 | 1);
    EXPECT_EQ(s.volume, 50);
    EXPECT_EQ(s.finetune, -24);
    EXPECT_EQ(s.panning, 200);
    EXPECT_EQ(s.relativeNote, 12);
    EXPECT_EQ(s.name, "saw sample");
    EXPECT_EQ(s.data, m.instruments[0].samples[0].data);  // delta coding survives the wrap at the extremes
}

TEST(XmWriter, PacksCellsTheFastTrackerWay)
{
    struct Case {
        XmCell cell;
        std::vector<uint8_t> packed;
    };
    // A packed cell starts with 0x80 plus one bit for each field that follows: 1 note, 2
    // instrument, 4 volume, 8 effect, 0x10 parameter. Effect 32 with parameter 5 gives 0x80 + 8 +
    // 0x10 = 0x98, and an empty cell is the lone 0x80. A full cell needs no mask: its first byte
    // is a note of at most 97, so the high bit is clear.
    const Case cases[] = {
        {{}, {0x80}},
        {{49, 0, 0, 0, 0}, {0x81, 49}},
        {{0, 0, 0x30, 0, 0}, {0x84, 0x30}},
        {{0, 0, 0, 32, 5}, {0x98, 32, 5}},
        {{0, 0, 0, 0x0F, 0}, {0x88, 0x0F}},
        {{97, 3, 0, 0, 0}, {0x83, 97, 3}},
        {{49, 2, 0x40, 0x0C, 0x10}, {49, 2, 0x40, 0x0C, 0x10}},  // all five: written raw
    };
    for (const Case& c : cases) {
        forge::XmPattern p;
        p.rows = 1;
        p.cells = {c.cell};
        EXPECT_EQ(forge::packXmPattern(p, 1), c.packed) << int(c.cell.note) << " " << int(c.cell.effect);
    }
}

TEST(XmWriter, NamesWhatMakesAModuleUnwritable)
{
    struct Case {
        const char* what;
        void (*spoil)(XmModule&);
    };
    // Several cases sit on the first bad value: order 2 with two patterns, restart 3 with three
    // orders, sustain point 3 with points 0 to 2, and a loop from 10 for 93 frames, which ends at
    // 103 of 102. The third envelope tick is made equal to the second, so ticks must rise
    // strictly.
    const Case cases[] = {
        {"order past the patterns", [](XmModule& m) { m.orders.push_back(2); }},
        {"no orders", [](XmModule& m) { m.orders.clear(); }},
        {"restart past the end", [](XmModule& m) { m.restartPosition = 3; }},
        {"cells do not fill the rows", [](XmModule& m) { m.patterns[0].cells.pop_back(); }},
        {"missing instrument", [](XmModule& m) { m.patterns[0].cells[0].instrument = 2; }},
        {"note past key off", [](XmModule& m) { m.patterns[0].cells[0].note = 98; }},
        {"loop past the sample", [](XmModule& m) { m.instruments[0].samples[0].loopLength = 93; }},
        {"sustain past the points", [](XmModule& m) { m.instruments[0].volumeEnvelope.sustainPoint = 3; }},
        {"envelope ticks not rising", [](XmModule& m) { m.instruments[0].volumeEnvelope.points[2].tick = 10; }},
        {"thirteen envelope points",
         [](XmModule& m) {
             auto& pts = m.instruments[0].panningEnvelope.points;
             // Ticks go on from 30, past the last point's 20, so the points stay in order and only
             // their number is wrong.
             for (uint16_t t = 30; pts.size() < 13; t += 10) pts.push_back({t, 10});
         }},
        {"volume over 64", [](XmModule& m) { m.instruments[0].samples[0].volume = 65; }},
        // Heard one way in FastTracker 2 and OpenMPT, another in libxmp.
        {"finetune -20", [](XmModule& m) { m.instruments[0].samples[0].finetune = -20; }},
        {"finetune 1", [](XmModule& m) { m.instruments[0].samples[0].finetune = 1; }},
        {"finetune 127", [](XmModule& m) { m.instruments[0].samples[0].finetune = 127; }},
        {"finetune -1", [](XmModule& m) { m.instruments[0].samples[0].finetune = -1; }},
        {"vibrato depth", [](XmModule& m) { m.instruments[0].vibratoDepth = 3; }},
        {"vibrato rate", [](XmModule& m) { m.instruments[0].vibratoRate = 17; }},
        {"vibrato sweep", [](XmModule& m) { m.instruments[0].vibratoSweep = 9; }},
        {"vibrato waveform", [](XmModule& m) { m.instruments[0].vibratoType = 1; }},
    };
    for (const Case& c : cases) {
        XmModule m = smallModule();
        c.spoil(m);
        EXPECT_NE(forge::xmModuleProblem(m), "") << c.what;
        EXPECT_TRUE(forge::writeXm(m).empty()) << c.what;
    }
}

TEST(XmWriter, LibxmpLoadsTheFixtureAsWritten)
{
    std::vector<uint8_t> bytes = forge::writeXm(smallModule());
    xmp_context ctx = xmp_create_context();
    ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    // mod points into the context's loaded module, so the reads below must come before the
    // release.
    const xmp_module& mod = *info.mod;
    EXPECT_EQ(mod.chn, 2);
    EXPECT_EQ(mod.len, 3);
    EXPECT_EQ(mod.rst, 1);
    EXPECT_GE(mod.pat, 2);  // libxmp may add a blank pattern of its own
    EXPECT_EQ(mod.spd, 5);
    EXPECT_EQ(mod.bpm, 140);
    ASSERT_EQ(mod.ins, 1);
    ASSERT_EQ(mod.smp, 1);
    EXPECT_EQ(mod.xxs[0].len, 102);  // libxmp counts frames
    EXPECT_EQ(mod.xxs[0].lps, 10);
    // An end position, not a length: 10 + 80.
    EXPECT_EQ(mod.xxs[0].lpe, 90);
    EXPECT_TRUE(mod.xxs[0].flg & XMP_SAMPLE_16BIT);
    EXPECT_TRUE(mod.xxs[0].flg & XMP_SAMPLE_LOOP);
    EXPECT_EQ(mod.xxi[0].aei.npt, 3);
    EXPECT_EQ(mod.xxi[0].aei.data[2], 10);  // point 1 tick
    EXPECT_EQ(mod.xxi[0].aei.data[3], 64);  // point 1 value
    EXPECT_EQ(mod.xxi[0].rls, 2 * 1234);    // libxmp keeps the fadeout doubled
    EXPECT_EQ(mod.xxo[0], 1);
    EXPECT_EQ(mod.xxp[0]->rows, 4);
    EXPECT_EQ(mod.xxp[1]->rows, 2);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
}

// The pitch a note sounds at with a tuned sample on the linear table: C-4
// runs the sample at 8363 Hz, shifted by relative note and finetune. FastTracker
// 2 (and OpenMPT) read the finetune in sixteenths of a semitone, libxmp in
// 128ths.
double soundedPitch(const forge::XmSample& s, double samplePitch, int note, bool sixteenths)
{
    // floor, not truncation, matters for negative values: -20 / 8 = -2.5 goes to -3 sixteenths, or
    // -0.1875 semitone, while the 128ths reading gives -0.15625. At multiples of 8 the two agree.
    const double fine = sixteenths ? std::floor(s.finetune / 8.0) / 16 : s.finetune / 128.0;
    const double rate = 8363.0 * std::pow(2.0, (note - 49 + s.relativeNote + fine) / 12);
    // samplePitch is what the data sounds when played at SynthRate, so another rate scales it in
    // proportion.
    return samplePitch * rate / forge::SynthRate;
}

double centsOff(const forge::XmSample& s, double samplePitch, int note, bool sixteenths)
{
    // Note 58 is A-4, nine semitones above C-4 at 49, and sounds at 440 Hz.
    const double want = 440.0 * std::pow(2.0, (note - 58) / 12.0);
    return 1200 * std::log2(soundedPitch(s, samplePitch, note, sixteenths) / want);
}

// Both readings hear the same pitch, within half a sixteenth of a semitone of
// equal temperament; a waveform made at tunedPitch is in tune exactly.
TEST(XmWriter, TunedSamplesPlayEqualTemperedPitchesInEveryPlayer)
{
    for (double samplePitch : {261.6255653, 262.0, 65.625, 131.25, 44100.0 / 168.5, 44100.0 / 172.5, 1000.0, 8363.0}) {
        forge::XmSample s;
        forge::tuneSample(s, samplePitch);
        EXPECT_EQ(s.finetune % 8, 0) << samplePitch;
        // Steps of 8 from -64 to 56 are sixteen, exactly one semitone of 128 units; 64 would be
        // the next relative note at -64. So each tuning has one spelling.
        EXPECT_GE(s.finetune, -64);
        EXPECT_LE(s.finetune, 56);
        const double exact = forge::tunedPitch(samplePitch);
        // A sixteenth of a semitone is 6.25 cents, so the nearest one is at most 3.125 away; the
        // rest is room for rounding.
        EXPECT_LT(std::fabs(1200 * std::log2(exact / samplePitch)), 3.126) << samplePitch;
        forge::XmSample t;
        // Tuning to the pitch already rounded must pick the same step again, not a neighbour. That
        // lets s stand for a waveform made at exact in the checks below.
        forge::tuneSample(t, exact);
        EXPECT_EQ(t.finetune, s.finetune) << samplePitch;
        EXPECT_EQ(t.relativeNote, s.relativeNote) << samplePitch;
        for (int note : {22, 49, 58, 70}) {
            for (bool sixteenths : {false, true}) {
                EXPECT_LT(std::fabs(centsOff(s, samplePitch, note, sixteenths)), 3.126)
                    << samplePitch << " Hz sample, note " << note;
                EXPECT_LT(std::fabs(centsOff(s, exact, note, sixteenths)), 0.001)
                    << samplePitch << " Hz sample made at " << exact << " Hz, note " << note;
            }
        }
    }
}

}  // namespace
