// The default module: its shape, where its sync commands stand, and how it
// sounds through two independent players.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "forge/forge.h"
#include "platform/soundkit/xm_sync.h"
#include "support/ci.h"
#include "support/xm_reader.h"

namespace {

using testing_support::XmRead;

constexpr uint8_t SyncEffect = 32;  // 'W', counted from 0-9 then A = 10
constexpr int Rows = 64;
constexpr int ShowOrders = 42;    // positions in the song; the show ends at order 41 row 0
constexpr int PlayedOrders = 41;  // so it plays orders 0 to 40; order 41 is left empty

int key(int order, int row) { return order * Rows + row; }

const std::vector<uint8_t>& moduleBytes()
{
    static const std::vector<uint8_t> bytes = forge::forgeModule();
    return bytes;
}

const XmRead& module()
{
    static const XmRead xm = [] {
        XmRead r;
        std::string error;
        EXPECT_TRUE(testing_support::readXm(moduleBytes(), r, error)) << error;
        return r;
    }();
    return xm;
}

// Sync commands by song key, in play order (through the order list).
std::vector<int> syncKeys()
{
    const XmRead& xm = module();
    std::vector<int> keys;
    for (size_t pos = 0; pos < xm.orders.size(); ++pos)
        for (int row = 0; row < xm.patterns[xm.orders[pos]].rows; ++row)
            for (int ch = 0; ch < xm.channels; ++ch)
                if (xm.cell(xm.orders[pos], row, ch).effect == SyncEffect) keys.push_back(key(int(pos), row));
    return keys;
}

std::vector<int> syncsIn(int from, int to)  // keys in [from, to]
{
    std::vector<int> in;
    for (int k : syncKeys())
        if (k >= from && k <= to) in.push_back(k);
    return in;
}

int minimumSpacing(const std::vector<int>& keys)
{
    int gap = 1 << 30;
    for (size_t i = 1; i < keys.size(); ++i) gap = std::min(gap, keys[i] - keys[i - 1]);
    return gap;
}

bool noteStruck(int order, int row)
{
    const XmRead& xm = module();
    for (int ch = 0; ch < xm.channels; ++ch) {
        const uint8_t n = xm.cell(xm.orders[order], row, ch).note;
        if (n >= 1 && n <= 96) return true;
    }
    return false;
}

TEST(DefaultModule, HeaderAndPatternsAreTheShowsShape)
{
    const XmRead& xm = module();
    EXPECT_EQ(xm.id, "Extended Module: ");
    EXPECT_EQ(xm.version, 0x0104);
    EXPECT_GE(xm.channels, 8);
    EXPECT_LE(xm.channels, 16);
    EXPECT_GE(xm.songLength, ShowOrders);
    EXPECT_EQ(xm.flags & 1, 1) << "linear frequency table";
    EXPECT_EQ(xm.speed, 6);
    EXPECT_EQ(xm.bpm, 125);
    for (uint8_t p : xm.orders) ASSERT_LT(p, xm.patterns.size());
    for (const auto& p : xm.patterns) EXPECT_EQ(p.rows, 64);
    EXPECT_GE(xm.instrumentCount, 9);
    for (const auto& ins : xm.instruments) {
        ASSERT_EQ(ins.samples.size(), 1u) << ins.name;
        EXPECT_GT(ins.samples[0].data.size(), 1000u) << ins.name;
    }
}

TEST(DefaultModule, IsTheSameEveryTime) { EXPECT_EQ(forge::forgeModule(), moduleBytes()); }

TEST(DefaultModule, InstrumentsAreSetUpTheTrackerWay)
{
    std::map<std::string, const testing_support::XmReadInstrument*> by;
    for (const auto& ins : module().instruments) by[ins.name] = &ins;
    for (const char* name : {"kick", "snare", "closed hat", "open hat", "crash", "bass", "lead", "pluck", "riser"})
        ASSERT_TRUE(by.count(name)) << name;
    // Drums centred or a little right, the lead a little left.
    EXPECT_EQ(by["kick"]->samples[0].panning, 128);
    EXPECT_EQ(by["bass"]->samples[0].panning, 128);
    EXPECT_GT(by["closed hat"]->samples[0].panning, 128);
    EXPECT_LT(by["lead"]->samples[0].panning, 128);
    // The pad: looped, slow attack with a sustain, released by fadeout; voices spread wide.
    int leftmost = 255, rightmost = 0;
    for (const auto& [name, ins] : by) {
        if (name.rfind("pad", 0) != 0) continue;
        const auto& s = ins->samples[0];
        EXPECT_EQ(s.type & 3, 1) << name;
        EXPECT_EQ(s.loopStartBytes + s.loopLengthBytes, s.lengthBytes) << name;
        EXPECT_EQ(ins->volumeType & 3, 3) << name;
        ASSERT_GE(ins->volumePoints.size(), 2u);
        EXPECT_EQ(ins->volumePoints[0].second, 0) << name;
        EXPECT_GE(ins->volumePoints[ins->volumeSustain].first, 25) << name << ": attack of half a second or more";
        EXPECT_GT(ins->fadeout, 0) << name;
        leftmost = std::min<int>(leftmost, s.panning);
        rightmost = std::max<int>(rightmost, s.panning);
    }
    EXPECT_LT(leftmost, 64);
    EXPECT_GT(rightmost, 192);
    // Loops run without a click: the step across the seam is no bigger than
    // the steps inside the loop.
    for (const auto& [name, ins] : by) {
        const auto& s = ins->samples[0];
        if ((s.type & 3) == 0) continue;
        const size_t start = s.loopStartBytes / 2, end = start + s.loopLengthBytes / 2;
        ASSERT_LE(end, s.data.size()) << name;
        int inside = 0;
        for (size_t i = start + 1; i < end; ++i) inside = std::max(inside, std::abs(s.data[i] - s.data[i - 1]));
        EXPECT_LE(std::abs(s.data[start] - s.data[end - 1]), inside) << name;
    }
    // A panning envelope that circles: the riser moves across while it rises.
    EXPECT_EQ(by["riser"]->panningType & 1, 1);
    EXPECT_EQ(by["bass"]->samples[0].type & 3, 1);
    EXPECT_EQ(by["kick"]->samples[0].type & 3, 0);
}

// Nothing that players read differently: finetunes on FastTracker 2's
// sixteenth-semitone steps, and no vibrato of any kind (the instrument's own,
// the 4xy and 6xy effects, the volume column's Sx and Vx).
TEST(DefaultModule, UsesNothingPlayersReadDifferently)
{
    const XmRead& xm = module();
    for (const auto& ins : xm.instruments) {
        EXPECT_EQ(ins.vibratoDepth | ins.vibratoRate | ins.vibratoSweep | ins.vibratoType, 0) << ins.name;
        for (const auto& smp : ins.samples) EXPECT_EQ(smp.finetune % 8, 0) << ins.name;
    }
    for (size_t p = 0; p < xm.patterns.size(); ++p)
        for (int row = 0; row < xm.patterns[p].rows; ++row)
            for (int ch = 0; ch < xm.channels; ++ch) {
                const auto c = xm.cell(int(p), row, ch);
                EXPECT_TRUE(c.effect != 0x04 && c.effect != 0x06) << "pattern " << p << " row " << row;
                EXPECT_FALSE(c.volume >= 0xA0 && c.volume < 0xC0) << "pattern " << p << " row " << row;
            }
}

// The sync commands, section by section, against the show's table.
TEST(DefaultModule, SyncCommandsStandWhereTheShowNeedsThem)
{
    // None while no effect listens, or where a fade would cut it short.
    EXPECT_TRUE(syncsIn(key(0, 0), key(5, 0) - 1).empty()) << "orders 0 to 4";
    EXPECT_TRUE(syncsIn(key(8, 0), key(9, 0) - 1).empty()) << "order 8";
    EXPECT_TRUE(syncsIn(key(21, 32), key(25, 0) - 1).empty()) << "after the last dodge";
    EXPECT_TRUE(syncsIn(key(26, 49), key(27, 0)).empty()) << "the cool effect's fade";
    EXPECT_TRUE(syncsIn(key(29, 0), key(31, 0) - 1).empty()) << "orders 29-30";
    EXPECT_TRUE(syncsIn(key(33, 0), key(34, 0) - 1).empty()) << "order 33";
    EXPECT_TRUE(syncsIn(key(35, 32), key(36, 0) - 1).empty()) << "order 35 after row 31";
    EXPECT_TRUE(syncsIn(key(41, 0), 1 << 30).empty()) << "the end";

    const auto swirl = syncsIn(key(5, 0), key(8, 0) - 1);
    EXPECT_GE(swirl.size(), 8u);
    EXPECT_LE(swirl.size(), 16u);

    const auto swing = syncsIn(key(9, 0), key(11, 0) - 1);
    EXPECT_GE(swing.size(), 1u);
    EXPECT_LE(swing.size(), 2u);

    const auto tunnel = syncsIn(key(11, 0), key(15, 0) - 1);
    ASSERT_EQ(tunnel.size(), 36u) << "one per text line";
    EXPECT_GE(tunnel.front(), key(11, 4));
    EXPECT_GE(minimumSpacing(tunnel), 6);

    const auto dodges = syncsIn(key(15, 0), key(21, 31));
    EXPECT_GE(dodges.size(), 8u);
    EXPECT_LE(dodges.size(), 20u);
    EXPECT_GE(minimumSpacing(dodges), 4);

    const auto cool = syncsIn(key(25, 0), key(29, 0) - 1);
    EXPECT_GE(cool.size(), 8u);
    EXPECT_LE(cool.size(), 16u);

    // The sprite hops: every 8 or 16 rows through each run.
    const std::pair<int, int> hopRuns[] = {{key(31, 0), key(33, 0) - 1}, {key(34, 0), key(35, 31)}};
    for (const auto& [from, to] : hopRuns) {
        const auto hops = syncsIn(from, to);
        ASSERT_FALSE(hops.empty());
        EXPECT_LE(hops.front(), from + 16);
        EXPECT_GT(hops.back() + 16, to);
        for (size_t i = 1; i < hops.size(); ++i) {
            const int gap = hops[i] - hops[i - 1];
            EXPECT_TRUE(gap == 8 || gap == 16) << "gap " << gap << " at key " << hops[i];
        }
    }

    const auto credits = syncsIn(key(36, 0), key(41, 0) - 1);
    ASSERT_EQ(credits.size(), 45u) << "one per credits entry";
    EXPECT_GE(minimumSpacing(credits), 6);

    // Nothing outside the sections above.
    const size_t total = swirl.size() + swing.size() + tunnel.size() + dodges.size() + cool.size() +
                         syncsIn(key(31, 0), key(33, 0) - 1).size() + syncsIn(key(34, 0), key(35, 31)).size() +
                         credits.size();
    EXPECT_EQ(syncKeys().size(), total);
}

// Melody notes end: a lead note is let go or followed within a bar and a half,
// so no tone hangs on into a section that has no tune.
TEST(DefaultModule, LeadNotesAreLetGo)
{
    const XmRead& xm = module();
    int lead = 0;
    for (size_t i = 0; i < xm.instruments.size(); ++i)
        if (xm.instruments[i].name == "lead") lead = int(i) + 1;
    ASSERT_NE(lead, 0);
    const int songRows = int(xm.orders.size()) * Rows;
    auto at = [&](int k, int ch) { return xm.cell(xm.orders[k / Rows], k % Rows, ch); };
    for (int ch = 0; ch < xm.channels; ++ch)
        for (int k = 0; k < songRows; ++k) {
            const auto c = at(k, ch);
            if (c.instrument != lead || c.note < 1 || c.note > 96) continue;
            int next = k + 1;
            while (next < songRows && at(next, ch).note == 0) ++next;
            EXPECT_LE(next - k, 24) << "lead note at " << k / Rows << "/" << k % Rows << " channel " << ch;
        }
}

// The sound kit's own scan of the file finds the same commands.
TEST(DefaultModule, TheKitSeesTheSameSyncs)
{
    platform::XmSyncTable table;
    ASSERT_EQ(table.read(moduleBytes()), platform::XmReadResult::Ok);
    ASSERT_EQ(table.songLength(), module().songLength);
    std::vector<int> seen;
    for (unsigned pos = 0; pos < table.songLength(); ++pos)
        for (unsigned row = 0; row < Rows; ++row)
            for (const auto& c : table.commandsAt(pos, row)) {
                EXPECT_EQ(module().cell(module().orders[pos], int(row), c.channel).effect, SyncEffect);
                seen.push_back(key(int(pos), int(row)));
            }
    EXPECT_EQ(seen, syncKeys());
}

// A sync plays in the refresh its row starts, before the show looks at the
// position, so one on the row where its effect starts would be lost.
TEST(DefaultModule, NoSyncOnTheRowItsEffectStarts)
{
    const std::vector<int> keys = syncKeys();
    for (const auto& [o, r] :
         std::vector<std::pair<int, int>>{{5, 0}, {9, 0}, {11, 0}, {15, 0}, {25, 0}, {31, 0}, {34, 0}, {36, 0}})
        EXPECT_EQ(std::count(keys.begin(), keys.end(), key(o, r)), 0) << o << "/" << r;
}

// A flash or a text line lands on something the listener hears.
TEST(DefaultModule, SyncsAndTimelineCuesLandOnStruckNotes)
{
    for (int k : syncKeys()) EXPECT_TRUE(noteStruck(k / Rows, k % Rows)) << "sync at " << k / Rows << "/" << k % Rows;
    std::vector<std::pair<int, int>> cues = {{1, 60}, {2, 60}, {21, 32}, {23, 27}};
    for (int o = 1; o <= 3; ++o)
        for (int r : {0, 16, 32, 48}) cues.push_back({o, r});
    for (int o = 9; o <= 10; ++o)
        for (int r = 0; r < 64; r += 8) cues.push_back({o, r});
    for (int o : {0, 4, 5, 8, 11, 15, 17, 25, 27, 29, 30, 31, 33, 34, 36}) cues.push_back({o, 0});
    for (const auto& [o, r] : cues) EXPECT_TRUE(noteStruck(o, r)) << "cue at " << o << "/" << r;
}

// ---- rendering ------------------------------------------------------------------

struct Render {
    std::vector<int16_t> stereo;  // 48 kHz interleaved
    bool ok = false;
};

// The whole song once through libxmp at 48 kHz with full stereo separation.
const Render& libxmpRender()
{
    static const Render render = [] {
        Render r;
        xmp_context ctx = xmp_create_context();
        std::vector<uint8_t> bytes = moduleBytes();
        if (xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) != 0) return r;
        xmp_start_player(ctx, 48000, 0);
        xmp_set_player(ctx, XMP_PLAYER_MIX, 100);
        xmp_frame_info fi;
        while (xmp_play_frame(ctx) == 0) {
            xmp_get_frame_info(ctx, &fi);
            if (fi.loop_count > 0) break;
            const int16_t* b = static_cast<const int16_t*>(fi.buffer);
            r.stereo.insert(r.stereo.end(), b, b + fi.buffer_size / 2);
        }
        xmp_end_player(ctx);
        xmp_release_module(ctx);
        xmp_free_context(ctx);
        r.ok = true;
        return r;
    }();
    return render;
}

