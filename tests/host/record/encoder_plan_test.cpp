#include "host/record/encoder_plan.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t MiB = uint64_t{1} << 20;

TEST(EncoderPlan, TakesTheCoresWhereTheMemoryBoundAllowsAndNoMoreWhereItDoesNot)
{
    struct Case {
        bool lossless;
        int width, height;
        unsigned cores;
        uint64_t available;
        unsigned threads, lookahead, parallelFrames;  // what the plan must be
    };
    const Case cases[] = {
        // The .mp4 at the default size: as many threads as x264 takes on its own.
        {false, 1440, 1080, 15, 0, 23, 0, 1},
        {false, 1440, 1080, 2, 0, 3, 0, 1},
        // At 3840x2160 the 2 GB bound holds it to 16 threads, with a short look-ahead.
        {false, 3840, 2160, 64, 0, 16, 10, 1},
        {false, 3840, 2160, 4, 0, 6, 0, 1},
        // Little memory free: one thread.
        {false, 3840, 2160, 15, 512 * MiB, 1, 10, 1},
        // The lossless .mkv: frames coded at once as the bound allows.
        {true, 1440, 1080, 15, 0, 1, 0, 3},
        {true, 1440, 1080, 2, 0, 1, 0, 2},
        {true, 320, 240, 15, 0, 1, 0, 8},
        {true, 3840, 2160, 13, 0, 1, 0, 1},
        {true, 1440, 1080, 15, 600 * MiB, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.lossless ? "mkv " : "mp4 ") << c.width << "x" << c.height << " on "
                                        << c.cores << " cores, " << c.available / MiB << " MiB free");
        const host::EncoderPlan plan = host::planEncoders(c.lossless, c.width, c.height, c.cores, c.available);
        EXPECT_EQ(plan.threads, c.threads);
        EXPECT_EQ(plan.lookahead, c.lookahead);
        EXPECT_EQ(plan.parallelFrames, c.parallelFrames);
        const uint64_t bound = host::recordingMemoryBound(c.width, c.height);
        // One thread or frame is the least a recording can have, whatever the memory.
        if (plan.threads > 1 || plan.parallelFrames > 1) {
            EXPECT_LE(plan.peakBytes, bound);
            if (c.available) {
                EXPECT_LE(plan.peakBytes, c.available);
            }
        }
    }
}

TEST(EncoderPlan, TheBoundGrowsWithTheFrameFromOneToTwoGigabytes)
{
    EXPECT_EQ(host::recordingMemoryBound(320, 240), 1024 * MiB);
    EXPECT_EQ(host::recordingMemoryBound(1440, 1080), 1024 * MiB);
    EXPECT_GT(host::recordingMemoryBound(1920, 1080), 1024 * MiB);
    EXPECT_LT(host::recordingMemoryBound(1920, 1080), 2048 * MiB);
    EXPECT_EQ(host::recordingMemoryBound(3840, 2160), 2048 * MiB);
}

}  // namespace
