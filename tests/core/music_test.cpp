// The program's side of the sound system: start-up texts, the set-up menu
// where the program asks for it, the refresh warning, and the counters and
// music position once the music runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "core/timeline.h"
#include "core/timing.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"
#include "platform/vga.h"
#include "platform/soundkit_support.h"

namespace {

using namespace kit_test;

constexpr char Warning[] = "Warning! Unable to synchronize to display refresh!\n"
                           "This can lead to problems in music output and flickering.\n"
                           "This usually happens only when running under Windows 95 - please consider\n"
                           "running DOS programs in DOS instead.\n"
                           "Press Esc to quit or any other key to continue\n";

// Gives each test a reset platform, sound kit, timing and timeline, no card variables, and a
// scratch directory that holds the sync module as module.xm. startSound finds that file through
// the working directory. A start in a child leaves this process's counters alone, so a test that
// goes on to play the music has to start the sound here.
class Music : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::pcReset();
        platform::soundkitReset();
        core::timingReset();
        core::timelineReset();
        platform::pcSetHost(&host);
        // The machine that runs the tests may have these set, and they can change the card that is
        // found: BLASTER with A240 turns port 220 into 240 in the first test.
        for (const char* name : {"ULTRASND", "INTERWAVE", "BLASTER"}) unsetenv(name);
        module = syncModule();
        dir.write("module.xm", xm_fixture::write(module));
    }
    void TearDown() override
    {
        // These resets run while host still exists: the platform was given its address, and the
        // members are destroyed after TearDown.
        platform::soundkitReset();
        platform::pcReset();
        core::timelineReset();
        core::timingReset();
    }
    // Replaces the settings as a whole: a call that names just the driver puts noRefreshSync back
    // to false. It has to come before the start it is meant for.
    void settings(int forcedDriver, bool noRefreshSync = false)
    {
        platform::SoundkitSettings s;
        s.forcedDriver = forcedDriver;
        s.noRefreshSync = noRefreshSync;
        platform::soundkitSetSettings(s);
    }
    // startSound in a child that runs in `cwd`: its status says what it returned.
    ChildResult startSoundInChild(const std::filesystem::path& cwd)
    {
        // The result becomes 10 for true and 11 for false. A status that is neither, such as 255,
        // means the process ended before startSound returned.
        return runInChild([] { std::exit(core::startSound() ? 10 : 11); }, cwd);
    }
    // startSound here, in the scratch directory.
    bool startSoundHere()
    {
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        const bool started = core::startSound();
        std::filesystem::current_path(previous);
        return started;
    }

    AudioHost host;
    ScratchDir dir;
    xm_fixture::Module module;
};

TEST_F(Music, StartUpTextsNameTheCard)
{
    const ChildResult sb = startSoundInChild(dir.path());
    EXPECT_EQ(sb.status, 10);
    EXPECT_EQ(sb.out, "Using Sound Blaster Sound Device v0.5\n"
                      "Sound Blaster 16, using port 220, IRQ 7 and DMA 1\n"
                      "Loading music\n");

    setenv("ULTRASND", "24A,1,1,11,5", 1);  // not well formed: the host's audio decides
    // The fields come back in the text: A240 is the port, I10 the IRQ, D3 the DMA channel, and T3
    // gives Sound Blaster 2.0.
    setenv("BLASTER", "A240 I10 D3 T3", 1);
    EXPECT_EQ(startSoundInChild(dir.path()).out, "Using Sound Blaster Sound Device v0.5\n"
                                                 "Sound Blaster 2.0, using port 240, IRQ 10 and DMA 3\n"
                                                 "Loading music\n");

    // Now well formed: 260 is the port, the 7s are the DMA channels and 15 is the IRQ. BLASTER is
    // still set from the step before, so this also shows that the UltraSound goes first.
    setenv("ULTRASND", "260,7,7,15,0", 1);
    EXPECT_EQ(startSoundInChild(dir.path()).out, "Using Gravis UltraSound Sound Device v0.5\n"
                                                 "Gravis UltraSound, using port 260, IRQ 15 and DMA 7\n"
                                                 "Loading music\n");
}

