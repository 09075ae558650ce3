/*
 * Converts refresh numbers to nanosecond deadlines in integer arithmetic and sleeps until they
 * come. The first real-time wait sets the origin, and later deadlines count from it.
 */
#include "host/clock.h"

#include <thread>

#include "platform/pc.h"

namespace host {

int64_t RefreshClock::refreshToNanoseconds(uint64_t n)
{
    const uint64_t ticks = n * platform::RefreshRateDenominator;
    // Whole seconds are split off so that only the remainder is multiplied by 1000000000, which
    // avoids overflow. Refresh 71 gives 127516 ticks: 1 second and 1641 left, about 13 ms.
    const uint64_t seconds = ticks / platform::RefreshRateNumerator;
    const uint64_t rest = ticks % platform::RefreshRateNumerator;
    return static_cast<int64_t>(seconds * 1000000000u + rest * 1000000000u / platform::RefreshRateNumerator);
}

std::chrono::steady_clock::time_point RefreshClock::deadline(uint32_t refresh) const
{
    return origin_ + std::chrono::nanoseconds(refreshToNanoseconds(refresh));
}

void RefreshClock::waitFor(uint32_t refresh)
{
    if (mode_ == Mode::Lockstep) return;
    if (!started_) {
        started_ = true;
        // Makes the first refresh due now, whatever its number, so a late start does not wait.
        origin_ = std::chrono::steady_clock::now() - std::chrono::nanoseconds(refreshToNanoseconds(refresh));
        return;
    }
    const auto due = deadline(refresh);
    // A machine that fell far behind (suspended, debugger) starts counting anew
    // instead of racing to catch up.
    const auto now = std::chrono::steady_clock::now();
    if (now - due > std::chrono::milliseconds(500)) {
        origin_ += (now - due);
        return;
    }
    std::this_thread::sleep_until(due);
}

}  // namespace host