constexpr size_t FramesPerOrder = 64 * 6 * 960;  // rows x ticks x (48000 * 2.5 / 125)

double dbfs(double amplitude) { return 20 * std::log10(std::max(amplitude, 1e-9) / 32768.0); }

TEST(DefaultModule, LibxmpPlaysTheWholeSongWithoutClipping)
{
    const Render& r = libxmpRender();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.stereo.size() / 2, ShowOrders * FramesPerOrder);
    int peak = 0;
    for (int16_t v : r.stereo) peak = std::max(peak, std::abs(int(v)));
    EXPECT_LE(dbfs(peak), -1.0);
}

TEST(DefaultModule, NoOrderTheShowPlaysIsSilent)
{
    const Render& r = libxmpRender();
    ASSERT_EQ(r.stereo.size() / 2, ShowOrders * FramesPerOrder);
    for (int o = 0; o < PlayedOrders; ++o) {
        double sum = 0;
        for (size_t i = o * FramesPerOrder * 2; i < (o + 1) * FramesPerOrder * 2; ++i)
            sum += double(r.stereo[i]) * r.stereo[i];
        EXPECT_GT(dbfs(std::sqrt(sum / (FramesPerOrder * 2))), -32.0) << "order " << o;
    }
}

// The closing chord has died away when the show stops the music at order
// 41 row 0: a window falls silent without a cut, and a recording's fading
// tail after the end has nothing left to fade.
TEST(DefaultModule, TheMusicHasDiedAwayWhenTheShowEnds)
{
    const Render& r = libxmpRender();
    ASSERT_EQ(r.stereo.size() / 2, ShowOrders * FramesPerOrder);
    auto level = [&](size_t from, size_t frames) {
        double sum = 0;
        int peak = 0;
        for (size_t i = from * 2; i < (from + frames) * 2; ++i) {
            sum += double(r.stereo[i]) * r.stereo[i];
            peak = std::max(peak, std::abs(int(r.stereo[i])));
        }
        return std::pair{dbfs(std::sqrt(sum / (frames * 2))), dbfs(peak)};
    };
    const size_t end = PlayedOrders * FramesPerOrder, row = FramesPerOrder / 64;
    const auto [chordRms, chordPeak] = level(end - 16 * row, 4 * row);  // the chord, struck at order 40 row 48
    const auto [lastRms, lastPeak] = level(end - row, row);             // order 40's last row
    const auto [afterRms, afterPeak] = level(end, FramesPerOrder);      // all of order 41
    std::printf("closing chord %.1f dBFS RMS, last row %.1f dBFS RMS, after the end peak %.1f dBFS\n", chordRms,
                lastRms, afterPeak);
    EXPECT_GT(chordRms, -24.0) << "the chord is heard";
    EXPECT_LT(lastRms, -50.0);
    EXPECT_LT(afterPeak, -60.0);
}

