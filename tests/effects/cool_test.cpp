/*
 * Checks the texture warp: the shift tables it is built on, its behaviour without a texture, and
 * the handover from the first texture to the second. The table tests call the builder directly
 * with chosen times. The last test walks through load, start, switch and stop in that order, since
 * each step relies on the state the one before it left in the shared texture pointer and the
 * palettes.
 */
#include "effects/cool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/precalc.h"
#include "gfx/mapfill.h"
#include "platform/vga.h"
#include "support/effect_frame.h"
#include "support/temp_archive.h"

using testing_support::patternPicture;
using testing_support::solidPicture;
using testing_support::TempArchive;

namespace {

class CoolTest : public testing_support::EffectFrameTest {
protected:
    void SetUp() override
    {
        // The effect keeps its textures in global state, so it is reset on both sides of each
        // test; otherwise the empty texture test could find one loaded earlier.
        EffectFrameTest::SetUp();
        effects::coolReset();
    }
    void TearDown() override
    {
        effects::coolReset();
        EffectFrameTest::TearDown();
    }
};

TEST_F(CoolTest, RowShiftsAtTimeZeroRepeatEverySixtyFour)
{
    effects::buildWarpTables(0, 0);
    for (int i = 0; i < 256; ++i) {
        // The cast cuts toward zero, as the table must. Entry 16 is a quarter wave, 20 * sin(pi /
        // 2) = 20, and entry 48 is -20, which is why entries are read as signed bytes.
        const int expected = static_cast<int>(20.0 * std::sin(i * 2.0 * M_PI / 64.0));
        EXPECT_EQ(static_cast<int8_t>(gfx::RowShiftTable[i]), expected) << i;
        EXPECT_EQ(gfx::RowShiftTable[i], gfx::RowShiftTable[i % 64]) << i;
    }
    EXPECT_EQ(static_cast<int8_t>(gfx::RowShiftTable[16]), 20);
    EXPECT_EQ(static_cast<int8_t>(gfx::RowShiftTable[48]), -20);
    // Halfway between the limits -13107 and 45875 that the next test sets.
    EXPECT_EQ(gfx::ColumnShiftTable[0], 16384);
}

TEST_F(CoolTest, TablesStayInTheirRanges)
{
    int lowest = 0, highest = 0, rowLow = 0, rowHigh = 0;
    for (uint32_t t = 0; t < 3000; t += 7) {
        effects::buildWarpTables(t, t * 3);
        for (int i = 0; i < 256; ++i) {
            lowest = std::min(lowest, gfx::ColumnShiftTable[i]);
            highest = std::max(highest, gfx::ColumnShiftTable[i]);
            rowLow = std::min<int>(rowLow, static_cast<int8_t>(gfx::RowShiftTable[i]));
            rowHigh = std::max<int>(rowHigh, static_cast<int8_t>(gfx::RowShiftTable[i]));
        }
    }
    EXPECT_GE(lowest, -13107);
    EXPECT_LE(highest, 45875);
    // Limits alone would pass for a flat table, so this check and the one on rowLow demand that
    // the sweep really swings far out.
    EXPECT_GT(highest, 40000);
    EXPECT_GE(rowLow, -40);
    EXPECT_LE(rowHigh, 40);
    EXPECT_LT(rowLow, -30);
}

TEST_F(CoolTest, EmptyTextureIsNeverRead)
{
    std::vector<uint8_t> target(64000, 0x55);
    // Odd counter values, so that a draw that gives up must also leave the counters as they were.
    core::tickCountC = 12;
    core::tickCountA = 34;
    effects::drawTextureWarp(target.data());
    EXPECT_EQ(target, std::vector<uint8_t>(64000, 0x55));
    EXPECT_EQ(core::tickCountC, 12u);
    EXPECT_EQ(core::tickCountA, 34u);
}

TEST_F(CoolTest, SwitchMakesTheSecondTextureSharedForGood)
{
    TempArchive archive(
        {patternPicture("textures\\cool.scx", 256, 256), solidPicture("textures\\cool2.scx", 256, 256, 9)});
    ASSERT_TRUE(archive.opened());
    effects::coolLoad();
    // Both pointers are compared and read after coolStop, so stopping may empty a picture but must
    // not destroy it.
    const data::Picture* first = effects::SharedTexture;
    ASSERT_EQ(first->width, 256);
    const std::vector<uint8_t> firstPalette = first->palette;

    // Not zero, so that the reset in coolStart can be seen.
    core::tickCountC = 99;
    effects::coolStart();
    EXPECT_EQ(core::tickCountC, 0u);
    EXPECT_EQ(core::frameHandler, &effects::coolFrame);
    EXPECT_EQ(core::syncHook, &gfx::startWhiteFlash);
    EXPECT_EQ(std::memcmp(gfx::CurrentPalette, firstPalette.data(), 768), 0);
    EXPECT_EQ(std::memcmp(platform::dacEntries(), firstPalette.data(), 768), 0);

    effects::coolSwitch();
    const data::Picture* second = effects::SharedTexture;
    EXPECT_NE(second, first);
    EXPECT_EQ(std::memcmp(gfx::CurrentPalette, second->palette.data(), 768), 0);
    EXPECT_EQ(std::memcmp(platform::dacEntries(), firstPalette.data(), 768), 0);  // the fade brings it up

    effects::coolStop();
    EXPECT_EQ(core::syncHook, nullptr);
    EXPECT_TRUE(first->empty());
    EXPECT_EQ(effects::SharedTexture, second);
    core::precalcTables();
    std::vector<uint8_t> target(64000, 0);
    effects::drawTextureWarp(target.data());
    // With a texture of one colour each lookup gives 9 wherever the warp points, so the whole
    // frame shows that the second texture outlived the stop.
    EXPECT_EQ(target, std::vector<uint8_t>(64000, 9));
}

}  // namespace
