// dadado-pack cue: the default show's cues added to a module without them,
// the music left as it was.
#include "pack/cue.h"

#include <gtest/gtest.h>

#include <xmp.h>

#include <fstream>

#include "core/scenes.h"
#include "pack/pack.h"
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

// Lists the cues as the show meets them, by song position and then row. A pattern played at
// several positions is read at each of them, so a cue placed in a shared pattern would appear more
// than once. If asked, it also reports the channel of the last cue found, counted from 0.
std::vector<core::Cue> cuesIn(const std::vector<uint8_t>& xm, unsigned* channel = nullptr)
{
    platform::XmSyncTable sync;
    EXPECT_EQ(sync.read(xm), platform::XmReadResult::Ok);
    std::vector<core::Cue> out;
    for (unsigned p = 0; p < sync.songLength(); ++p)
        for (unsigned r = 0; r < 256; ++r)
            for (const auto& c : sync.commandsAt(p, r)) {
                out.push_back({static_cast<uint8_t>(p), static_cast<uint8_t>(r), c.value});
                if (channel) *channel = c.channel;
            }
    return out;
}

bool sameCues(const std::vector<core::Cue>& a, std::span<const core::Cue> b)
{
    // The sizes are compared first because this form of std::equal reads as many elements from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const core::Cue& x, const core::Cue& y) {
               return x.position == y.position && x.row == y.row && x.value == y.value;
           });
}

TEST(PackCue, AddsEveryDefaultCueOnAChannelOfItsOwnAndTheMusicStaysAsItWas)
{
    struct Case {
        int channels;
        bool lastFree;      // the module leaves its last channel empty
        int cueChannel;     // 1-based
        int channelsAfter;
    };
    // Where the next channel number is odd, the total is rounded up: 2 channels give cue channel 3
    // and 4 in all. With 3 the cues take channel 4 and nothing is rounded. A module whose fourth
    // channel is empty lends that one, and 31 grows to the limit of 32.
    for (const Case c : {Case{2, false, 3, 4}, Case{3, false, 4, 4}, Case{4, true, 4, 4}, Case{31, false, 32, 32}}) {
        SCOPED_TRACE(c.channels);
        xm_fixture::Module m = cuelessModule(c.channels);
        if (c.lastFree)
            for (auto& p : m.patterns)
                std::erase_if(p.events, [&](const xm_fixture::Event& e) { return e.channel == c.channels - 1; });
        const std::vector<uint8_t> in = xm_fixture::write(m);
        pack::CueResult result;
        std::string error;
        ASSERT_TRUE(pack::addCues(in, result, error)) << error;
        EXPECT_EQ(result.channel, c.cueChannel);
        EXPECT_EQ(result.channels, c.channelsAfter);
        unsigned channel = 0;
        // Fills channel as well, so it has to come before the next check, which adds 1 to match
        // the result's counting from 1.
        EXPECT_TRUE(sameCues(cuesIn(result.module, &channel), core::DefaultCues));
        EXPECT_EQ(channel + 1, static_cast<unsigned>(c.cueChannel));
        EXPECT_EQ(result.added, static_cast<int>(core::DefaultCues.size()));
        EXPECT_TRUE(result.notes.empty());
        // Sample for sample equality: even a slight change in timing, volume or panning would
        // fail.
        EXPECT_EQ(render(result.module), render(in)) << "the cues change nothing heard";
    }
}

