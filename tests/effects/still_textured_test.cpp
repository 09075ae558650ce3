/*
 * Checks three full-screen effects by what they leave on the screen, in the DAC and in the current
 * palette. Each test builds an archive, loads the effect from it, starts it, calls its frame
 * function directly and compares whole screens. Time does not run by itself: tests set tickCountC,
 * and they do so after texturedStart, which sets it to zero. The textured tests first fill the
 * radius and angle tables, because their expected pixels are computed from them.
 */
#include <cmath>

#include "core/precalc.h"
#include "screen_fixture.h"
#include "effects/advice.h"
#include "effects/still.h"
#include "effects/textured.h"
#include "gfx/mapfill.h"
#include "support/temp_archive.h"

namespace {

using testing_support::pictureMember;
using testing_support::TempArchive;

using StillTest = testing_support::ScreenEffectTest;
using TexturedTest = testing_support::ScreenEffectTest;
using AdviceTest = testing_support::ScreenEffectTest;

// The value depends on both coordinates, so swapped axes show up: pic(3, 7) is 38 but pic(7, 3) is
// 22.
uint8_t pic(int x, int y) { return static_cast<uint8_t>((x + 5 * y) % 256); }

TEST_F(AdviceTest, PictureIsOnTheScreenBehindABlackDac)
{
    TempArchive archive({pictureMember("graffa\\advice.scx", 320, 200, pic)});
    effects::adviceLoad();
    // A DAC full of 40 means that the zeros checked next were written by adviceShow.
    gfx::setDacRange(std::vector<uint8_t>(768, 40).data(), 0, 256);
    effects::adviceShow();
    EXPECT_EQ(dac(), std::vector<uint8_t>(768, 0));
    EXPECT_EQ(screen()[7 * 320 + 3], pic(3, 7));
    // The picture's palette is already the current one while the DAC is still black.
    EXPECT_EQ(currentPalette()[9 * 3 + 2], 2);
    effects::adviceRelease();

    // Without the picture neither its pixels nor its palette are used.
    TempArchive none({{"other", {1}}});
    effects::adviceLoad();
    std::fill(platform::VideoMemory, platform::VideoMemory + 64000, 3);
    // Clears what the first half left, so a zero palette at the end means that none was taken from
    // the missing picture.
    gfx::screenReset();
    effects::adviceShow();
    EXPECT_EQ(screen(), std::vector<uint8_t>(64000, 3));
    EXPECT_EQ(currentPalette(), std::vector<uint8_t>(768, 0));
}

TEST_F(StillTest, ShownAtOnceAndLeftAlone)
{
    TempArchive archive({pictureMember("graffa\\kivo.scx", 320, 200, pic)});
    effects::stillLoad();
    std::fill(platform::VideoMemory, platform::VideoMemory + 64000, 9);
    effects::stillStart();
    std::vector<uint8_t> expected(64000);
    for (int i = 0; i < 64000; ++i) expected[i] = pic(i % 320, i / 320);
    EXPECT_EQ(screen(), expected);
    EXPECT_EQ(dac()[9 * 3 + 2], 2);
    // Unlike the advice picture, this one has its colours in the DAC from the start.
    EXPECT_EQ(currentPalette(), dac());
    EXPECT_EQ(core::frameHandler, &effects::stillFrame);

    back.assign(64000, 77);  // the frame handler never presents the BackBuffer
    for (int i = 0; i < 10; ++i) effects::stillFrame();
    EXPECT_EQ(screen(), expected);
    effects::stillStop();
}

TEST_F(TexturedTest, ShiftTableAtTimeZero)
{
    // At time zero the three sines coincide, so their amplitudes 0.5, 1 and 0.3 add up to 1.8.
    // Entry 60 is 16384 * (1 + 1.8 * sin 0.5), about 30523. The tolerance of 1 allows for the cut
    // to an integer.
    effects::texturedShiftTable(0);
    EXPECT_EQ(gfx::ColumnShiftTable[0], 16384);
    for (int i = 0; i < 256; ++i) {
        const double expected = 16384.0 * (1.0 + 1.8 * std::sin(i / 120.0));
        EXPECT_NEAR(gfx::ColumnShiftTable[i], expected, 1.0) << i;
    }
    // At t = 1 the whole picture has turned by 8 (a column every 32 refreshes)
    // and the three sines have moved on by their own rates.
    effects::texturedShiftTable(1);
    const double t = 1.0;
    const double swirl = 1.0 + 0.5 * std::sin(0.02 * t) + std::sin(t / 70.0) + 0.3 * std::sin(t / 60.0);
    // The cast drops the fraction: the sum is about 16871.79, so the entry must be 16871.
    EXPECT_EQ(gfx::ColumnShiftTable[0], static_cast<int32_t>(8.0 + 16384.0 * swirl));
}

TEST_F(TexturedTest, RingsShowTheirOwnTextureRowAndSyncFlashesWhite)
{
    core::precalcTables();
    // Every texel of row r holds r, so the screen shows each pixel's ring.
    TempArchive archive({pictureMember("textures\\kivo.scx", 256, 256, [](int, int y) { return y; })});
    effects::texturedLoad();
    // Any value but zero will do, to show that the start resets the clock.
    core::tickCountC = 500;
    effects::texturedStart();
    EXPECT_EQ(core::tickCountC, 0u);
    EXPECT_EQ(core::syncHook, &gfx::startWhiteFlash);
    EXPECT_EQ(core::frameHandler, &effects::texturedFrame);
    EXPECT_EQ(dac()[200 * 3 + 1], 100 & 63);
    EXPECT_EQ(currentPalette(), dac());

    // Time may turn the texture within a ring but must not change its row, so the screen equals
    // RadiusMap at all three times.
    for (uint32_t t : {0u, 123u, 5000u}) {
        core::tickCountC = t;
        effects::texturedFrame();
        EXPECT_EQ(screen(), core::RadiusMap) << t;
    }

    effects::texturedStop();
    EXPECT_EQ(screen(), std::vector<uint8_t>(64000, 0));
    EXPECT_EQ(back, std::vector<uint8_t>(64000, 0));
    EXPECT_EQ(core::syncHook, nullptr);
    EXPECT_EQ(core::frameHandler, nullptr);
}

TEST_F(TexturedTest, ColumnsFollowTheAngleTurnedByTheTable)
{
    core::precalcTables();
    // Texel (r, c) holds c: the screen shows the texture column of each pixel.
    TempArchive archive({pictureMember("textures\\kivo.scx", 256, 256, [](int x, int) { return x; })});
    effects::texturedLoad();
    effects::texturedStart();
    // Set after the start, which would put it back to zero.
    core::tickCountC = 77;
    effects::texturedFrame();
    const auto shown = screen();
    // 997 shares no factor with the width of 320, so the 65 samples spread over many different
    // columns.
    for (int p = 0; p < 64000; p += 997) {
        // The table is read after the frame, so it is the one that frame was drawn with. Entries
        // can be negative; as unsigned they wrap, and the mask below still gives the right column.
        const uint32_t sum = static_cast<uint32_t>(gfx::ColumnShiftTable[core::RadiusMap[p]]) + core::AngleMap[p];
        // The low 8 bits are a fraction of a column. An entry of 16384 with angle 0 gives column
        // 64.
        EXPECT_EQ(shown[p], (sum >> 8) & 0xFF) << p;
    }
    effects::texturedStop();
}

TEST_F(TexturedTest, TextureOfTheWrongSizeOrMissingIsNotDrawn)
{
    core::precalcTables();
    // Size 0 stands for no texture at all, and 128 for one that is present but not 256 x 256.
    for (int size : {0, 128}) {
        std::vector<data::ArchiveMember> members = {{"other", {1}}};
        if (size) members.push_back(pictureMember("textures\\kivo.scx", size, size, [](int, int) { return 5; }));
        TempArchive archive(members);
        effects::texturedLoad();
        effects::texturedStart();
        // Filled after the start, so the check sees just what the frame function does.
        std::fill(platform::VideoMemory, platform::VideoMemory + 64000, 3);
        effects::texturedFrame();
        EXPECT_EQ(screen(), std::vector<uint8_t>(64000, 3)) << size;
        effects::texturedStop();
    }
}

}  // namespace
