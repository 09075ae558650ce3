#include "effects/mushroom.h"

#include "screen_fixture.h"
#include "support/temp_archive.h"

namespace {

using testing_support::pictureMember;
using testing_support::TempArchive;

// Landscape pixels are 1..251 (never the silhouette's 255 or the reflection's 0).
uint8_t land(int x, int y) { return static_cast<uint8_t>((x + 3 * y) % 251 + 1); }
bool maskSet(int x, int k) { return (x + 2 * k) % 5 == 0; }

class MushroomTest : public testing_support::ScreenEffectTest {
protected:
    // Runs one pass at the given clock and returns the frame drawn.
    std::vector<uint8_t> frameAt(uint32_t ticks)
    {
        core::tickCountC = ticks;
        effects::mushroomFrame();
        return back;
    }
    // The frame expected at rise t for a mask of the given size.
    static std::vector<uint8_t> expected(int t, int maskWidth = 320, int maskHeight = 100)
    {
        std::vector<uint8_t> f(64000);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) f[y * 320 + x] = land(x, y);
        for (int k = 0; k < t && k < maskHeight; ++k)
            for (int x = 0; x < maskWidth && x < 320; ++x)
                if (maskSet(x, k)) {
                    f[(100 - t + k) * 320 + x] = 255;
                    f[(100 + t - k) * 320 + x] = 0;
                }
        return f;
    }
    static data::ArchiveMember landscapeMember() { return pictureMember("graffa\\river.scx", 320, 200, land); }
    static data::ArchiveMember maskMember(int w, int h)
    {
        return pictureMember("graffa\\thmshrm.scx", w, h, [](int x, int k) { return maskSet(x, k) ? 7 : 0; });
    }
};

TEST_F(MushroomTest, StartShowsTheLandscapeBehindABlackDac)
{
    TempArchive archive({landscapeMember(), maskMember(320, 100)});
    gfx::setDacRange(std::vector<uint8_t>(768, 33).data(), 0, 256);
    gfx::Fade.fadingIn = 1;
    core::tickCountA = 77;
    core::tickCountC = 77;
    effects::mushroomStart();
    EXPECT_EQ(dac(), std::vector<uint8_t>(768, 0));
    EXPECT_EQ(gfx::Fade.fadingIn, 0u);
    EXPECT_EQ(currentPalette()[5 * 3 + 1], 2);  // the landscape's palette, ready for the fade-in
    EXPECT_EQ(back, expected(0));
    EXPECT_EQ(core::tickCountA, 0u);
    EXPECT_EQ(core::tickCountC, 0u);
    EXPECT_EQ(core::frameHandler, &effects::mushroomFrame);
}

TEST_F(MushroomTest, RisesOneRowEveryFourRefreshesMirroredAboutRow100)
{
    TempArchive archive({landscapeMember(), maskMember(320, 100)});
    effects::mushroomStart();
    EXPECT_EQ(frameAt(3), expected(0));
    EXPECT_EQ(screen(), expected(0));  // the frame drawn by the start, presented

    const auto one = frameAt(4);
    EXPECT_EQ(one, expected(1));
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(one[99 * 320 + x], maskSet(x, 0) ? 255 : land(x, 99));
        EXPECT_EQ(one[101 * 320 + x], maskSet(x, 0) ? 0 : land(x, 101));
        EXPECT_EQ(one[98 * 320 + x], land(x, 98));
    }

    const auto top = frameAt(399);
    EXPECT_EQ(top, expected(99));
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(top[0 * 320 + x], land(x, 0));
        EXPECT_EQ(top[100 * 320 + x], land(x, 100));                      // the horizon is never written
        EXPECT_EQ(top[1 * 320 + x], maskSet(x, 0) ? 255 : land(x, 1));    // mask row 0 at the top
        EXPECT_EQ(top[199 * 320 + x], maskSet(x, 0) ? 0 : land(x, 199));  // and at the bottom
    }
}

TEST_F(MushroomTest, FreezesOnceFullyRisen)
{
    TempArchive archive({landscapeMember(), maskMember(320, 100)});
    effects::mushroomStart();
    frameAt(396);
    frameAt(399);
    const auto shown = screen();
    const auto drawn = back;
    for (uint32_t ticks : {400u, 401u, 1000u}) {
        frameAt(ticks);
        EXPECT_EQ(screen(), shown);
        EXPECT_EQ(back, drawn);
    }
    EXPECT_EQ(core::frameHandler, &effects::mushroomFrame);
}

TEST_F(MushroomTest, MaskRowsAre320BytesWhateverItsWidthAndStopAtItsBuffer)
{
    // Mask row k is bytes k * 320 to k * 320 + 319 of the mask's pixels: a
    // mask 640 wide gives the halves of its stored rows in turn, one 100 wide
    // three stored rows in its row 0. Nothing past the buffer is read.
    struct Case {
        int w, h, t;
    };
    for (const Case& c : {Case{640, 2, 10}, Case{100, 3, 10}, Case{320, 50, 60}}) {
        const int w = c.w, h = c.h, t = c.t;
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        TempArchive archive({landscapeMember(), maskMember(w, h)});
        effects::mushroomStart();
        std::vector<uint8_t> f = expected(0);
        const size_t size = static_cast<size_t>(w) * h;
        for (int k = 0; k < t; ++k)
            for (int x = 0; x < 320; ++x) {
                const size_t i = static_cast<size_t>(k) * 320 + x;
                if (i < size && maskSet(static_cast<int>(i % w), static_cast<int>(i / w))) {
                    f[(100 - t + k) * 320 + x] = 255;
                    f[(100 + t - k) * 320 + x] = 0;
                }
            }
        EXPECT_EQ(frameAt(4 * t), f);
        effects::mushroomStop();
    }
}

TEST_F(MushroomTest, StopClearsTheScreenAndMissingPicturesDrawNothing)
{
    TempArchive archive({landscapeMember(), maskMember(320, 100)});
    effects::mushroomStart();
    frameAt(40);
    frameAt(44);
    effects::mushroomStop();
    EXPECT_EQ(screen(), std::vector<uint8_t>(64000, 0));
    EXPECT_EQ(core::frameHandler, nullptr);

    // Without its pictures the effect runs and draws nothing but the frame it was given.
    TempArchive empty({{"other", {1, 2, 3}}});
    back.assign(64000, 9);
    effects::mushroomStart();
    frameAt(200);
    frameAt(204);
    EXPECT_EQ(back, std::vector<uint8_t>(64000, 9));
    effects::mushroomStop();
}

}  // namespace