TEST(PackCue, KeepsTheModulesOwnCuesAndNamesWhatItCannotReach)
{
    // Its own cue in the tunnel's stretch; the song ends at position 20.
    xm_fixture::Module m = cuelessModule();
    // Positions 0 to 19 remain, and with 64 rows each the song's last row is 19:63, the place
    // named in the note below.
    m.orders.resize(20);
    // Position 12 switches to a third pattern, index 2, which is appended next and holds the
    // single cue at row 8.
    m.orders[12] = 2;
    m.patterns.push_back({64, {{8, 1, 0, 0, 0, platform::XmSyncEffect, 7}}});
    pack::CueResult result;
    std::string error;
    ASSERT_TRUE(pack::addCues(xm_fixture::write(m), result, error)) << error;
    EXPECT_EQ(result.ownCues, (std::vector<std::string>{"tunnel"}));
    EXPECT_EQ(result.cued, (std::vector<std::string>{"swirl", "figure", "fight"}));
    const std::vector<core::Cue> cues = cuesIn(result.module);
    // Positions 11 to 14 are the tunnel's stretch. One cue there means addCues put none of its own
    // beside the one found.
    EXPECT_EQ(std::count_if(cues.begin(), cues.end(), [](const core::Cue& c) { return c.position >= 11 && c.position < 15; }),
              1) << "only its own in the tunnel";
    ASSERT_EQ(result.notes.size(), 2u);
    EXPECT_NE(result.notes[0].find("ends after 19:63, before the scenes chrome, slides and credits begin"),
              std::string::npos)
        << result.notes[0];
    EXPECT_NE(result.notes[1].find("ends before the last cues of fight"), std::string::npos) << result.notes[1];

    // What it refuses: another format, every channel taken, nothing to add.
    xm_fixture::Module full = cuelessModule(32);
    // Each of the 32 channels has events, so there is neither an empty one to use nor room for
    // another; compare the 31-channel case above, which still passes.
    EXPECT_FALSE(pack::addCues(xm_fixture::write(full), result, error));
    EXPECT_NE(error.find("all 32 channels"), std::string::npos) << error;
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Pads with zeros behind the signature; the file is long enough to look at but still a PNG by
    // its first bytes.
    png.resize(100);
    EXPECT_FALSE(pack::addCues(png, result, error));
    EXPECT_EQ(error.rfind("a PNG picture, not an XM module", 0), 0u) << error;
    std::vector<uint8_t> again;
    ASSERT_TRUE(pack::addCues(xm_fixture::write(cuelessModule()), result, error)) << error;
    // Copied out so that the next call does not read its module from the same result it writes to.
    again = result.module;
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
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // cue command reads it.
    std::ofstream(dir.path() / "plain.xm", std::ios::binary)
        .write(reinterpret_cast<const char*>(in.data()), static_cast<std::streamsize>(in.size()));
    FILE* quiet = std::tmpfile();
    // The output is written as module.xm beside the archive, where the program run in this folder
    // picks it up.
    ASSERT_EQ(pack::runPack({"cue", (dir.path() / "plain.xm").string(), (dir.path() / "module.xm").string()}, quiet,
                            quiet),
              0);
    std::fclose(quiet);
    const auto run = runProgram(dir.path(), "--headless --frame-log cued.log");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "no notice: every cue is there";
    const std::string golden =
        testing_support::readAll(std::string(DADADO_SOURCE_DIR) + "/tests/data/golden/default-show.frames");
    // Compared inside EXPECT_TRUE, so a mismatch prints one line and not two whole frame logs.
    EXPECT_TRUE(testing_support::readAll(dir.path() / "cued.log") == golden) << "differs from the default show";

    // module.xm is still there from the cued run, and copy_file fails on an existing target unless
    // told to overwrite.
    std::filesystem::copy_file(dir.path() / "plain.xm", dir.path() / "module.xm",
                               std::filesystem::copy_options::overwrite_existing);
    const auto plain = runProgram(dir.path(), "--headless --frame-log plain.log");
    EXPECT_NE(plain.err.find("swirl, figure, tunnel, fight, chrome, slides and credits"), std::string::npos)
        << plain.err;
    // The counter-check: without cues the log must differ, or the match with the golden log would
    // prove nothing about them.
    EXPECT_FALSE(testing_support::readAll(dir.path() / "plain.log") == golden);
}

}  // namespace
