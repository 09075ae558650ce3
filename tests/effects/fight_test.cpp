/*
 * Plays the fight effect one pass at a time: the tests write core's tick counters, call fightFrame
 * through frame(), then look for colour 7 in the frame or read fightState(). tickCountC times K's
 * hop, tickCountB its dodge, and tickCountA both T's walk and K's exit. A pass also writes these
 * counters, wrapping C, using up A and zeroing B when a dodge ends, so a test sets the one it
 * needs again before the next pass.
 */
#include "effects/fight.h"

#include <gtest/gtest.h>

#include "support/effect_frame.h"
#include "support/temp_archive.h"

using testing_support::solidPicture;
using testing_support::TempArchive;

namespace {

constexpr uint8_t ColourK = 7;

// Fighter K 10 x 10; no T and no background, so only K reaches the frame.
class FightTest : public testing_support::EffectFrameTest {
protected:
    void SetUp() override
    {
        EffectFrameTest::SetUp();
        // State left by an earlier test goes first, and the archive must be open before fightLoad
        // reads K's picture.
        effects::fightReset();
        archive = std::make_unique<TempArchive>(
            std::vector<data::ArchiveMember>{solidPicture("graffa\\kelda.scx", 10, 10, ColourK)});
        ASSERT_TRUE(archive->opened());
        effects::fightLoad();
        effects::fightStart();
    }
    void TearDown() override
    {
        effects::fightReset();
        archive.reset();
        EffectFrameTest::TearDown();
    }
    // One pass: the frame is cleared first so that only this pass shows.
    void frame()
    {
        std::fill(back.begin(), back.end(), 0xEE);
        effects::fightFrame();
    }
    int kX()
    {
        for (int y = 0; y < 200; ++y)
            if (int x = leftmost(y, ColourK); x >= 0) return x;
        return -1;
    }
    int kY()
    {
        for (int y = 0; y < 200; ++y)
            if (leftmost(y, ColourK) >= 0) return y;
        return -1;
    }
    std::unique_ptr<TempArchive> archive;
};

TEST_F(FightTest, HopTableGivesTheHopHeights)
{
    EXPECT_EQ(effects::HopTable[0], 50);
    EXPECT_EQ(effects::HopTable[64], 0);
    EXPECT_EQ(effects::HopTable[127], 48);  // v = 63: 50 * 3969 / 4096 = 48.4
    const int heights[32] = {110, 103, 98, 93, 88, 83, 79, 75, 72, 69, 67, 64, 63, 61, 60, 60,
                             60,  60,  60, 61, 63, 64, 67, 69, 72, 75, 79, 83, 88, 93, 98, 103};
    // A tick moves four table entries on, so a hop lasts 32 ticks. At t = 1 the entry is 4, v =
    // -60, and 50 * 3600 / 4096 = 43.9 is cut to 43, which puts K at 60 + 43 = 103.
    for (int t = 0; t < 32; ++t) {
        EXPECT_EQ(60 + effects::HopTable[4 * t], heights[t]) << t;
        core::tickCountC = static_cast<uint32_t>(t);
        frame();
        EXPECT_EQ(kY(), heights[t]) << t;
        EXPECT_EQ(kX(), 110);
    }
    core::tickCountC = 32;  // wraps before it is read
    frame();
    EXPECT_EQ(core::tickCountC, 0u);
    EXPECT_EQ(kY(), 110);
}

TEST_F(FightTest, DodgeStepsLeftAndBackAndEndsAfterTwentyFour)
{
    effects::fightOnSync();
    EXPECT_EQ(effects::fightState().dodge, 1u);
    // K moves 4 pixels a tick, left up to b = 12 and then back: 110 - 4 * 12 = 62, and 62 + 4 * 8
    // = 94 at b = 20.
    const struct {
        uint32_t b;
        int x;
    } steps[] = {{0, 110}, {5, 90}, {12, 62}, {20, 94}, {24, 110}};
    for (auto s : steps) {
        core::tickCountB = s.b;
        frame();
        EXPECT_EQ(kX(), s.x) << s.b;
        EXPECT_EQ(effects::fightState().dodge, 1u) << s.b;
    }
    core::tickCountB = 25;  // still drawn as a dodge, then it ends
    frame();
    EXPECT_EQ(kX(), 114);
    EXPECT_EQ(effects::fightState().dodge, 0u);
    EXPECT_EQ(core::tickCountB, 0u);

    effects::fightOnSync();  // a new signal mid-dodge restarts at b = 0
    core::tickCountB = 8;
    effects::fightOnSync();
    EXPECT_EQ(core::tickCountB, 0u);
}

TEST_F(FightTest, GrowingEndsDodgesAndSyncsDoNothing)
{
    effects::fightOnSync();
    effects::fightGrow();
    EXPECT_EQ(core::tickCountB, 0u);
    // A dodge at b = 7 would put K at 110 - 28 = 82, so the 110 below shows that none is running.
    core::tickCountB = 7;
    effects::fightOnSync();
    EXPECT_EQ(core::tickCountB, 7u);
    frame();
    EXPECT_EQ(effects::fightState().dodge, 0u);
    EXPECT_EQ(kX(), 110);
}

// Steps of 0.5 and 2 are exact in a float, so the positions are compared without a tolerance.
TEST_F(FightTest, TStopsAtFortyThenSixtyAndKLeaves)
{
    core::tickCountA = 200;  // no advance yet: nothing moves, the ticks are used up
    frame();
    EXPECT_EQ(effects::fightState().centreX, -24.0f);
    EXPECT_EQ(core::tickCountA, 0u);

    effects::fightAdvance();
    core::tickCountA = 127;  // 128 half steps reach 40 from -24
    frame();
    EXPECT_EQ(effects::fightState().centreX, 39.5f);
    core::tickCountA = 50;
    frame();
    EXPECT_EQ(effects::fightState().centreX, 40.0f);

    effects::fightFinish();
    // After fightFinish a tick is worth 2 pixels, so 40 + 9 * 2 = 58. The three spare ticks of the
    // next pass move K by the same 2 each, hence the offset of 6.
    core::tickCountA = 9;
    frame();
    EXPECT_EQ(effects::fightState().centreX, 58.0f);
    EXPECT_EQ(effects::fightState().exit, 0u);
    core::tickCountA = 4;  // one step to 60, then three that find it there
    frame();
    EXPECT_EQ(effects::fightState().centreX, 60.0f);
    EXPECT_EQ(effects::fightState().exit, 1u);
    EXPECT_EQ(effects::fightState().exitOffset, 6);

    frame();
    EXPECT_EQ(kX(), 116);
    core::tickCountA = 100;
    frame();  // drawn at 316 - 4 before the move, gone after
    EXPECT_EQ(effects::fightState().exitOffset, 206);
    frame();
    EXPECT_EQ(kX(), -1);
}

TEST_F(FightTest, ReleasedFighterIsNotDrawnInTheNextPass)
{
    frame();
    ASSERT_EQ(kX(), 110);
    effects::fightStop();
    frame();
    EXPECT_EQ(count(ColourK), 0);
}

}  // namespace
