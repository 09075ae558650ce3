// The kit's card detection, host options and set-up menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/pc.h"
#include "platform/soundkit/drivers.h"
#include "platform/soundkit/setup_menu.h"
#include "platform/soundkit/soundkit.h"
#include "soundkit_support.h"

namespace {

using namespace kit_test;
using platform::SoundEnvironment;

// One environment and the driver and card it must give. A null string stands for a variable that
// is not set, which differs from the empty string of the "UltraSound empty" row.
struct DetectCase {
    const char* what;
    const char* ultrasnd;
    const char* interwave;
    const char* blaster;
    bool hostAudio;
    int driver;
    int cardType, port, irq, dma;
};

TEST(KitDetection, EnvironmentsSelectTheirDriver)
{
    // ULTRASND gives a hex port first and an IRQ fourth: "240,1,1,11,5" is port 0x240, IRQ 11, DMA
    // 1. The second and third fields are equal in these rows, so the table does not tell which one
    // supplies the DMA. In BLASTER the port is hex but the IRQ decimal, as I10 shows, and small
    // letters count too. A malformed variable is passed over: detection goes on to host audio if
    // there is one, and otherwise ends at No Sound.
    const DetectCase cases[] = {
        {"nothing at all", nullptr, nullptr, nullptr, false, platform::SoundDriverNone, 1, 0, 0, 0},
        {"host audio only", nullptr, nullptr, nullptr, true, platform::SoundDriverSb, 4, 0x220, 7, 1},
        {"UltraSound", "240,1,1,11,5", nullptr, nullptr, false, platform::SoundDriverGus, 1, 0x240, 11, 1},
        {"UltraSound wins over BLASTER", "220,5,5,12,7", nullptr, "A220 I5 D1", true, platform::SoundDriverGus, 1,
         0x220, 12, 5},
        {"InterWave named", nullptr, "C:\\IW.INI", nullptr, false, platform::SoundDriverGus, 3, 0x220, 11, 5},
        {"UltraSound and InterWave", "260,3,3,5,0", "C:\\IW.INI", nullptr, false, platform::SoundDriverGus, 3, 0x260, 5,
         3},
        {"UltraSound with four fields", "240,1,1,11", nullptr, nullptr, false, platform::SoundDriverNone, 1, 0, 0, 0},
        {"UltraSound port not hex", "2G0,1,1,11,5", nullptr, nullptr, true, platform::SoundDriverSb, 4, 0x220, 7, 1},
        {"UltraSound IRQ 4", "240,1,1,4,5", nullptr, nullptr, false, platform::SoundDriverNone, 1, 0, 0, 0},
        {"UltraSound empty", "", nullptr, nullptr, false, platform::SoundDriverNone, 1, 0, 0, 0},
        {"Sound Blaster 16", nullptr, nullptr, "A220 I5 D1 H5 P330 T6", false, platform::SoundDriverSb, 4, 0x220, 5, 5},
        {"Sound Blaster Pro", nullptr, nullptr, "A240 I7 D3 T4", false, platform::SoundDriverSb, 3, 0x240, 7, 3},
        {"Sound Blaster 1.0", nullptr, nullptr, "a220 i7 d1 t1", false, platform::SoundDriverSb, 1, 0x220, 7, 1},
        {"BLASTER without type", nullptr, nullptr, "A220 I10 D0", false, platform::SoundDriverSb, 4, 0x220, 10, 0},
        {"BLASTER without DMA", nullptr, nullptr, "A220 I5", false, platform::SoundDriverNone, 1, 0, 0, 0},
        {"BLASTER odd key", nullptr, nullptr, "A220 I5 D1 Q9", false, platform::SoundDriverNone, 1, 0, 0, 0},
        {"BLASTER bad, host audio", nullptr, nullptr, "A22 I5 D1", true, platform::SoundDriverSb, 4, 0x220, 7, 1},
        {"BLASTER unknown type", nullptr, nullptr, "A220 I5 D1 T9", false, platform::SoundDriverNone, 1, 0, 0, 0},
        // T2 and T4 are both a Pro, T3 a 2.0. The high DMA is only a 16's:
        // the older cards play on the low one, and a 16 without T takes it.
        {"Sound Blaster Pro as T2", nullptr, nullptr, "A220 I5 D1 T2", false, platform::SoundDriverSb, 3, 0x220, 5, 1},
        {"Sound Blaster 2.0", nullptr, nullptr, "A220 I5 D3 T3", false, platform::SoundDriverSb, 2, 0x220, 5, 3},
        {"high DMA on a Pro", nullptr, nullptr, "A220 I5 D1 H5 T4", false, platform::SoundDriverSb, 3, 0x220, 5, 1},
        {"high DMA on a 2.0", nullptr, nullptr, "A240 I7 D3 H7 T3", false, platform::SoundDriverSb, 2, 0x240, 7, 3},
        {"high DMA on a 1.0", nullptr, nullptr, "A220 I7 D1 H6 T1", false, platform::SoundDriverSb, 1, 0x220, 7, 1},
        {"high DMA without T", nullptr, nullptr, "A220 I5 D1 H6", false, platform::SoundDriverSb, 4, 0x220, 5, 6},
        {"high DMA that is low", nullptr, nullptr, "A220 I5 D1 H1 T6", false, platform::SoundDriverNone, 1, 0, 0, 0},
        {"16 without high DMA", nullptr, nullptr, "A220 I5 D3 T6", false, platform::SoundDriverSb, 4, 0x220, 5, 3},
    };
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.what);
        SoundEnvironment environment;
        environment.ultrasnd = c.ultrasnd;
        environment.interwave = c.interwave;
        environment.blaster = c.blaster;
        environment.hostAudio = c.hostAudio;
        // A new card for each row, so nothing carries over from the row before. The rows that find
        // no driver expect type 1 with port, IRQ and DMA all 0.
        platform::CardSettings card;
        EXPECT_EQ(platform::detectSoundDriver(environment, card), c.driver);
        EXPECT_EQ(card.cardType, c.cardType);
        EXPECT_EQ(card.port, c.port);
        EXPECT_EQ(card.irq, c.irq);
        EXPECT_EQ(card.dma, c.dma);
    }
}