// Below 120 Hz the beat sections swell on every beat: kick and bass are where
// the listener expects them.
TEST(DefaultModule, LowEndHitsOnTheBeats)
{
    const Render& r = libxmpRender();
    ASSERT_EQ(r.stereo.size() / 2, ShowOrders * FramesPerOrder);
    // Two cascaded 120 Hz low-passes over the mono mix.
    std::vector<double> low(r.stereo.size() / 2);
    const double w = 2 * M_PI * 120 / 48000, alpha = std::sin(w) / (2 * 0.7071), c = std::cos(w);
    const double b0 = (1 - c) / 2 / (1 + alpha), b1 = (1 - c) / (1 + alpha), a1 = -2 * c / (1 + alpha),
                 a2 = (1 - alpha) / (1 + alpha);
    for (size_t i = 0; i < low.size(); ++i) low[i] = (r.stereo[2 * i] + r.stereo[2 * i + 1]) / 2.0;
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : low) {
            const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    const size_t beat = FramesPerOrder / 16, window = 4800;  // 100 ms
    for (const auto& [first, last] : std::vector<std::pair<int, int>>{{1, 3}, {5, 7}, {9, 10}, {15, 20}, {36, 40}}) {
        double on = 0, between = 0;
        for (int o = first; o <= last; ++o)
            for (int b = 0; b < 16; ++b) {
                const size_t at = o * FramesPerOrder + b * beat;
                for (size_t i = 0; i < window; ++i) {
                    on += low[at + i] * low[at + i];
                    between += low[at + beat / 2 - window / 2 + i] * low[at + beat / 2 - window / 2 + i];
                }
            }
        EXPECT_GT(10 * std::log10(on / between), 1.5) << "orders " << first << "-" << last;
        EXPECT_GT(dbfs(std::sqrt(on / ((last - first + 1) * 16 * window))), -30.0) << "orders " << first << "-" << last;
    }
}

