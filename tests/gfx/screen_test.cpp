#include "gfx/screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "platform/vga.h"

using namespace gfx;

namespace {

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::pcReset();
        screenReset();
        // A palette with every component 63 except entry 1, which is all 1s.
        for (int i = 0; i < 768; ++i) palette[i] = 63;
        palette[3] = palette[4] = palette[5] = 1;
        setCurrentPalette(palette);
    }
    uint8_t palette[768];
    uint8_t dacAt(int entry, int component = 0) const { return platform::dacEntries()[entry * 3 + component]; }
    // One fadeTick, returning what entry 0's red was sent as (or -1 if nothing was
    // uploaded: the DAC is poisoned first with a value no upload sends).
    int tick()
    {
        platform::outPort(platform::DacWriteIndexPort, 0);
        platform::outPort(platform::DacDataPort, 0x3F);
        platform::outPort(platform::DacWriteIndexPort, 0);
        platform::outPort(platform::DacDataPort, 0x3F);  // entry 0 red = 63: an upload never sends 63 except unscaled
        fadeTick();
        return dacAt(0);
    }
};

}  // namespace

TEST_F(ScreenTest, ScaledAndWhitenedUploadsAtTheEnds)
{
    setDacScaled(palette, 0, 256, 0);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(platform::dacEntries()[i], 0);
    setDacScaled(palette, 0, 256, 255);
    EXPECT_EQ(dacAt(0), 62);  // 63 -> 62
    EXPECT_EQ(dacAt(1), 0);   // 1 -> 0
    setDacWhitened(palette, 0, 256, 0);
    EXPECT_EQ(dacAt(0), 62);
    EXPECT_EQ(dacAt(1), 62);
    for (int level : {0, 1, 100, 200, 255}) {
        setDacWhitened(palette, 0, 256, level);
        EXPECT_EQ(dacAt(0), 62) << level;  // 63 is 62 at every level
    }
    setDacWhitened(palette, 0, 256, 255);
    EXPECT_EQ(dacAt(1), 0);
}

TEST_F(ScreenTest, BlackOutWorksWhateverTheIndex)
{
    setDacRange(palette, 0, 256);
    platform::outPort(platform::DacWriteIndexPort, 77);
    platform::outPort(platform::DacDataPort, 5);  // mid-entry
    blackOutDac();
    for (int i = 0; i < 768; ++i) ASSERT_EQ(platform::dacEntries()[i], 0) << i;
}

TEST_F(ScreenTest, FadeInRunsLevelsZeroTo254ThenTheUnscaledPalette)
{
    startFadeIn();
    for (int level = 0; level <= 254; ++level) {
        fadeTick();
        ASSERT_EQ(dacAt(0), (63 * level) >> 8) << level;
    }
    EXPECT_EQ(Fade.finishPending, 1u);
    EXPECT_EQ(Fade.level, 257);
    fadeTick();
    EXPECT_EQ(dacAt(0), 63);
    EXPECT_EQ(dacAt(1), 1);
    EXPECT_EQ(Fade.finishPending, 0u);
    EXPECT_EQ(Fade.fadingIn, 0u);
}

TEST_F(ScreenTest, WhiteFlashTakesNineRefreshes)
{
    startWhiteFlash();
    for (int level = 0; level <= 224; level += 32) {
        fadeTick();
        ASSERT_EQ(dacAt(1), (1 * level + 63 * (255 - level)) >> 8) << level;
    }
    EXPECT_EQ(Fade.finishPending, 1u);
    fadeTick();
    EXPECT_EQ(dacAt(1), 1);
}

TEST_F(ScreenTest, WhiteFlashStartedDuringAFlashRestartsAtLevelZero)
{
    auto whitened = [](int level) { return (1 * level + 63 * (255 - level)) >> 8; };
    startWhiteFlash();
    for (int level : {0, 32, 64}) {
        fadeTick();
        ASSERT_EQ(dacAt(1), whitened(level)) << level;
    }
    // A sync three refreshes in: the next upload is whitened level 0 again,
    // and the flash runs its full eight levels from there.
    startWhiteFlash();
    for (int level = 0; level <= 224; level += 32) {
        fadeTick();
        ASSERT_EQ(dacAt(1), whitened(level)) << level;
    }
    // One at the last level: the pending finish shows the palette first.
    startWhiteFlash();
    fadeTick();
    EXPECT_EQ(dacAt(1), 1);
    fadeTick();
    EXPECT_EQ(dacAt(1), whitened(0));
}

TEST_F(ScreenTest, FadeOutsEndBlackAndThenStop)
{
    struct Case {
        void (*start)();
        int uploads;
        int step;
    };
    for (const Case c : {Case{startFadeOut, 256, 1}, Case{startFastFadeOut, 64, 4}}) {
        c.start();
        for (int i = 0; i < c.uploads; ++i) {
            const int level = 255 - i * c.step;
            ASSERT_EQ(tick(), (63 * level) >> 8) << i;
        }
        EXPECT_EQ(dacAt(0), 0);
        EXPECT_EQ(Fade.fadingOut, 1u);
        EXPECT_EQ(tick(), 63);  // nothing uploaded on the last tick
        EXPECT_EQ(Fade.fadingOut, 0u);
        EXPECT_EQ(tick(), 63);  // idle
    }
    EXPECT_EQ(Fade.level, 255 - 64 * 4);
    startFadeOut();
    for (int i = 0; i < 257; ++i) fadeTick();
    EXPECT_EQ(Fade.level, -1);
    EXPECT_EQ(Fade.fadingOut, 0u);
}

TEST_F(ScreenTest, PendingFinishComesBeforeANewFadeIn)
{
    startFadeIn();
    for (int i = 0; i < 255; ++i) fadeTick();
    ASSERT_EQ(Fade.finishPending, 1u);
    startFadeIn();
    fadeTick();
    EXPECT_EQ(dacAt(0), 63);  // the pending finish: unscaled
    fadeTick();
    EXPECT_EQ(dacAt(0), 0);  // then the new fade from level 0
    fadeTick();
    EXPECT_EQ(Fade.level, 2);
}

TEST_F(ScreenTest, FadeInStartedDuringFadeOutTakesOver)
{
    startFadeOut();
    for (int i = 0; i < 10; ++i) fadeTick();
    startFadeIn();
    EXPECT_EQ(Fade.fadingOut, 0u);
    fadeTick();
    EXPECT_EQ(dacAt(0), 0);
    for (int i = 0; i < 200; ++i) fadeTick();
    EXPECT_EQ(dacAt(0), (63 * 200) >> 8);
}

TEST_F(ScreenTest, PresentCopiesTheBackBuffer)
{
    std::vector<uint8_t> back(64000);
    for (int i = 0; i < 64000; ++i) back[i] = static_cast<uint8_t>(i * 7);
    BackBuffer = back.data();
    presentFrame();
    EXPECT_EQ(std::vector<uint8_t>(platform::VideoMemory, platform::VideoMemory + 64000), back);
    BackBuffer = nullptr;
}