TEST(KitDetection, DriversOneToThreeAreNeverFoundOnTheirOwn)
{
    SoundEnvironment everything;
    everything.ultrasnd = "220,1,1,11,5";
    everything.interwave = "C:\\IW.INI";
    everything.blaster = "A220 I5 D1 T6";
    everything.hostAudio = true;
    // Asks each driver directly through the table, which is indexed by driver number. Even with
    // all variables set and host audio present these three decline; the host option or the set-up
    // menu selects them instead.
    for (int driver : {platform::SoundDriverGusSoftware, platform::SoundDriverPas, platform::SoundDriverWss}) {
        platform::CardSettings card;
        EXPECT_FALSE(platform::SoundDrivers[driver].detect(everything, card)) << driver;
    }
}

TEST(KitDetection, HostOptionNamesADriver)
{
    EXPECT_EQ(platform::soundDriverFromOption("gus"), platform::SoundDriverGus);
    EXPECT_EQ(platform::soundDriverFromOption("gus-sw"), platform::SoundDriverGusSoftware);
    EXPECT_EQ(platform::soundDriverFromOption("pas"), platform::SoundDriverPas);
    EXPECT_EQ(platform::soundDriverFromOption("wss"), platform::SoundDriverWss);
    EXPECT_EQ(platform::soundDriverFromOption("sb"), platform::SoundDriverSb);
    EXPECT_EQ(platform::soundDriverFromOption("none"), platform::SoundDriverNone);
    // An unknown or empty name gives -1, which is not a driver number and must be ruled out before
    // the result is used as an index. It also differs from "none", which names the silent driver.
    EXPECT_EQ(platform::soundDriverFromOption("adlib"), -1);
    EXPECT_EQ(platform::soundDriverFromOption(""), -1);
}

// Starts each test from a reset machine and kit, with the three sound variables removed so that
// the settings of the machine running the tests cannot change what is detected. A variable set by
// a test is cleared by the next SetUp, not by TearDown.
class KitSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::pcReset();
        platform::soundkitReset();
        platform::pcSetHost(&host);
        unsetenv("ULTRASND");
        unsetenv("INTERWAVE");
        unsetenv("BLASTER");
    }
    void TearDown() override
    {
        platform::soundkitReset();
        platform::pcReset();
    }
    // Hands the kit a fresh settings object in which only the driver differs from the defaults.
    // Call it before soundDetect, which is where the forced driver takes effect.
    void force(int driver)
    {
        platform::SoundkitSettings settings;
        settings.forcedDriver = driver;
        platform::soundkitSetSettings(settings);
    }
    AudioHost host;
};

