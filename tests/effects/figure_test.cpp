/*
 * Runs figureFrame with chosen values of tickCountB and tickCountC and counts or locates solid
 * colours in the frame. figureOnSync starts a swing of B timed by tickCountB; the first pass that
 * sees 64 or more is the hit, which zeroes tickCountC, and that counter then times A's slide.
 * figureBeat separately steps the background. The backgrounds fill the whole frame, so pixels of
 * earlier passes do not survive and frame() needs no clearing.
 */
#include "effects/figure.h"

#include <gtest/gtest.h>

#include "support/effect_frame.h"
#include "support/temp_archive.h"

using testing_support::solidPicture;
using testing_support::TempArchive;

namespace {

constexpr uint8_t ColourA = 5;
constexpr uint8_t ColourB = 6;

// Character A 20 x 100 at the top, B 200 x 10 reaching in from the left, and
// four backgrounds of colours 1 to 4.
class FigureTest : public testing_support::EffectFrameTest {
protected:
    void SetUp() override
    {
        EffectFrameTest::SetUp();
        effects::figureReset();
        archive = std::make_unique<TempArchive>(std::vector<data::ArchiveMember>{
            solidPicture("graffa\\pokk.scx", 20, 100, ColourA),
            solidPicture("graffa\\rumakesu.scx", 200, 10, ColourB),
            solidPicture("anim\\ukko1.scx", 320, 200, 1),
            solidPicture("anim\\ukko2.scx", 320, 200, 2),
            solidPicture("anim\\ukko3.scx", 320, 200, 3),
            solidPicture("anim\\ukko4.scx", 320, 200, 4),
        });
        ASSERT_TRUE(archive->opened());
        effects::figureLoad();
        effects::figureStart();
    }
    void TearDown() override
    {
        effects::figureReset();
        archive.reset();
        EffectFrameTest::TearDown();
    }
    void frame(uint32_t b, uint32_t c)
    {
        core::tickCountB = b;
        core::tickCountC = c;
        effects::figureFrame();
    }
    std::unique_ptr<TempArchive> archive;
};

TEST_F(FigureTest, PathsHaveTheirTellingValues)
{
    // The rows fit 150 * i * i / 4096, added to 0 for the knock and to -190 for the approach, then
    // cut toward zero. At i = 32 that is 37.5, so 37, and -152.5, so -152.
    const struct {
        int i, approach, knock;
    } cases[] = {{0, -190, 0}, {32, -152, 37}, {62, -49, 140}, {63, -44, 145}};
    for (auto c : cases) {
        EXPECT_EQ(effects::ApproachPath[c.i], c.approach) << c.i;
        EXPECT_EQ(effects::KnockPath[c.i], c.knock) << c.i;
    }
    EXPECT_EQ(core::frameHandler, &effects::figureFrame);
    EXPECT_EQ(core::syncHook, &effects::figureOnSync);
}

TEST_F(FigureTest, WithoutASyncOnlyAStandsStill)
{
    for (uint32_t b : {0u, 64u, 200u}) {
        frame(b, b);
        EXPECT_EQ(leftmost(50, ColourA), 121);
        EXPECT_EQ(count(ColourA), 20 * 100);
        EXPECT_EQ(count(ColourB), 0);
    }
}

TEST_F(FigureTest, TheHitComesInTheFirstFrameThatSeesSixtyFour)
{
    effects::figureOnSync();
    EXPECT_EQ(core::tickCountB, 0u);
    frame(40, 500);  // swinging in: B at ApproachPath[40], A untouched
    // B's left edge is off the screen, so its visible width is the path value plus 200; at -190
    // just 10 columns would show.
    EXPECT_EQ(count(ColourB), (effects::ApproachPath[40] + 200) * 10);
    EXPECT_EQ(leftmost(50, ColourA), 121);

    frame(70, 500);  // the counter jumped past 64: the hit, A still drawn at home
    EXPECT_EQ(core::tickCountC, 0u);
    EXPECT_EQ(leftmost(50, ColourA), 121);
    // Past the hit the path is read backwards, so B withdraws the way it came: b = 70 reads entry
    // 57.
    EXPECT_EQ(count(ColourB), (effects::ApproachPath[127 - 70] + 200) * 10);
    EXPECT_EQ(at(121, 80), ColourB);  // B covers A

    frame(71, 10);  // A slides from tickCountC 0 on
    EXPECT_EQ(leftmost(50, ColourA), 121 + effects::KnockPath[10]);
    // At KnockPath[63] A would stand at 121 + 145 = 266 and still fit on the screen, so the count
    // of 63 removes it, not the right edge.
    frame(72, 63);
    EXPECT_EQ(count(ColourA), 0);

    effects::figureOnSync();  // a second swing, but no second hit
    frame(10, 100);
    EXPECT_EQ(count(ColourA), 0);
    EXPECT_GT(count(ColourB), 0);
    frame(70, 101);
    EXPECT_EQ(core::tickCountC, 101u);
    EXPECT_EQ(count(ColourA), 0);
    frame(128, 102);
    EXPECT_EQ(count(ColourB), 0);
}

TEST_F(FigureTest, BeatStepsWalkTheFrameSequence)
{
    const uint8_t shown[8] = {1, 2, 1, 3, 1, 4, 1, 4};
    for (int step = 0; step < 16; ++step) {
        frame(0, 0);
        // Row 199 is clear of both characters, so this pixel tells which background is up. Sixteen
        // steps run through the sequence twice and end at step 0.
        EXPECT_EQ(at(0, 199), shown[step % 8]) << step;
        effects::figureBeat();
    }
    EXPECT_EQ(effects::figureBeatStep(), 0);
}

TEST_F(FigureTest, ReleasedCharactersAreNotDrawnInTheNextPass)
{
    effects::figureOnSync();
    frame(30, 0);
    ASSERT_GT(count(ColourB), 0);
    effects::figureStop();
    EXPECT_EQ(count(0), 64000);
    EXPECT_EQ(core::syncHook, nullptr);
    frame(31, 0);
    EXPECT_EQ(count(ColourA), 0);
    EXPECT_EQ(count(ColourB), 0);
    EXPECT_EQ(at(0, 0), 1);  // the backgrounds stay
}

}  // namespace
