// The kit's timer and player: what libxmp plays, refresh by refresh, and the
// audio handed to the host.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "forge/forge.h"
#include "platform/soundkit/xm_sync.h"

#include "platform/console.h"
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"
#include "platform/soundkit/xm_player.h"
#include "platform/vga.h"
#include "soundkit_support.h"

namespace {

using namespace kit_test;

struct Sync {
    unsigned value, position, row;
    uint32_t refresh;
    bool operator==(const Sync&) const = default;
};

struct Seen {
    unsigned position, row;
    bool operator==(const Seen&) const = default;
};

uint32_t timerRefresh = 0;  // refreshes begun since the timer started
std::vector<Sync> syncs;
std::vector<uint32_t> duringRetrace;

void beforeRetrace() { ++timerRefresh; }
void afterRetrace() { duringRetrace.push_back(timerRefresh); }
void recordSync(unsigned value, unsigned position, unsigned row)
{
    syncs.push_back({value, position, row, timerRefresh - 1});
}

// The end of a music refresh, in samples at 48000 Hz since the music began,
// for a timer at num/den Hz that started `before` refreshes into the count.
uint64_t refreshEnd(uint64_t refresh, uint64_t num, uint64_t den, uint64_t before = 0)
{
    return (before + refresh + 1) * 48000 * den / num - before * 48000 * den / num;
}

struct Reference {
    std::vector<Seen> seen;   // position and row after each refresh
    std::vector<Sync> syncs;  // where each row's W commands start to sound
};

// libxmp on its own at 48000 Hz: each tick lasts the samples it renders, and a
// refresh holds the ticks that start before it ends.
using SyncValues = std::function<std::vector<uint8_t>(int pattern, int position, int row)>;

Reference reference(const std::vector<uint8_t>& bytes, const SyncValues& syncValues, uint32_t refreshes,
                    uint64_t num = platform::RefreshRateNumerator, uint64_t den = platform::RefreshRateDenominator,
                    uint64_t before = 0)
{
    Reference r;
    xmp_context ctx = xmp_create_context();
    EXPECT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
    EXPECT_EQ(xmp_start_player(ctx, 48000, 0), 0);
    uint64_t tickStart = 0;
    Seen now{0, 0};
    xmp_frame_info info{};
    for (uint32_t refresh = 0; refresh < refreshes; ++refresh) {
        while (tickStart < refreshEnd(refresh, num, den, before)) {
            EXPECT_EQ(xmp_play_frame(ctx), 0);
            xmp_get_frame_info(ctx, &info);
            tickStart += static_cast<uint64_t>(info.buffer_size) / 4;
            now = {static_cast<unsigned>(info.pos), static_cast<unsigned>(info.row)};
            if (info.frame == 0)
                for (uint8_t value : syncValues(info.pattern, info.pos, info.row))
                    r.syncs.push_back({value, now.position, now.row, refresh});
        }
        r.seen.push_back(now);
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    return r;
}

Reference reference(const std::vector<uint8_t>& bytes, const xm_fixture::Module& m, uint32_t refreshes,
                    uint64_t num = platform::RefreshRateNumerator, uint64_t den = platform::RefreshRateDenominator,
                    uint64_t before = 0)
{
    return reference(
        bytes, [&m](int pattern, int, int row) { return syncValuesAt(m, pattern, row); }, refreshes, num, den, before);
}

class KitTimer : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::pcReset();
        platform::soundkitReset();
        host = AudioHost{};
        platform::pcSetHost(&host);
        timerRefresh = 0;
        syncs.clear();
        duringRetrace.clear();
        module = syncModule();
        bytes = xm_fixture::write(module);
        path = dir.write("module.xm", bytes);
    }
    void TearDown() override
    {
        platform::soundkitReset();
        platform::pcReset();
    }