TEST_F(KitSetup, ForcedCardIsSelectedAndTheMenuTakesItAtOnce)
{
    for (int driver = 0; driver < platform::SoundDriverCount; ++driver) {
        SCOPED_TRACE(driver);
        // The framework has run SetUp once before the body; calling it again gives every driver
        // the same reset start, without the selection made in the round before.
        SetUp();
        // With no variables and no audio output detection would find No Sound, so any other
        // selection can come only from the forced driver.
        host.audioOutput = false;
        force(driver);
        platform::soundSetDefaults();
        platform::soundDetect();
        EXPECT_EQ(platform::soundSelectedDriver(), driver);
        ::testing::internal::CaptureStdout();
        // No key has been pushed, so the menu has to accept the forced card without waiting for
        // one, and it must print nothing.
        EXPECT_TRUE(platform::soundConfigMenu());
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(platform::keyWaiting());
    }
}

TEST_F(KitSetup, ForcedUltraSoundKeepsTheEnvironmentsSettings)
{
    // Port 0x240, IRQ 5 and DMA 3 all differ from the UltraSound's defaults of 0x220, 11 and 5, so
    // falling back to the defaults would show in every check.
    setenv("ULTRASND", "240,3,3,5,0", 1);
    force(platform::SoundDriverGus);
    platform::soundSetDefaults();
    platform::soundDetect();
    ASSERT_EQ(platform::soundInit(), 0);
    EXPECT_EQ(platform::soundCard().port, 0x240);
    EXPECT_EQ(platform::soundCard().irq, 5);
    EXPECT_EQ(platform::soundCard().dma, 3);
}

TEST_F(KitSetup, EnvironmentIsReadByDetection)
{
    // T4 is a Pro at port 0x240. Host audio alone would give a Sound Blaster 16 at 0x220, so the
    // name and the port both prove that the variable was read.
    setenv("BLASTER", "A240 I5 D3 T4", 1);
    platform::soundSetDefaults();
    platform::soundDetect();
    EXPECT_EQ(platform::soundSelectedDriver(), platform::SoundDriverSb);
    ASSERT_EQ(platform::soundInit(), 0);
    EXPECT_STREQ(platform::soundCard().cardName(), "Sound Blaster Pro");
    EXPECT_EQ(platform::soundCard().port, 0x240);
}

TEST_F(KitSetup, MenuEditsTheCardWithKeysAndEnterConfirms)
{
    // Without output detection ends at No Sound, the last card in the menu's list, which is where
    // the key sequence below has to start.
    host.audioOutput = false;
    platform::soundSetDefaults();
    platform::soundDetect();
    ASSERT_EQ(platform::soundSelectedDriver(), platform::SoundDriverNone);
    // Card: from No Sound one step on wraps to the UltraSound; port one step
    // on; mixing rate one step on (half the host's rate); Enter.
    for (int key : {int{'+'}, int{'2'}, int{'+'}, int{'5'}, int{'+'}, 13}) platform::pushKey(key);
    ::testing::internal::CaptureStdout();
    // The card field is current when the menu opens, so the first "+" needs no digit before it;
    // "2" and "5" then move to the port and the rate. The keys are queued beforehand because the
    // menu reads them during this call.
    EXPECT_TRUE(platform::soundConfigMenu());
    const std::string shown = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(shown.find("Sound set-up"), std::string::npos);
    EXPECT_NE(shown.find("Enter confirms, Esc cancels"), std::string::npos);
    EXPECT_EQ(platform::soundSelectedDriver(), platform::SoundDriverGus);
    // Output has to be back before initialisation: a sounding card without it ends the process
    // with an error.
    host.audioOutput = true;
    ASSERT_EQ(platform::soundInit(), 0);
    // The UltraSound starts at its default port 0x220 and one step adds 0x10. The rate is the
    // host's 48000 divided by 2.
    EXPECT_EQ(platform::soundCard().port, 0x230);
    EXPECT_EQ(platform::soundCard().mixRate, 24000);
    EXPECT_STREQ(platform::soundCard().cardName(), "Gravis UltraSound");
}

TEST_F(KitSetup, EscCancelsTheMenuAndKeepsTheSelection)
{
    host.audioOutput = false;
    platform::soundSetDefaults();
    platform::soundDetect();
    // Two steps move the menu off No Sound before Esc, so the check at the end shows that the
    // edits are dropped and not merely that nothing was changed.
    for (int key : {int{'+'}, int{'+'}, 27}) platform::pushKey(key);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(platform::soundConfigMenu());
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(platform::soundSelectedDriver(), platform::SoundDriverNone);
}

