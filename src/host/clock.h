// The refresh clock. Lockstep: the next retrace happens as soon as the show
// waits. Real time: each retrace waits for its deadline at 70.086 Hz, counted
// as a whole number of refreshes from the start, never from floating seconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace host {

class RefreshClock {
public:
    enum class Mode { Lockstep, RealTime };
    explicit RefreshClock(Mode mode) : mode_(mode) {}

    Mode mode() const { return mode_; }
    // Waits (in real time) until refresh number `refresh` is due.
    void waitFor(uint32_t refresh);
    // Moves the clock's origin by the given amount, e.g. to follow an audio
    // device that plays ahead of or behind the picture.
    void nudge(std::chrono::nanoseconds delta) { origin_ += delta; }
    // When refresh `refresh` is due.
    std::chrono::steady_clock::time_point deadline(uint32_t refresh) const;
    // Nanoseconds from refresh 0 to refresh n, exact to the nanosecond.
    static int64_t refreshToNanoseconds(uint64_t n);

private:
    Mode mode_;
    bool started_ = false;
    std::chrono::steady_clock::time_point origin_{};
};

}  // namespace host
