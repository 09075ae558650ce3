/*
 * Compares the shift tables built by the effects with the same formulas worked out by one std::sin
 * call per term. directWarp and directSwirl are the reference and ticks() supplies the times; the
 * entries are integers and must match exactly. The second test takes the parts alone: SineSteps
 * may be off by 1e-12, and truncateSurely must decline a value so near a whole number that a small
 * error could change the result.
 */
#include "effects/sine_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/cool.h"
#include "effects/textured.h"
#include "gfx/mapfill.h"

namespace {

// The tables as the effects define them, one sine at a time.
void directWarp(uint32_t t, uint32_t a, std::vector<int32_t>& columns, std::vector<uint8_t>& rows)
{
    const double td = t, ad = a;
    const double amplitude = 0.5 * (std::sin(0.05 * ad) + 1.0) * 40.0;
    for (int i = 0; i < 256; ++i) {
        const double phase = i * 0.008333333333333333;
        columns[i] = static_cast<int32_t>(16384.0 * (0.5 * std::sin(0.02 * td + phase) +
                                                     std::sin(td * 0.014285714285714285 + phase) +
                                                     0.3 * std::sin(td * 0.016666666666666666 + phase) + 1.0));
        // The int32_t cast comes first because a negative double has no defined conversion to
        // uint8_t; -3 then wraps to 253.
        rows[i] = static_cast<uint8_t>(
            static_cast<int32_t>(amplitude * std::sin(4.0 * 0.02454369260617026 * i - 0.04 * td)));
    }
}

void directSwirl(uint32_t t, std::vector<int32_t>& columns)
{
    const double td = t, turn = static_cast<double>(8u * t);
    for (int i = 0; i < 256; ++i) {
        const double ring = i / 120.0;
        const double swirl = 1.0 + 0.5 * std::sin(0.02 * td + ring) + std::sin(td / 70.0 + ring) +
                             0.3 * std::sin(ring + td / 60.0);
        // The turn is added before the cut toward zero, which matters when the swirl is negative:
        // 80 - 0.5 gives 79, while cutting the parts separately would give 80.
        columns[i] = static_cast<int32_t>(turn + 16384.0 * swirl);
    }
}

std::vector<uint32_t> ticks()
{
    std::vector<uint32_t> list;
    for (uint32_t t = 0; t < 3000; ++t) list.push_back(t);
    for (uint32_t t = 40000; t < 200000; t += 997) list.push_back(t);
    // Covers both sides of the limit. The subtraction is unsigned, so this needs QuickTicks to be
    // at least 40.
    for (uint32_t t = effects::QuickTicks - 40; t < effects::QuickTicks + 40; ++t) list.push_back(t);
    return list;
}

TEST(SineStepsTest, TablesEqualTheDirectFormulaEntryForEntry)
{
    std::vector<int32_t> columns(256);
    std::vector<uint8_t> rows(256);
    for (uint32_t t : ticks()) {
        const uint32_t a = t * 3 + 1;
        effects::buildWarpTables(t, a);
        directWarp(t, a, columns, rows);
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(gfx::ColumnShiftTable[i], columns[i]) << "warp t=" << t << " i=" << i;
            ASSERT_EQ(gfx::RowShiftTable[i], rows[i]) << "warp t=" << t << " i=" << i;
        }
        // This overwrites ColumnShiftTable, so the warp columns have to be compared before it.
        effects::texturedShiftTable(t);
        directSwirl(t, columns);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(gfx::ColumnShiftTable[i], columns[i]) << "swirl t=" << t << " i=" << i;
    }
}

TEST(SineStepsTest, QuickSinesAndSureTruncations)
{
    for (double base : {0.0, 1.25, -3.5, 4000.02}) {
        const effects::SineSteps steps(base, effects::ringPhases());
        for (int i = 0; i < 256; ++i) EXPECT_NEAR(steps[i], std::sin(base + i / 120.0), 1e-12) << base << " " << i;
    }
    // Truncation toward zero, and no answer where the margin reaches a whole
    // number; zero itself is no such place, everything in (-1, 1) truncates to 0.
    struct Case {
        double quick;
        bool sure;
        double whole;
    };
    const double near = effects::TruncationMargin / 2;
    for (const Case& c : {Case{2.5, true, 2.0}, Case{-2.5, true, -2.0}, Case{0.5, true, 0.0}, Case{-0.5, true, 0.0},
                          Case{3.0 - near, false, 0}, Case{3.0 + near, false, 0}, Case{-near, true, 0.0},
                          Case{-7.0 - near, false, 0}}) {
        // The 99 is no expected result, so a call that returns true without storing its answer
        // fails the check.
        double whole = 99.0;
        EXPECT_EQ(effects::truncateSurely(c.quick, whole), c.sure) << c.quick;
        if (c.sure) {
            EXPECT_EQ(whole, c.whole) << c.quick;
        }
    }
}

}  // namespace