    // Sets the kit up as the program does; `silentRefreshes` retraces of the
    // title pass before the music starts.
    void start(uint32_t silentRefreshes = 0, bool syncCallback = true, bool menu = false)
    {
        platform::soundSetDefaults();
        ASSERT_EQ(platform::soundDetect(), 0);
        if (menu) {
            ::testing::internal::CaptureStdout();
            ASSERT_TRUE(platform::soundConfigMenu());
            ::testing::internal::GetCapturedStdout();
        }
        int period = 0;
        ASSERT_EQ(platform::soundMeasureRefresh(&period), 0);
        ASSERT_EQ(platform::soundInit(), 0);
        ASSERT_EQ(platform::soundLoadModule(path.c_str(), 1, nullptr, &mod), 0);
        platform::setVideoMode(0x13);
        for (uint32_t i = 0; i < silentRefreshes; ++i) platform::pcRetrace();
        ASSERT_EQ(platform::soundStartTimer(period, beforeRetrace, nullptr, afterRetrace), 0);
        ASSERT_EQ(platform::soundPlayModule(mod, 0, &player), 0);
        if (syncCallback) {
            ASSERT_EQ(platform::soundSetSyncCallback(player, recordSync), 0);
        }
    }

    std::vector<Seen> run(uint32_t refreshes)
    {
        std::vector<Seen> seen;
        for (uint32_t i = 0; i < refreshes; ++i) {
            platform::pcRetrace();
            platform::SoundPlayInfo* info = nullptr;
            EXPECT_EQ(platform::soundGetInfo(player, &info), 0);
            seen.push_back({info->position, info->row});
        }
        return seen;
    }

    AudioHost host;
    ScratchDir dir;
    xm_fixture::Module module;
    std::vector<uint8_t> bytes;
    std::string path;
    platform::SoundModule* mod = nullptr;
    platform::SoundPlayer* player = nullptr;
};

constexpr uint32_t ShowRefreshes = 1500;  // a little over four times round the song

TEST_F(KitTimer, PositionsAndSyncsFollowTheLibraryRefreshByRefresh)
{
    // The music may begin at any refresh of the title: the ticks are placed on
    // the samples the host has been handed since refresh 0.
    for (const uint32_t title : {0u, 37u}) {
        const Reference expected = reference(bytes, module, ShowRefreshes, platform::RefreshRateNumerator,
                                             platform::RefreshRateDenominator, title);
        for (const bool hostListens : {true, false}) {
            SCOPED_TRACE(testing::Message() << (hostListens ? "mixing for the host" : "nobody listening")
                                            << ", music from refresh " << title);
            SetUp();
            host.wants = hostListens;
            start(title);
            EXPECT_EQ(run(ShowRefreshes), expected.seen);
            EXPECT_EQ(syncs, expected.syncs);
        }
    }
}

TEST_F(KitTimer, TheDefaultModuleFollowsTheLibraryForTheWholeShow)
{
    bytes = forge::forgeModule();
    path = dir.write("module.xm", bytes);
    // The values come from the kit's own table (its reading is tested on the
    // small module); what is checked here is when each one fires.
    platform::XmSyncTable table;
    ASSERT_EQ(table.read(bytes), platform::XmReadResult::Ok);
    const SyncValues values = [&table](int, int position, int row) {
        std::vector<uint8_t> v;
        for (const auto& command : table.commandsAt(static_cast<unsigned>(position), static_cast<unsigned>(row)))
            v.push_back(command.value);
        return v;
    };
    constexpr uint32_t WholeShow = 23000;  // 5 minutes 28 seconds
    const Reference expected = reference(bytes, values, WholeShow);
    ASSERT_GT(expected.syncs.size(), 20u);
    host.wants = false;
    start();
    EXPECT_EQ(run(WholeShow), expected.seen);
    EXPECT_EQ(syncs, expected.syncs);
}

