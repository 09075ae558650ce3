// dadado-pack cue: the default show's cues added to a module without them,
// the music left as it was.
#include "pack/cue.h"

#include <gtest/gtest.h>

#include <xmp.h>

#include <fstream>
#include <set>

#include <unistd.h>

#include "core/scenes.h"
#include "pack/pack.h"
#include "platform/soundkit/xm_module.h"
#include "platform/soundkit/xm_player.h"
#include "platform/soundkit/xm_sync.h"
#include "platform/xm_fixture.h"
#include "show/run_program.h"
#include "support/ci.h"

namespace {

using testing_support::runProgram;
using testing_support::TempDir;
using xm_fixture::fx;

// A module with the default module's timing (42 positions of 64 rows, speed
// 6, 125 BPM) and no cues. Every channel plays: notes, a volume slide, a
// portamento and a panning slide, on two patterns the order list shares.
xm_fixture::Module cuelessModule(int channels = 2)
{
    // The order list runs 0, 0, 1 and repeats, so 28 positions play the first pattern and 14 the
    // second. A cue written straight into one of them would sound at many positions at once, which
    // makes this a hard case for addCues.
    xm_fixture::Module m;
    m.channels = channels;
    for (int p = 0; p < 42; ++p) m.orders.push_back(static_cast<uint8_t>(p % 3 == 2 ? 1 : 0));
    xm_fixture::Pattern a{64, {}}, b{64, {}};
    for (int c = 0; c < channels; ++c) {
        // Notes rise with the channel, so the channels differ in pitch. Even with 32 channels the
        // highest is 49 + 31 = 80, below 97, which XM reads as key off and the second pattern uses
        // at row 40.
        a.events.push_back({0, c, static_cast<uint8_t>(37 + c), 1, 0x40, 0, 0});
        a.events.push_back({16, c, 0, 0, 0, fx('A'), 0x0F});
        a.events.push_back({32, c, static_cast<uint8_t>(49 + c), 1, 0, fx('3'), 0x20});
        b.events.push_back({0, c, static_cast<uint8_t>(44 + c), 1, 0x30, fx('P'), 0x0F});
        b.events.push_back({40, c, 97, 0, 0, 0, 0});
    }
    m.patterns = {a, b};
    return m;
}

// libxmp alone, at its own default levels.
std::vector<uint8_t> render(const std::vector<uint8_t>& xm)
{
    // Plays the module once and returns the raw samples, so two modules can be compared by ear,
    // byte for byte. The low rate of 11025 Hz keeps the buffers small.
    std::vector<uint8_t> audio;
    xmp_context context = xmp_create_context();
    EXPECT_EQ(xmp_load_module_from_memory(context, xm.data(), static_cast<long>(xm.size())), 0);
    EXPECT_EQ(xmp_start_player(context, 11025, 0), 0);
    xmp_frame_info info;
    while (xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        // The player would start over and never end by itself. Checking before the samples are
        // stored keeps the first frame of the second pass out.
        if (info.loop_count > 0) break;
        const auto* bytes = static_cast<const uint8_t*>(info.buffer);
        // Copied at once, since libxmp reuses its buffer for the next frame.
        audio.insert(audio.end(), bytes, bytes + info.buffer_size);
    }
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return audio;
}

std::vector<core::Cue> cuesIn(const std::vector<uint8_t>& xm, std::set<unsigned>* channels = nullptr)
{
    platform::XmSyncTable sync;
    EXPECT_EQ(sync.read(xm), platform::XmReadResult::Ok);
    std::vector<core::Cue> out;
    for (unsigned p = 0; p < sync.songLength(); ++p)
        for (unsigned r = 0; r < 256; ++r)
            for (const auto& c : sync.commandsAt(p, r)) {
                out.push_back({static_cast<uint8_t>(p), static_cast<uint8_t>(r), c.value});
                if (channels) channels->insert(c.channel + 1u);
            }
    return out;
}

// The rows of the default module's cues, values aside: the show takes none.
bool atTheDefaultRows(const std::vector<core::Cue>& a)
{
    return a.size() == core::DefaultCues.size() &&
           std::equal(a.begin(), a.end(), core::DefaultCues.begin(), [](const core::Cue& x, const core::Cue& y) {
               return x.position == y.position && x.row == y.row;
           });
}

void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The show's own WAV of the module: the sound kit, level measurement and all.
std::string kitWav(const std::vector<uint8_t>& xm)
{
    TempDir dir;
    std::filesystem::copy_file(std::string(DADADO_DATA_DIR) + "/dadado", dir.path() / "dadado");
    writeBytes(dir.path() / "module.xm", xm);
    const auto run = runProgram(dir.path(), "--headless --wav out.wav");
    EXPECT_EQ(run.status, 0) << run.err;
    return testing_support::readAll(dir.path() / "out.wav");
}

// openmpt123, a player that shares nothing with libxmp: its WAV of the module.
constexpr const char* Openmpt = "/usr/bin/openmpt123";
std::string openmptWav(const std::vector<uint8_t>& xm)
{
    TempDir dir;
    writeBytes(dir.path() / "m.xm", xm);
    const std::string command =
        std::string(Openmpt) +
        " --quiet --render --force --samplerate 48000 --no-float --dither 0 --output-type wav -- '" +
        (dir.path() / "m.xm").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return testing_support::readAll(dir.path() / "m.xm.wav");
}

// Every channel of every row holds something (a note, then the volume held
// with the volume column): no cell is empty anywhere.
// Loud: every channel the same note at full volume, as loud as a module gets.
xm_fixture::Pattern fullPattern(int channels, bool loud = false)
{
    xm_fixture::Pattern p{64, {}};
    for (int c = 0; c < channels; ++c)
        for (int r = 0; r < 64; ++r) {
            const auto note = static_cast<uint8_t>(loud ? 49 : 37 + (c + r / 16) % 24);
            const auto volume = static_cast<uint8_t>(loud ? 0x50 : 0x20 + c % 16);
            p.events.push_back(r % 16 == 0 ? xm_fixture::Event{r, c, note, 1, volume, 0, 0}
                                           : xm_fixture::Event{r, c, 0, 0, volume, 0, 0});
        }
    return p;
}

// A quicker song than the default's, so that the whole show runs in a blink.
xm_fixture::Module quick(xm_fixture::Module m)
{
    m.speed = 2;
    m.bpm = 255;
    return m;
}

struct Cued {
    std::vector<uint8_t> in, out;
    pack::CueResult result;
};

Cued cue(const xm_fixture::Module& m)
{
    Cued c;
    c.in = xm_fixture::write(m);
    std::string error;
    EXPECT_TRUE(pack::addCues(c.in, c.result, error)) << error;
    c.out = c.result.module;
    return c;
}

// The modules the tool meets, each cued in full, the music as it was in the
// player library, in the show's own WAV (its level included) and in a
// second player.
TEST(PackCue, CuesGoIntoEmptyCellsAndTheMusicStaysAsItWas)
{
    struct Case {
        const char* what;
        xm_fixture::Module module;
        std::set<unsigned> cueChannels;  // 1-based
        int channelsAfter;
        bool kitAndSecondPlayer;  // also rendered through the show and openmpt123
    };
    // Two free channels: the cues take the last.
    xm_fixture::Module twoFree = cuelessModule(4);
    for (auto& p : twoFree.patterns) std::erase_if(p.events, [](const xm_fixture::Event& e) { return e.channel >= 2; });
    // 32 channels in use, every one busy on every row but channel 13, which
    // plays one note in the whole song (on a row no cue wants).
    xm_fixture::Module busy = quick(cuelessModule(32));
    busy.patterns = {fullPattern(32), fullPattern(32)};
    for (auto& p : busy.patterns) std::erase_if(p.events, [](const xm_fixture::Event& e) { return e.channel == 12; });
    busy.patterns[0].events.push_back({1, 12, 49, 1, 0, 0, 0});
    // No empty cell at all: a channel has to be added, and the level stays,
    // though the kit's worst case for 8 channels is louder than for 10.
    xm_fixture::Module crowded = quick(cuelessModule(8));
    crowded.patterns = {fullPattern(8, true), fullPattern(8, true)};
    crowded.samplePan = 0;
    // The order list's last position names pattern 2, one past the file's
    // last: the player library plays it as 64 empty rows, openmpt skips it,
    // and so they must once the copies take numbers from 2 on.
    xm_fixture::Module gap = quick(twoFree);
    gap.orders.back() = 2;
    const Case cases[] = {
        {"every channel busy on the beat's rows", cuelessModule(), {4}, 4, false},
        {"two free channels", twoFree, {4}, 4, false},
        {"32 channels, one cell free on every cue row", busy, {13}, 32, true},
        {"no empty cell anywhere", crowded, {10}, 10, true},
        {"an order naming patterns the file lacks", gap, {4}, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Cued cued = cue(c.module);
        const pack::CueResult& r = cued.result;
        std::set<unsigned> channels;
        EXPECT_TRUE(atTheDefaultRows(cuesIn(cued.out, &channels)));
        EXPECT_EQ(channels, c.cueChannels);
        EXPECT_EQ(std::set<unsigned>(r.cueChannels.begin(), r.cueChannels.end()), c.cueChannels);
        EXPECT_EQ(r.channels, c.channelsAfter);
        EXPECT_EQ(r.channelsAdded, c.channelsAfter - c.module.channels);
        EXPECT_EQ(r.added, static_cast<int>(core::DefaultCues.size()));
        EXPECT_TRUE(r.notes.empty()) << r.notes.front();
        EXPECT_TRUE(render(cued.out) == render(cued.in)) << "the player library hears a difference";
        if (!c.kitAndSecondPlayer) continue;
        EXPECT_TRUE(kitWav(cued.out) == kitWav(cued.in)) << "the show's WAV differs";
        if (access(Openmpt, X_OK) != 0) SKIP_OUTSIDE_CI("openmpt123 is not installed");
        const std::string theirs = openmptWav(cued.in);
        EXPECT_GT(theirs.size(), 48000u * 4 * 20) << "openmpt123 rendered the song";
        EXPECT_TRUE(openmptWav(cued.out) == theirs) << "openmpt123 hears a difference, or a song of another length";
    }
}

// A pattern is copied only where the positions that play it want different
// cues; new patterns are numbered past every pattern the order list names,
// and the one the file lacked stays empty.
TEST(PackCue, CopiesOnlyWhatNeedsCopyingAndNumbersCopiesPastTheOrderList)
{
    // Each position its own pattern: nothing to copy.
    xm_fixture::Module own = cuelessModule();
    own.patterns.clear();
    own.orders.clear();
    for (int p = 0; p < 42; ++p) {
        own.orders.push_back(static_cast<uint8_t>(p));
        own.patterns.push_back({64, {{0, 0, 37, 1, 0, 0, 0}}});
    }
    EXPECT_EQ(cue(own).result.patternCopies, 0);
    EXPECT_EQ(platform::XmSyncTable().read(cue(own).out), platform::XmReadResult::Ok);

    // Positions 6 and 7 share a pattern and want the same cues (rows 0, 16,
    // 32, 48): it takes them in place.
    xm_fixture::Module shared = own;
    shared.orders[7] = 6;
    {
        const Cued c = cue(shared);
        platform::XmModule xm;
        ASSERT_EQ(platform::readXmModule(c.out, xm), platform::XmReadResult::Ok);
        EXPECT_EQ(xm.orders[6], 6);
        EXPECT_EQ(xm.orders[7], 6) << "the same cues: no copy";
        EXPECT_EQ(c.result.patternCopies, 0);
        EXPECT_EQ(xm.patterns.size(), 42u);
    }
    // Position 30, where no scene listens, plays it too: it keeps the
    // original, and 6 and 7 share one copy, numbered past the order list.
    shared.orders[30] = 6;
    {
        const Cued c = cue(shared);
        platform::XmModule xm;
        ASSERT_EQ(platform::readXmModule(c.out, xm), platform::XmReadResult::Ok);
        EXPECT_EQ(c.result.patternCopies, 1);
        EXPECT_EQ(xm.orders[30], 6);
        EXPECT_EQ(xm.orders[6], xm.orders[7]);
        EXPECT_EQ(xm.orders[6], 42);
        EXPECT_TRUE(render(c.out) == render(c.in));
    }

    // The order list names 45 and 2, past the file's 2 patterns. The copies
    // come after the file's last, and the orders go on naming patterns the
    // file lacks: 2 the first past the last (64 empty rows in the player
    // library), 45 one further (skipped). Position 40 gets no cues.
    xm_fixture::Module gap = cuelessModule();
    gap.orders[2] = 45;
    gap.orders[40] = 45;
    gap.orders[41] = 2;
    const Cued c = cue(gap);
    platform::XmModule xm;
    ASSERT_EQ(platform::readXmModule(c.out, xm), platform::XmReadResult::Ok);
    EXPECT_GT(xm.patterns.size(), 2u);
    EXPECT_EQ(xm.orders[41], xm.patterns.size());
    EXPECT_EQ(xm.orders[2], xm.patterns.size() + 1);
    EXPECT_EQ(xm.orders[40], xm.patterns.size() + 1);
    ASSERT_EQ(c.result.notes.size(), 1u);
    EXPECT_EQ(c.result.notes[0],
              "position 40 (pattern 45) of the order list names a pattern the file lacks, which players skip or play "
              "as silence; the cues of credits there are left out");
    EXPECT_TRUE(render(c.out) == render(c.in));
    if (access(Openmpt, X_OK) != 0) SKIP_OUTSIDE_CI("openmpt123 is not installed");
    EXPECT_TRUE(openmptWav(c.out) == openmptWav(c.in));
}

TEST(PackCue, KeepsTheModulesOwnCuesAndNamesWhatItCannotReach)
{
    // Its own cue in the tunnel's stretch; the song ends at position 20.
    xm_fixture::Module m = cuelessModule();
    m.orders.resize(20);
    m.orders[12] = 2;
    m.patterns.push_back({64, {{8, 1, 0, 0, 0, platform::XmSyncEffect, 7}}});
    // The figure's pattern has 32 rows: its cue at 9:32 has no row to go on,
    // the row just past the pattern's last.
    m.orders[9] = 3;
    m.patterns.push_back({32, {{0, 0, 37, 1, 0, 0, 0}}});
    pack::CueResult result;
    std::string error;
    ASSERT_TRUE(pack::addCues(xm_fixture::write(m), result, error)) << error;
    EXPECT_EQ(result.ownCues, (std::vector<std::string>{"tunnel"}));
    EXPECT_EQ(result.cued, (std::vector<std::string>{"swirl", "figure", "fight"}));
    const std::vector<core::Cue> cues = cuesIn(result.module);
    EXPECT_EQ(std::count_if(cues.begin(), cues.end(),
                            [](const core::Cue& c) { return c.position >= 11 && c.position < 15; }),
              1)
        << "only its own in the tunnel";
    EXPECT_EQ(std::count_if(cues.begin(), cues.end(), [](const core::Cue& c) { return c.position == 9; }), 0);
    ASSERT_EQ(result.notes.size(), 3u);
    EXPECT_NE(result.notes[0].find("ends after 19:63, before the scenes chrome, slides and credits begin"),
              std::string::npos)
        << result.notes[0];
    EXPECT_NE(result.notes[1].find(
                  "order list ends before the cues of fight at 20:14, 20:46 and 21:14, which are left out"),
              std::string::npos)
        << result.notes[1];
    EXPECT_NE(result.notes[2].find("the patterns at 9:32 (32 rows) end before the row of a cue of figure"),
              std::string::npos)
        << result.notes[2];

    // What it refuses: another format, a damaged module, rows with no room
    // left, nothing to add.
    xm_fixture::Module full = cuelessModule(32);
    full.patterns = {fullPattern(32), fullPattern(32)};
    EXPECT_FALSE(pack::addCues(xm_fixture::write(full), result, error));
    EXPECT_NE(error.find("no cell is empty at 5:16, 5:32, 5:48, 6:00"), std::string::npos) << error;
    EXPECT_NE(error.find("all 32 channels"), std::string::npos) << error;
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.resize(100);
    EXPECT_FALSE(pack::addCues(png, result, error));
    EXPECT_EQ(error.rfind("a PNG picture, not an XM module", 0), 0u) << error;
    std::vector<uint8_t> cut = xm_fixture::write(cuelessModule());
    cut.resize(400);
    EXPECT_FALSE(pack::addCues(cut, result, error));
    EXPECT_NE(error.find("damaged (pattern 0 lies past the end of the file) and cannot be played"), std::string::npos)
        << error;
    ASSERT_TRUE(pack::addCues(xm_fixture::write(cuelessModule()), result, error)) << error;
    const std::vector<uint8_t> again = result.module;
    EXPECT_FALSE(pack::addCues(again, result, error));
    EXPECT_NE(error.find("nothing to add"), std::string::npos) << error;
}

// The whole show on a module with the default module's timing: without cues
// its pictures stop answering the music; once cued it is the default show
// refresh for refresh (the tunnel's lines and the credits' pages included).
TEST(PackCue, ACuedModuleDrivesTheShowAsTheDefaultModuleDoes)
{
    if (!std::filesystem::exists(std::string(DADADO_DATA_DIR) + "/dadado")) SKIP_OUTSIDE_CI("default data not built");
    TempDir dir;
    std::filesystem::copy_file(std::string(DADADO_DATA_DIR) + "/dadado", dir.path() / "dadado");
    const std::vector<uint8_t> in = xm_fixture::write(cuelessModule());
    std::ofstream(dir.path() / "plain.xm", std::ios::binary)
        .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
    FILE* quiet = std::tmpfile();
    ASSERT_EQ(pack::runPack({"cue", (dir.path() / "plain.xm").string(), (dir.path() / "module.xm").string()}, quiet,
                            quiet),
              0);
    std::fclose(quiet);
    const auto run = runProgram(dir.path(), "--headless --frame-log cued.log");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no notice: every cue is there";
    const std::string golden = testing_support::readAll(std::string(DADADO_SOURCE_DIR) +
                                                        "/tests/data/golden/default-show.frames");
    EXPECT_TRUE(testing_support::readAll(dir.path() / "cued.log") == golden) << "differs from the default show";

    std::filesystem::copy_file(dir.path() / "plain.xm", dir.path() / "module.xm",
                               std::filesystem::copy_options::overwrite_existing);
    const auto plain = runProgram(dir.path(), "--headless --frame-log plain.log");
    EXPECT_NE(plain.err.find("swirl, figure, tunnel, fight, chrome, slides and credits"), std::string::npos)
        << plain.err;
    EXPECT_FALSE(testing_support::readAll(dir.path() / "plain.log") == golden);
}

}  // namespace