TEST_F(Music, MenuOnlyWhenNeitherUltraSoundNorSoundBlasterIsFound)
{
    // Only No Sound: the menu runs; with no terminal to ask on (a desktop
    // launcher), the show goes on silently instead of ending unseen.
    host.audioOutput = false;
    const ChildResult alone = startSoundInChild(dir.path());
    EXPECT_EQ(alone.status, 10);
    EXPECT_EQ(alone.out, "Using No Sound Sound Device v0.5\nNo Sound, using port 0, IRQ 0 and DMA 0\nLoading music\n");

    // Confirmed with Enter, the program goes on with No Sound.
    platform::pushKey(13);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(startSoundHere());
    const std::string shown = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find("Sound set-up"), std::string::npos);
    EXPECT_NE(shown.find("Using No Sound Sound Device v0.5\nNo Sound, using port 0, IRQ 0 and DMA 0\n"),
              std::string::npos);

    // A card named on the command line is confirmed without a key.
    for (const int driver : {platform::SoundDriverGusSoftware, platform::SoundDriverPas, platform::SoundDriverWss}) {
        SCOPED_TRACE(driver);
        host.audioOutput = true;
        settings(driver);
        const ChildResult named = startSoundInChild(dir.path());
        EXPECT_EQ(named.status, 10);
        EXPECT_EQ(named.out.find("Sound set-up"), std::string::npos);
        // rfind from position 0 can match just at the start, so 0 means the driver line is the
        // first thing printed.
        EXPECT_EQ(named.out.rfind("Using ", 0), 0u);
    }
}

TEST_F(Music, EscAtTheRefreshWarningGivesUp)
{
    // -1 forces no driver; the second argument is what brings up the warning.
    settings(-1, true);
    platform::pushKey(27);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(startSoundHere());
    // Nothing follows the warning, not even the driver's name: Esc ends the start before the card
    // is reported.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), Warning);

    platform::pushKey('x');
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(startSoundHere());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(Warning) +
                                                            "Using Sound Blaster Sound Device v0.5\n"
                                                            "Sound Blaster 16, using port 220, IRQ 7 and DMA 1\n"
                                                            "Loading music\n");
}

TEST_F(Music, MissingModuleEndsWithTheKitsErrorAndStatus255)
{
    ScratchDir empty;
    const ChildResult child = startSoundInChild(empty.path());
    // Neither 10 nor 11: the error ended the child from within startSound. The texts before it
    // show that the card is reported before the missing file is noticed.
    EXPECT_EQ(child.status, 255);
    EXPECT_EQ(child.out, "Using Sound Blaster Sound Device v0.5\n"
                         "Sound Blaster 16, using port 220, IRQ 7 and DMA 1\n"
                         "Loading music\n"
                         "MIDAS Error: Module file not found\n");
}

TEST_F(Music, TenRefreshesAdvanceEveryCounterByTen)
{
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(startSoundHere());
    ::testing::internal::GetCapturedStdout();
    platform::setVideoMode(0x13);
    // Three different starting values show that startMusic leaves these counters as they are and
    // that none is mixed up with another. frameCount is not set here and has to read a plain 10.
    core::tickCountA = 100;
    core::tickCountB = 200;
    core::tickCountC = 300;
    core::startMusic();
    for (int i = 0; i < 10; ++i) platform::pcRetrace();
    EXPECT_EQ(core::frameCount, 10u);
    EXPECT_EQ(core::tickCountA, 110u);
    EXPECT_EQ(core::tickCountB, 210u);
    EXPECT_EQ(core::tickCountC, 310u);
}