// openmpt123, a player that shares nothing with libxmp: the whole song once
// at 48 kHz, full stereo separation, no dither (so a render repeats).
constexpr const char* Openmpt = "/usr/bin/openmpt123";

const Render& openmptRender()
{
    static const Render render = [] {
        Render r;
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("dadado-music-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::filesystem::path xm = dir / "module.xm";
        {
            std::ofstream out(xm, std::ios::binary);
            out.write(reinterpret_cast<const char*>(moduleBytes().data()),
                      static_cast<std::streamsize>(moduleBytes().size()));
        }
        const std::string command = std::string(Openmpt) +
                                    " --quiet --render --force --samplerate 48000 --stereo 100 --no-float --dither 0 "
                                    "--output-type wav -- '" +
                                    xm.string() + "' > '" + (dir / "log").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream in(xm.string() + ".wav", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove_all(dir);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
        if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
            std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE")
            return r;
        // Walk the chunks to the format and the data.
        auto u16 = [&](size_t p) { return uint32_t(bytes[p] | bytes[p + 1] << 8); };
        auto u32 = [&](size_t p) { return u16(p) | u16(p + 2) << 16; };
        uint32_t channels = 0, rate = 0, bits = 0;
        for (size_t p = 12; p + 8 <= bytes.size();) {
            const std::string id(bytes.begin() + p, bytes.begin() + p + 4);
            const size_t size = std::min<size_t>(u32(p + 4), bytes.size() - p - 8);
            if (id == "fmt " && size >= 16) {
                channels = u16(p + 10);
                rate = u32(p + 12);
                bits = u16(p + 22);
            } else if (id == "data") {
                if (channels != 2 || rate != 48000 || bits != 16) return r;
                r.stereo.resize(size / 2);
                for (size_t i = 0; i < r.stereo.size(); ++i) r.stereo[i] = static_cast<int16_t>(u16(p + 8 + 2 * i));
                r.ok = true;
                return r;
            }
            p += 8 + size + (size & 1);
        }
        return r;
    }();
    return render;
}

TEST(DefaultModule, OpenmptRendersItToTheExpectedLength)
{
    if (access(Openmpt, X_OK) != 0) SKIP_OUTSIDE_CI("openmpt123 is not installed");
    const Render& r = openmptRender();
    ASSERT_TRUE(r.ok) << "openmpt123 gave no 48 kHz 16-bit stereo WAV";
    const double seconds = r.stereo.size() / 2 / 48000.0;
    const double expected = ShowOrders * 64 * 0.12;  // orders x rows x 2.5 s / 125 BPM x speed 6
    EXPECT_NEAR(seconds, expected, 0.25);
}

// How closely two stereo renders agree, b read `lag` frames later than a.
struct Agreement {
    double correlation = 0;
    double levelDb = 0;  // level of b over a
};

Agreement agreement(const Render& a, const Render& b, long lag, size_t firstFrame, size_t frames)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t f = firstFrame; f < firstFrame + frames; ++f) {
        const long g = long(f) + lag;
        if (g < 0 || size_t(g) * 2 + 1 >= b.stereo.size() || f * 2 + 1 >= a.stereo.size()) continue;
        for (int c = 0; c < 2; ++c) {
            const double x = a.stereo[f * 2 + c], y = b.stereo[size_t(g) * 2 + c];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
    }
    Agreement result;
    if (aa > 0 && bb > 0) {
        result.correlation = ab / std::sqrt(aa * bb);
        result.levelDb = 10 * std::log10(bb / aa);
    }
    return result;
}

// The lag at which b lines up with a, found over a busy stretch of the song
// (the rave: drums, bass, stabs and pads).
long bestLag(const Render& a, const Render& b)
{
    constexpr long MaxLag = 480;  // 10 ms either way
    const size_t first = 2 * FramesPerOrder, frames = 48000;
    long best = 0;
    double bestCorrelation = -2;
    for (long lag = -MaxLag; lag <= MaxLag; ++lag) {
        const double c = agreement(a, b, lag, first, frames).correlation;
        if (c > bestCorrelation) {
            bestCorrelation = c;
            best = lag;
        }
    }
    return best;
}

// Whoever opens module.xm in another tracker hears the same music: libxmp
// (the show's player) and openmpt123 agree sample by sample, in every
// position, at a level that differs by one constant gain.
TEST(DefaultModule, OpenmptAndLibxmpPlayItAlike)
{
    if (access(Openmpt, X_OK) != 0) SKIP_OUTSIDE_CI("openmpt123 is not installed");
    const Render& mine = libxmpRender();
    const Render& theirs = openmptRender();
    ASSERT_TRUE(mine.ok);
    ASSERT_TRUE(theirs.ok);
    ASSERT_GE(mine.stereo.size() / 2, ShowOrders * FramesPerOrder);
    ASSERT_GE(theirs.stereo.size() / 2, ShowOrders * FramesPerOrder - 4800);

    const long lag = bestLag(mine, theirs);
    const Agreement whole = agreement(mine, theirs, lag, 0, ShowOrders * FramesPerOrder);
    std::printf("lag %ld frames, whole song: correlation %.4f, level %+.2f dB\n", lag, whole.correlation,
                whole.levelDb);
    EXPECT_GE(whole.correlation, 0.99);

    double worst = 2, levelLow = 1e9, levelHigh = -1e9;
    int worstOrder = -1;
    for (int o = 0; o < PlayedOrders; ++o) {
        const Agreement here = agreement(mine, theirs, lag, o * FramesPerOrder, FramesPerOrder);
        EXPECT_GE(here.correlation, 0.97) << "position " << o;
        EXPECT_NEAR(here.levelDb, whole.levelDb, 0.5) << "position " << o;
        if (here.correlation < worst) {
            worst = here.correlation;
            worstOrder = o;
        }
        levelLow = std::min(levelLow, here.levelDb);
        levelHigh = std::max(levelHigh, here.levelDb);
    }
    std::printf("worst position %d: correlation %.4f; level difference %+.2f to %+.2f dB\n", worstOrder, worst,
                levelLow, levelHigh);
}

}  // namespace
