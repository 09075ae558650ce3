#include "effects/rave.h"

#include "screen_fixture.h"
#include "support/temp_archive.h"

namespace {

using testing_support::pictureMember;
using testing_support::TempArchive;

// Pixel (x, y) of the picture: column and row both show in the value.
uint8_t pic(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13) % 253 + 1); }

class RaveTest : public testing_support::ScreenEffectTest {
protected:
    void SetUp() override
    {
        ScreenEffectTest::SetUp();
        effects::raveReset();
    }
    void TearDown() override
    {
        effects::raveReset();
        ScreenEffectTest::TearDown();
    }
    static data::ArchiveMember raveMember() { return pictureMember("graffa\\raveon.scx", 320, 200, pic); }
    // One pass with the clocks at the given ages.
    void pass(uint32_t pulseAge, uint32_t glitchAge)
    {
        core::tickCountB = pulseAge;
        core::tickCountC = glitchAge;
        effects::raveFrame();
    }
    // The frame expected 1:1 when the picture has been mirrored and/or flipped.
    static std::vector<uint8_t> turned(bool mirrored, bool flipped)
    {
        std::vector<uint8_t> f(64000);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) f[y * 320 + x] = pic(mirrored ? 319 - x : x, flipped ? 199 - y : y);
        return f;
    }
    // A break from start to the frame that ends it (glitch age 31).
    void breakUp()
    {
        effects::raveGlitch();
        for (uint32_t age = 0; age <= 31; ++age) pass(5, age);
    }
};

TEST_F(RaveTest, RandomNumbersFollowTheClassicGeneratorFromStateOne)
{
    const uint32_t first[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};
    for (uint32_t n : first) EXPECT_EQ(effects::raveRandom(), n);
}

TEST_F(RaveTest, PulseZoomsToFourThirdsAndRelaxesInSixteenRefreshes)
{
    TempArchive archive({raveMember()});
    effects::raveLoad();
    back.assign(64000, 9);
    effects::raveStart();
    EXPECT_EQ(back, std::vector<uint8_t>(64000, 0));
    EXPECT_EQ(core::tickCountB, 0u);
    EXPECT_EQ(dac()[5 * 3 + 1], 2);
    EXPECT_EQ(currentPalette(), dac());

    pass(0, 0);
    EXPECT_EQ(screen(), std::vector<uint8_t>(64000, 0));  // the cleared frame goes up first
    EXPECT_EQ(back[0], pic(40, 25));
    EXPECT_EQ(back[319], pic(279, 25));
    EXPECT_EQ(back[199 * 320], pic(40, 174));
    EXPECT_EQ(back[100 * 320 + 160], pic(160, 100));

    // Age 8: factor 0xE000 (0.875): column 0 reads 160 + floor(-140 + 0.5) = 20, row 0
    // reads 100 + floor(-87.5 + 0.5) = 13.
    pass(8, 0);
    EXPECT_EQ(back[0], pic(20, 13));
    pass(15, 0);
    EXPECT_NE(back, turned(false, false));
    pass(16, 0);
    EXPECT_EQ(back, turned(false, false));
    pass(200, 0);
    EXPECT_EQ(back, turned(false, false));
}

TEST_F(RaveTest, BreakScattersRowsOverThePreviousFrame)
{
    TempArchive archive({raveMember()});
    effects::raveLoad();
    effects::raveStart();
    pass(20, 0);
    back.assign(64000, 0xEE);  // what the last frame left
    effects::raveGlitch();
    EXPECT_EQ(core::tickCountC, 0u);

    // The same generator, drawn once per picture row.
    uint32_t state = 1;
    std::vector<uint8_t> expected(64000, 0xEE);
    for (int r = 0; r < 200; ++r) {
        state = state * 1103515245u + 12345u;
        const int row = static_cast<int>(((state >> 16) & 0x7FFF) % 200);
        for (int x = 0; x < 320; ++x) expected[row * 320 + x] = pic(x, r);
    }
    effects::ravePulse();  // no visible effect while the picture is broken
    pass(0, 1);
    EXPECT_EQ(back, expected);
    EXPECT_GT(std::count(back.begin(), back.end(), 0xEE), 0);  // some rows were hit by no picture row
}

TEST_F(RaveTest, MirroredAfterTheFirstBreakAndFlippedAfterTheSecond)
{
    TempArchive archive({raveMember()});
    effects::raveLoad();
    effects::raveStart();
    pass(20, 0);

    breakUp();
    pass(20, 40);
    EXPECT_EQ(back, turned(true, false));

    breakUp();
    pass(20, 40);
    EXPECT_EQ(back, turned(true, true));
    pass(0, 40);
    EXPECT_EQ(back[0], pic(319 - 40, 199 - 25));

    effects::raveStop();
    EXPECT_EQ(core::frameHandler, nullptr);
}

TEST_F(RaveTest, MissingPictureShowsTheClearedFrame)
{
    TempArchive archive({{"other", {1, 2, 3}}});
    effects::raveLoad();
    back.assign(64000, 9);
    effects::raveStart();
    pass(0, 0);
    pass(20, 0);
    breakUp();
    pass(20, 40);
    EXPECT_EQ(back, std::vector<uint8_t>(64000, 0));
    EXPECT_EQ(screen(), std::vector<uint8_t>(64000, 0));
    effects::raveStop();
}

}  // namespace
