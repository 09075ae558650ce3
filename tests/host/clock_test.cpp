// The refresh clock: deadlines counted in whole refreshes from the start, and
// what it does after a stall. Stalls are made by moving the clock's origin, so
// nothing here sleeps or depends on how busy the machine is.
#include "host/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using host::RefreshClock;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(RefreshClock, RefreshesToNanosecondsExactly)
{
    // 125875 refreshes last 1796 s at 70.086 Hz; every other count is rounded
    // down from the exact fraction, with no error carried from one to the next.
    const std::pair<uint64_t, int64_t> cases[] = {
        {0, 0},
        {1, 14268123},
        {2, 28536246},
        {70, 998768619},
        {125875, 1796000000000},
        {125876, 1796014268123},
        {4294967295u, 61281122238887785},
    };
    for (const auto& [refreshes, nanoseconds] : cases)
        EXPECT_EQ(RefreshClock::refreshToNanoseconds(refreshes), nanoseconds) << refreshes;
}

TEST(RefreshClock, LockstepNeverWaitsNorStarts)
{
    RefreshClock clock(RefreshClock::Mode::Lockstep);
    clock.waitFor(0);
    clock.waitFor(700000);  // ten thousand seconds away in real time
    EXPECT_EQ(clock.deadline(0), Clock::time_point{});
}

TEST(RefreshClock, RealTimeCountsFromItsFirstRefresh)
{
    RefreshClock clock(RefreshClock::Mode::RealTime);
    const auto before = Clock::now();
    clock.waitFor(500);  // the first refresh waited for is due at once
    const auto after = Clock::now();
    EXPECT_GE(clock.deadline(500), before);
    EXPECT_LE(clock.deadline(500), after);
    EXPECT_EQ(clock.deadline(500 + 125875) - clock.deadline(500), std::chrono::seconds(1796));
    EXPECT_EQ(clock.deadline(501) - clock.deadline(500), 14268123ns);
}

// Behind by less than half a second, the clock catches up: the late refreshes
// run at once and the deadlines stay where they were. Behind by more (the
// machine was suspended, a debugger held it), it counts anew from now instead
// of racing through the lost time.
TEST(RefreshClock, AStallPastHalfASecondStartsTheCountAnew)
{
    RefreshClock clock(RefreshClock::Mode::RealTime);
    clock.waitFor(0);

    clock.nudge(-100ms);
    const auto due = clock.deadline(1);
    ASSERT_LT(due, Clock::now());
    clock.waitFor(1);
    EXPECT_EQ(clock.deadline(1), due) << "a short stall moved the deadlines";

    clock.nudge(-2s);
    ASSERT_LT(clock.deadline(2), Clock::now() - 1s);
    const auto before = Clock::now();
    clock.waitFor(2);
    const auto after = Clock::now();
    EXPECT_GE(clock.deadline(2), before) << "still behind after a long stall";
    EXPECT_LE(clock.deadline(2), after);
    EXPECT_EQ(clock.deadline(3) - clock.deadline(2), 14268123ns);
}

}  // namespace