// Nobody to ask: the menu reads nothing and takes what detection found, which
// without an audio output is No Sound.
TEST_F(KitSetup, WithoutATerminalTheMenuReadsNothingAndTakesTheDetectedCard)
{
    for (const bool audio : {false, true}) {
        SCOPED_TRACE(audio);
        host.audioOutput = audio;
        ::testing::internal::CaptureStderr();
        // The child's exit status carries the result: 2 if the menu was refused, otherwise 10 plus
        // the driver number, which keeps every driver apart from that 2 and from a plain 0. The
        // host's output flag is set before the child starts and applies in it.
        const ChildResult child = runInChild([] {
            platform::soundSetDefaults();
            platform::soundDetect();
            if (!platform::soundConfigMenu()) std::exit(2);
            std::exit(10 + platform::soundSelectedDriver());
        });
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(child.status, 10 + (audio ? platform::SoundDriverSb : platform::SoundDriverNone));
        EXPECT_EQ(child.out, "");
        // Compares two truth values, so it checks both directions: the notice must appear without
        // audio output and must be absent with it.
        EXPECT_EQ(said.find("runs silently") != std::string::npos, !audio) << said;
    }
}

TEST_F(KitSetup, TheMenuNamesTheSilentOption)
{
    host.audioOutput = false;
    platform::soundSetDefaults();
    platform::soundDetect();
    // Esc is queued so that the menu draws itself once and then returns; the hint has to be on
    // screen even when nothing is chosen.
    platform::pushKey(27);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(platform::soundConfigMenu());
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("--sound none"), std::string::npos);
}

TEST_F(KitSetup, ASoundingCardWithNoAudioOutputIsAnError)
{
    host.audioOutput = false;
    force(platform::SoundDriverSb);
    ::testing::internal::CaptureStderr();
    // Initialisation ends the process here, so it needs a child. The forced driver and the missing
    // output are set up before it starts.
    const ChildResult child = runInChild([] {
        platform::soundSetDefaults();
        platform::soundDetect();
        platform::soundInit();
    });
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(child.status, 255);
    // Standard output carries the error line and nothing else; the advice goes to the error
    // stream, which is captured separately.
    EXPECT_EQ(child.out, "MIDAS Error: Unable to open audio output\n");
    // And what to do about it.
    EXPECT_NE(said.find("Sound Blaster 16"), std::string::npos) << said;
    EXPECT_NE(said.find("--sound none"), std::string::npos) << said;
}

