/*
 * Builds the lookup maps once with precalcTables and then only reads them, so the tests share one
 * set and can run in any order. Single pixels are pinned first, mainly the centre, the axes and a
 * corner; then come sizes, maxima and the left-right symmetry. The maps hold 320 by 200 entries in
 * row order, centred on row 100, column 160.
 */
#include "core/precalc.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class PrecalcTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { core::precalcTables(); }
    // The centre, row 100 and column 160, is entry 32160.
    static size_t at(int row, int column) { return static_cast<size_t>(row) * 320 + column; }
};

TEST_F(PrecalcTest, MapValuesAtKnownPixels)
{
    struct Case {
        int row, column;
        int radius, shade, depth, angle, angle4;  // -1: not checked
    };
    // Angles count 65536 to the full turn, from 0 straight down: 16384 is right, 32768 up and
    // 49152 left.
    const Case cases[] = {
        {100, 160, 0, 0, 0, 0, 0},       {100, 161, 1, 0, 159, 16384, 0},   {100, 170, 10, 9, 169, -1, -1},
        {0, 160, 120, 63, 83, 32768, 0}, {0, 0, 208, -1, 47, 43326, 42231}, {199, 160, -1, -1, -1, 0, -1},
        {100, 0, -1, -1, -1, 49152, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const size_t i = at(c.row, c.column);
        if (c.radius >= 0) {
            EXPECT_EQ(core::RadiusMap[i], c.radius);
        }
        if (c.shade >= 0) {
            EXPECT_EQ(core::ShadeLevelMap[i], c.shade);
        }
        if (c.depth >= 0) {
            EXPECT_EQ(core::DepthMap[i], c.depth);
        }
        if (c.angle >= 0) {
            EXPECT_EQ(core::AngleMap[i], c.angle);
        }
        if (c.angle4 >= 0) {
            EXPECT_EQ(core::AngleMap4[i], c.angle4);
        }
    }
}

TEST_F(PrecalcTest, MapsCoverTheScreenWithinTheirRanges)
{
    // A wrong size stops the test here, since the loops below index the maps directly.
    ASSERT_EQ(core::RadiusMap.size(), 64000u);
    ASSERT_EQ(core::ShadeLevelMap.size(), 64000u);
    ASSERT_EQ(core::DepthMap.size(), 64000u);
    ASSERT_EQ(core::AngleMap.size(), 64000u);
    ASSERT_EQ(core::AngleMap4.size(), 64000u);
    EXPECT_EQ(*std::max_element(core::RadiusMap.begin(), core::RadiusMap.end()), 208);
    EXPECT_EQ(*std::max_element(core::ShadeLevelMap.begin(), core::ShadeLevelMap.end()), 63);
    // The shade level only grows with the distance.
    for (int column = 161; column < 320; ++column)
        EXPECT_GE(core::ShadeLevelMap[at(100, column)], core::ShadeLevelMap[at(100, column - 1)]);
    // Left and right of the centre mirror each other's angle (a full turn apart).
    for (int column = 1; column < 160; ++column) {
        // A pair such as 16384 on the right and 49152 on the left adds up to 65536. Column 0 has
        // no partner on the right and is left out.
        const int right = core::AngleMap[at(37, 160 + column)];
        const int left = core::AngleMap[at(37, 160 - column)];
        EXPECT_EQ((right + left) % 65536, 0) << column;
    }
}

}  // namespace
