/*
 * Checks the emulated display through its port writes, mode sets and retraces. Results are read
 * back from the DAC entries, video memory, the refresh count or a recording host. That state is
 * global to the platform layer, so the fixture resets it before and after each test. Tests that
 * look at frames or modes attach their host first.
 */
#include "platform/vga.h"

#include <gtest/gtest.h>

#include "platform/pc.h"
#include "support/test_host.h"

using namespace platform;

class VgaTest : public ::testing::Test {
protected:
    void SetUp() override { pcReset(); }
    void TearDown() override { pcReset(); }
};

TEST_F(VgaTest, DacTakesRedGreenBlueThenAdvancesAndWraps)
{
    // Nine bytes from index 254 fill entries 254, 255 and 0, three bytes each.
    outPort(DacWriteIndexPort, 254);
    const uint8_t values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (uint8_t v : values) outPort(DacDataPort, v);
    const uint8_t* dac = dacEntries();
    EXPECT_EQ(dac[254 * 3 + 0], 1);
    EXPECT_EQ(dac[254 * 3 + 2], 3);
    EXPECT_EQ(dac[255 * 3 + 0], 4);
    EXPECT_EQ(dac[255 * 3 + 2], 6);
    // After entry 255 the index wraps to 0.
    EXPECT_EQ(dac[0], 7);
    EXPECT_EQ(dac[2], 9);
}

TEST_F(VgaTest, DacKeepsSixBitsAndIndexWriteRestartsAtRed)
{
    outPort(DacWriteIndexPort, 10);
    outPort(DacDataPort, 0xFF);
    // Only the low six bits stay: 0x40 becomes 0, while 0xFF and 0x7F become 63.
    outPort(DacDataPort, 0x40);
    outPort(DacWriteIndexPort, 11);  // a new index starts a new entry at red
    outPort(DacDataPort, 0x7F);
    EXPECT_EQ(dacEntries()[30], 63);
    EXPECT_EQ(dacEntries()[31], 0);
    EXPECT_EQ(dacEntries()[33], 63);
}

TEST_F(VgaTest, ModeSetClearsScreenAndTellsTheHost)
{
    testing_support::RecordingHost host;
    pcSetHost(&host);
    VideoMemory[123] = 9;
    setVideoMode(0x13);
    EXPECT_EQ(VideoMemory[123], 0);
    setVideoMode(0x03);
    EXPECT_EQ(host.modes, (std::vector<int>{0x13, 0x03}));
}

TEST_F(VgaTest, EachRetraceWaitCostsExactlyOneRefresh)
{
    testing_support::RecordingHost host;
    pcSetHost(&host);
    setVideoMode(0x13);
    for (int i = 0; i < 3; ++i) {
        // Leaves a retrace still in progress, so that the next loop catches the start of a new
        // one.
        while (inPort(InputStatusPort) & RetraceBit) {}
        while (!(inPort(InputStatusPort) & RetraceBit)) {}
        EXPECT_EQ(pcRefreshCount(), static_cast<uint32_t>(i + 1));
    }
}

TEST_F(VgaTest, TextModeRetracesAreNotScannedOut)
{
    testing_support::RecordingHost host;
    pcSetHost(&host);
    pcRetrace();
    EXPECT_TRUE(host.frames.empty());
    setVideoMode(0x13);
    pcRetrace();
    ASSERT_EQ(host.frames.size(), 1u);
    // The first frame is numbered 0 although a text mode retrace came before it.
    EXPECT_EQ(host.frames[0].refresh, 0u);
}

TEST_F(VgaTest, ScanOutComesBeforeTheTimerAndInputAfter)
{
    testing_support::RecordingHost host;
    pcSetHost(&host);
    setVideoMode(0x13);
    // Static, so the handler can use them without a capture; they outlive the test and are
    // therefore set anew.
    static int order;
    static int timerSawFrames;
    order = 0;
    // -1 tells a handler that never ran from one that ran before the scan-out, which would store
    // 0.
    timerSawFrames = -1;
    static testing_support::RecordingHost* hostPtr = nullptr;
    hostPtr = &host;
    pcSetRefreshHandler([] {
        timerSawFrames = static_cast<int>(hostPtr->frames.size());
        ++order;
    });
    host.keys.push_back({0, 'x'});
    pcRetrace();
    EXPECT_EQ(timerSawFrames, 1);
    EXPECT_EQ(order, 1);
}