TEST_F(KitTimer, TheDefaultModuleIsLoudButNeverClips)
{
    path = dir.write("module.xm", forge::forgeModule());
    start();
    run(23000);
    int peak = 0;
    for (int16_t s : host.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_LT(peak, 32767);
    EXPECT_GT(peak, 32767 * 8 / 10);
}

TEST_F(KitTimer, SyncsFollowBreaksJumpsAndLoops)
{
    start();
    run(ShowRefreshes);
    std::vector<unsigned> firstRound;
    for (const Sync& s : syncs) {
        firstRound.push_back(s.value);
        if (firstRound.size() == 10) break;
    }
    // Row 0 of the pattern a break enters at row 4 and the order a jump skips
    // never play; the looped row plays three times.
    EXPECT_EQ(firstRound, (std::vector<unsigned>{1, 3, 2, 6, 7, 4, 5, 5, 5, 1}));
    for (const Sync& s : syncs) EXPECT_NE(s.value, 0x09u) << "refresh " << s.refresh;
    for (const Sync& s : syncs) EXPECT_NE(s.value, 0x0Au) << "refresh " << s.refresh;
    // At 255 BPM and speed 1 two rows start inside one refresh.
    const auto six = std::find_if(syncs.begin(), syncs.end(), [](const Sync& s) { return s.value == 6; });
    ASSERT_NE(six, syncs.end());
    EXPECT_EQ(std::next(six)->value, 7u);
    EXPECT_LE(std::next(six)->refresh - six->refresh, 1u);
}

TEST_F(KitTimer, CallbacksRunOncePerRefreshAroundThePlayer)
{
    start();
    run(10);
    EXPECT_EQ(timerRefresh, 10u);
    EXPECT_EQ(duringRetrace, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The first refresh plays the first row, whose command fires there.
    ASSERT_FALSE(syncs.empty());
    EXPECT_EQ(syncs.front(), (Sync{1, 0, 0, 0}));
}

TEST_F(KitTimer, NoSyncCallbackMeansNothingIsCalled)
{
    start(0, false);
    EXPECT_EQ(run(ShowRefreshes), reference(bytes, module, ShowRefreshes).seen);
    EXPECT_TRUE(syncs.empty());
}

TEST_F(KitTimer, AudioIsExactlyEachRefreshFromTheFirstRetraceOn)
{
    constexpr uint32_t Title = 50;
    start(Title);
    run(ShowRefreshes);
    ASSERT_EQ(host.framesPerCall.size(), Title + ShowRefreshes);
    uint64_t total = 0;
    for (size_t i = 0; i < host.framesPerCall.size(); ++i) {
        total += host.framesPerCall[i];
        ASSERT_EQ(total, (i + 1) * 48000ull * platform::RefreshRateDenominator / platform::RefreshRateNumerator)
            << "refresh " << i;
    }
    const size_t titleSamples = 2 *
                                (Title * 48000ull * platform::RefreshRateDenominator / platform::RefreshRateNumerator);
    EXPECT_TRUE(
        std::all_of(host.samples.begin(), host.samples.begin() + titleSamples, [](int16_t s) { return s == 0; }));
    // The music's first sample is the first sample of the first music refresh.
    EXPECT_NE(host.samples[titleSamples + 200], 0);
}

TEST_F(KitTimer, TwoRunsHandTheSameAudio)
{
    start(7);
    run(600);
    const std::vector<int16_t> first = host.samples;
    SetUp();
    start(7);
    run(600);
    EXPECT_EQ(host.samples, first);
    EXPECT_GT(std::count_if(first.begin(), first.end(), [](int16_t s) { return s != 0; }), 100000);
}

// A level known from an earlier run of the same module is the level measured:
// the same audio, with no scan; and it is the level taken, not measured anew.
TEST_F(KitTimer, AKnownLevelMixesAsTheMeasuredOne)
{
    start(7);
    run(600);
    const std::vector<int16_t> measured = host.samples;
    const int level = platform::soundMixLevel();
    ASSERT_GT(level, 0);
    for (const int known : {level, level / 2}) {
        SetUp();
        platform::soundKnowLevel(known);
        start(7);
        run(600);
        EXPECT_EQ(platform::soundMixLevel(), known);
        if (known == level) EXPECT_EQ(host.samples, measured);
        else EXPECT_NE(host.samples, measured);
    }
}

// A level known for a file (the default music's, measured as it was built) is
// taken by that very file played by that very library, and by nothing else.
TEST_F(KitTimer, AFilesKnownLevelIsTakenOnlyByThatFileOnThatLibrary)
{
    start(7);
    const int level = platform::soundMixLevel();
    ASSERT_GT(level, 2);
    const uint64_t hash = platform::xmFileHash(bytes);
    const std::string library = platform::xmLibraryVersion();
    struct Case {
        const char* what;
        uint64_t size;
        uint64_t hash;
        std::string library;
        int expected;
    } cases[] = {
        {"the file itself", bytes.size(), hash, library, level / 2},
        {"another size", bytes.size() + 1, hash, library, level},
        {"other bytes", bytes.size(), hash ^ 1, library, level},
        {"another library", bytes.size(), hash, library + ".1", level},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        platform::soundKnowFileLevel(c.size, c.hash, c.library.c_str(), level / 2);
        start(7);
        EXPECT_EQ(platform::soundMixLevel(), c.expected);
    }
}

TEST_F(KitTimer, NoSoundAdvancesInTimeAndHandsSilence)
{
    platform::SoundkitSettings settings;
    settings.forcedDriver = platform::SoundDriverNone;
    platform::soundkitSetSettings(settings);
    start();
    EXPECT_EQ(run(ShowRefreshes), reference(bytes, module, ShowRefreshes).seen);
    EXPECT_TRUE(std::all_of(host.samples.begin(), host.samples.end(), [](int16_t s) { return s == 0; }));
    EXPECT_FALSE(syncs.empty());
}

TEST_F(KitTimer, FallbackTimerRunsFreeAtSeventyAgainstTheRetrace)
{
    platform::SoundkitSettings settings;
    settings.noRefreshSync = true;
    platform::soundkitSetSettings(settings);
    start();
    ASSERT_TRUE(platform::soundRefreshSyncFailed());
    constexpr uint32_t Refreshes = 2500;
    // The music and its audio keep the refresh clock, as with the timer locked.
    EXPECT_EQ(run(Refreshes), reference(bytes, module, Refreshes).seen);
    uint64_t total = 0;
    for (size_t f : host.framesPerCall) total += f;
    EXPECT_EQ(total, Refreshes * 48000ull * platform::RefreshRateDenominator / platform::RefreshRateNumerator);

    // Timer interrupt k comes at k / 70 s, retrace r at r * 1796 / 125875 s
    // after the start: each interrupt runs in the refresh that has begun by
    // then, both callbacks together, and the refreshes with none are left out.
    std::vector<uint32_t> expected;  // the count of interrupts seen at each during-retrace call
    std::vector<uint32_t> skipped;
    uint32_t k = 1;
    for (uint32_t r = 1; r <= Refreshes; ++r) {
        const bool fires = uint64_t{k} * platform::RefreshRateNumerator <
                           uint64_t{r + 1} * 70 * platform::RefreshRateDenominator;
        if (fires) expected.push_back(k++);
        else skipped.push_back(r);
    }
    EXPECT_EQ(duringRetrace, expected);
    EXPECT_EQ(timerRefresh, expected.size());
    EXPECT_EQ(skipped, (std::vector<uint32_t>{812, 1624, 2436}));
}

// Stopped with a host that wants the tail, the music plays on for it, its
// amplitude falling as the square of the time left, to silence at the end. A
// module loud to its last refresh shows the curve; the default show ends
// quiet, so its sound golden cannot.
TEST_F(KitTimer, TheTailFadesAsTheSquareOfTheTimeLeft)
{
    constexpr uint32_t Show = 100;
    xm_fixture::Module loud;
    loud.channels = 1;
    loud.orders = {0};
    loud.patterns = {{64, {{0, 0, 49, 1, 0x50, 0, 0}}}};  // one note held for seven seconds
    const std::vector<uint8_t> loudBytes = xm_fixture::write(loud);

    // The music going on past the show's end, as it would without a stop.
    path = dir.write("loud.xm", loudBytes);
    start();
    run(Show + platform::SoundTailRefreshes);
    const std::vector<int16_t> reference = host.samples;

    SetUp();
    path = dir.write("loud.xm", loudBytes);
    host.tail = true;
    start();
    run(Show);
    const size_t tailStart = host.samples.size() / 2;
    ASSERT_EQ(platform::soundStopModule(mod), 0);
    const std::vector<int16_t>& tailed = host.samples;
    ASSERT_EQ(tailed.size(), reference.size());
    ASSERT_TRUE(std::equal(tailed.begin(), tailed.begin() + 2 * tailStart, reference.begin()));

    const double length = double(uint64_t{platform::SoundTailRefreshes} * 48000 * platform::RefreshRateDenominator /
                                 platform::RefreshRateNumerator);
    int loudest = 0;
    for (size_t f = tailStart; f < tailed.size() / 2; ++f) {
        const double left = std::max(0.0, (length - double(f - tailStart)) / length);
        for (int c = 0; c < 2; ++c) {
            const int16_t music = reference[2 * f + c];
            loudest = std::max(loudest, std::abs(int{music}));
            ASSERT_NEAR(tailed[2 * f + c], music * left * left, 1.0) << "frame " << f - tailStart << " of the tail";
        }
    }
    EXPECT_GT(loudest, 10000) << "the music was not loud in the tail";
}

TEST_F(KitTimer, FullScaleOnEveryChannelDoesNotClip)
{
    for (const int channels : {1, 4, 8, 16}) {
        SCOPED_TRACE(channels);
        SetUp();
        xm_fixture::Module loud;
        loud.channels = channels;
        loud.orders = {0};
        loud.samplePan = 0;  // everything hard left
        loud.patterns = {{16, {}}};
        for (int c = 0; c < channels; ++c) loud.patterns[0].events.push_back({0, c, 49, 1, 0x50, 0, 0});
        path = dir.write("loud.xm", xm_fixture::write(loud));
        start();
        run(70);
        int peak = 0;
        for (int16_t s : host.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_LT(peak, 32767);
        EXPECT_GT(peak, 16000);
    }
}

TEST_F(KitTimer, MenuRateAndOutputModeShapeTheAudio)
{
    // Mixing rate one step on (half the host's), output mode three steps on
    // (8-bit mono), Enter.
    for (int key : {int{'5'}, int{'+'}, int{'6'}, int{'+'}, int{'+'}, int{'+'}, 13}) platform::pushKey(key);
    start(0, true, true);
    ASSERT_EQ(platform::soundCard().mixRate, 24000);
    ASSERT_EQ(platform::soundCard().outputMode, platform::SoundOutput8Mono);
    run(200);
    ASSERT_GT(host.samples.size(), 4000u);
    size_t sounding = 0;
    for (size_t i = 0; i + 3 < host.samples.size(); i += 4) {
        // Each 24000 Hz sample is held for two 48000 Hz frames, both sides alike.
        EXPECT_EQ(host.samples[i], host.samples[i + 1]);
        EXPECT_EQ(host.samples[i], host.samples[i + 2]);
        EXPECT_EQ(host.samples[i + 2], host.samples[i + 3]);
        EXPECT_EQ(host.samples[i] % 256, 0);
        if (host.samples[i] != 0) ++sounding;
    }
    EXPECT_GT(sounding, 1000u);
    // The player's clock does not care how the card mixes.
    EXPECT_EQ(syncs, reference(bytes, module, 200).syncs);
}

TEST_F(KitTimer, InfoIsReportedToTheHost)
{
    start();
    run(200);
    platform::pcRetrace();
    platform::SoundPlayInfo* info = nullptr;
    ASSERT_EQ(platform::soundGetInfo(player, &info), 0);
    platform::pcRetrace();
    EXPECT_EQ(host.shownPosition, static_cast<int32_t>(info->position));
    EXPECT_EQ(host.shownRow, static_cast<int32_t>(info->row));
}

}  // namespace