TEST_F(Music, WaitFrameReturnsAtConsecutiveRefreshes)
{
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(startSoundHere());
    ::testing::internal::GetCapturedStdout();
    platform::setVideoMode(0x13);
    core::startMusic();
    core::waitFrame();
    // The first wait brings the test to a refresh; from there the second has to take exactly one,
    // neither none nor two. frameCount ends at 2, so the first wait took one as well.
    const uint32_t first = platform::pcRefreshCount();
    core::waitFrame();
    EXPECT_EQ(platform::pcRefreshCount(), first + 1);
    EXPECT_EQ(core::frameCount, 2u);
}

// The sync hook takes no arguments, so the count is kept outside the test and has to be zeroed
// before the hook is installed.
int hookCalls = 0;
void countSync() { ++hookCalls; }

TEST_F(Music, PositionIsReadBackAndSyncsReachTheHook)
{
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(startSoundHere());
    ::testing::internal::GetCapturedStdout();
    platform::setVideoMode(0x13);
    core::startMusic();
    hookCalls = 0;
    core::setSyncHook(countSync);
    std::vector<std::pair<uint32_t, uint32_t>> positions;
    // At the 70 Hz of mode 13h, 400 refreshes are about 5.7 seconds, long enough for the nine sync
    // commands of the first round.
    for (int i = 0; i < 400; ++i) {
        core::waitFrame();
        core::readMusicPosition();
        positions.emplace_back(core::musicPosition, core::musicRow);
    }
    // The song's first round: 1, 3, 2, 6, 7, 4, then 5 three times.
    EXPECT_GE(hookCalls, 9);
    EXPECT_EQ(positions.front(), std::make_pair(0u, 0u));
    // Position 1 is entered past its first row: row 4 is read but row 0 never is. Position 2 is
    // not read at all in these 400 refreshes.
    EXPECT_NE(std::find(positions.begin(), positions.end(), std::make_pair(1u, 4u)), positions.end());
    EXPECT_EQ(std::find(positions.begin(), positions.end(), std::make_pair(1u, 0u)), positions.end());
    EXPECT_EQ(std::find_if(positions.begin(), positions.end(), [](const auto& p) { return p.first == 2; }),
              positions.end());

    // No hook installed: the same commands come and nothing is called.
    core::setSyncHook(nullptr);
    const int before = hookCalls;
    for (int i = 0; i < 400; ++i) core::waitFrame();
    EXPECT_EQ(hookCalls, before);
    core::stopSound();
}

}  // namespace

namespace {

// Does nothing: the test just needs an address other than null to see the reset clear it.
void markHook() {}

// The tests' way back to program start: whatever the interrupt and the main
// program moved, every counter, the hook and the position, counts from zero
// again, as in a fresh process.
TEST(TimingReset, EverythingTheShowCountsStartsFromZeroAgain)
{
    volatile uint32_t* const counters[] = {&core::frameCount, &core::tickCountA, &core::tickCountB, &core::tickCountC};
    for (int i = 0; i < 9; ++i) core::onPreRetrace();
    // A counter still at zero here would let the check after the reset pass for nothing.
    for (volatile uint32_t* counter : counters) ASSERT_GT(*counter, 0u);
    core::retraceHook = markHook;
    core::musicPosition = 12;
    core::musicRow = 34;

    core::timingReset();
    for (size_t i = 0; i < std::size(counters); ++i) EXPECT_EQ(*counters[i], 0u) << "counter " << i;
    EXPECT_EQ(core::retraceHook, nullptr);
    EXPECT_EQ(core::musicPosition, 0u);
    EXPECT_EQ(core::musicRow, 0u);
    // One more call has to give exactly 1 everywhere: counting works again after the reset and
    // carries nothing over from the nine calls before it.
    core::onPreRetrace();
    for (size_t i = 0; i < std::size(counters); ++i) EXPECT_EQ(*counters[i], 1u) << "counter " << i;
    core::timingReset();
}

}  // namespace