// Each field steps through its choices both ways: "-" from the first choice
// wraps to the last and "+" from the last to the first. The card field runs
// through every card of every driver as one list, each driver with its own
// defaults.
TEST(SetupMenu, EveryFieldWrapsBothWays)
{
    using platform::SetupChoice;
    // Stands on the first choice of every field. Rate, divisor and output mode are left to their
    // defaults, and the cases rely on these being the full rate, with divisor 1, and the first
    // output mode.
    const SetupChoice gusFirst{platform::SoundDriverGus, {1, 0x210, 2, 1}};
    // Stands on the last choice of every field: card type 3, port 0x260, IRQ 15, DMA 7, a quarter
    // of 48000, which is 12000, and the last output mode.
    const SetupChoice gusLast{
        platform::SoundDriverGus, {3, 0x260, 15, 7}, 48000, 4, platform::SoundOutputModeCount - 1};
    const SetupChoice sbFirst{platform::SoundDriverSb, {1, 0x220, 7, 1}};
    const SetupChoice pasFirst{platform::SoundDriverPas, {1, 0x388, 7, 5}};
    const SetupChoice noSound{platform::SoundDriverNone, {1, 0, 0, 0}};
    struct Case {
        const char* what;
        SetupChoice from;
        int field;  // '1' to '6'
        int key;    // '+' or '-'
        SetupChoice expected;
    };
    // Stepping to another driver replaces port, IRQ and DMA with that driver's defaults but keeps
    // rate and output mode: gusLast goes from 0x260, 15, 7 to 0x220, 11, 5 and still has divisor
    // 4. Stepping any other field changes that field alone. A new card, port or other choice at
    // either end of a list shifts the expected values here.
    const Case cases[] = {
        {"first card back to No Sound", gusFirst, '1', '-', noSound},
        {"No Sound on to the first card", noSound, '1', '+', {platform::SoundDriverGus, {1, 0x220, 11, 5}}},
        {"a driver's first card back to the last card of the one before",
         sbFirst,
         '1',
         '-',
         {platform::SoundDriverWss, {1, 0x530, 9, 1}}},
        {"back across to the software-mixing UltraSound",
         pasFirst,
         '1',
         '-',
         {platform::SoundDriverGusSoftware, {3, 0x220, 11, 5}}},
        {"a driver's last card on to the next driver",
         gusLast,
         '1',
         '+',
         {platform::SoundDriverGusSoftware, {1, 0x220, 11, 5}, 48000, 4, platform::SoundOutputModeCount - 1}},
        {"first port back to the last", gusFirst, '2', '-', {platform::SoundDriverGus, {1, 0x260, 2, 1}}},
        {"last port on to the first",
         gusLast,
         '2',
         '+',
         {platform::SoundDriverGus, {3, 0x210, 15, 7}, 48000, 4, platform::SoundOutputModeCount - 1}},
        {"first IRQ back to the last", gusFirst, '3', '-', {platform::SoundDriverGus, {1, 0x210, 15, 1}}},
        {"last IRQ on to the first",
         gusLast,
         '3',
         '+',
         {platform::SoundDriverGus, {3, 0x260, 2, 7}, 48000, 4, platform::SoundOutputModeCount - 1}},
        {"first DMA back to the last", gusFirst, '4', '-', {platform::SoundDriverGus, {1, 0x210, 2, 7}}},
        {"last DMA on to the first",
         gusLast,
         '4',
         '+',
         {platform::SoundDriverGus, {3, 0x260, 15, 1}, 48000, 4, platform::SoundOutputModeCount - 1}},
        {"full rate back to a quarter", gusFirst, '5', '-', {platform::SoundDriverGus, {1, 0x210, 2, 1}, 48000, 4}},
        {"a quarter on to the full rate",
         gusLast,
         '5',
         '+',
         {platform::SoundDriverGus, {3, 0x260, 15, 7}, 48000, 1, platform::SoundOutputModeCount - 1}},
        {"first output mode back to the last",
         gusFirst,
         '6',
         '-',
         {platform::SoundDriverGus, {1, 0x210, 2, 1}, 48000, 1, platform::SoundOutputModeCount - 1}},
        {"last output mode on to the first",
         gusLast,
         '6',
         '+',
         {platform::SoundDriverGus, {3, 0x260, 15, 7}, 48000, 4, platform::SoundOutput16Stereo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This test has no fixture, so it clears the console itself; keys left by one case would
        // otherwise be read by the next.
        platform::consoleReset();
        // The digit picks the field, the sign steps it once, and 13 is Enter, which confirms.
        for (int key : {c.field, c.key, 13}) platform::pushKey(key);
        // The menu edits the choice in place, so it works on a copy and the shared starting points
        // stay as they are for later cases.
        SetupChoice choice = c.from;
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(platform::runSetupMenu(choice));
        const std::string shown = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(choice.driver, c.expected.driver);
        EXPECT_EQ(choice.card.cardType, c.expected.card.cardType);
        EXPECT_EQ(choice.card.port, c.expected.card.port);
        EXPECT_EQ(choice.card.irq, c.expected.card.irq);
        EXPECT_EQ(choice.card.dma, c.expected.card.dma);
        // The divisor is compared but the 48000 it applies to is not.
        EXPECT_EQ(choice.rateDivisor, c.expected.rateDivisor);
        EXPECT_EQ(choice.outputMode, c.expected.outputMode);
        // The menu shows what it took.
        char port[32];
        // Builds the port line as the menu prints it: "Port", nine blanks, then upper-case hex
        // without a prefix, such as 260, or 0 for No Sound. The newline belongs to the match, so a
        // short number cannot match the start of a longer one. At most 23 bytes with the
        // terminator, which fits the buffer.
        std::snprintf(port, sizeof port, "Port%9s%X\n", "", static_cast<unsigned>(c.expected.card.port));
        EXPECT_NE(shown.rfind(port), std::string::npos) << shown;
    }
    // Leaves no console state behind for the tests that follow.
    platform::consoleReset();
}

TEST_F(KitSetup, RefreshIsMeasuredInTimerTicks)
{
    int period = 0;
    ASSERT_EQ(platform::soundMeasureRefresh(&period), 0);
    EXPECT_FALSE(platform::soundRefreshSyncFailed());
    EXPECT_EQ(period, 17024);  // 1193182 Hz / 70.086 Hz
    platform::SoundkitSettings settings;
    // Makes the measurement fail on purpose. The call still returns 0 and still fills in a period,
    // so a caller learns of the failure only from soundRefreshSyncFailed, which was false after
    // the first call and must now be true.
    settings.noRefreshSync = true;
    platform::soundkitSetSettings(settings);
    ASSERT_EQ(platform::soundMeasureRefresh(&period), 0);
    EXPECT_TRUE(platform::soundRefreshSyncFailed());
    // 1193182 / 70 is 17045.46, kept as a whole number. It lies 21 ticks from the measured value,
    // so the two results cannot be confused.
    EXPECT_EQ(period, 17045);  // the fixed 70.00 Hz
}

}  // namespace
