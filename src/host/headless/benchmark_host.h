// --benchmark: how fast the show ran, printed at the end on standard error.
#pragma once

#include <chrono>
#include <cstdint>

#include "host/forwarding_host.h"
#include "platform/host.h"

namespace host {

// Counts the refreshes and notes when the first one (the title's) was
// reached; everything else goes to the host it wraps.
class BenchmarkHost final : public ForwardingHost {
public:
    using Clock = std::chrono::steady_clock;
    explicit BenchmarkHost(platform::Host& inner) : ForwardingHost(inner) {}

    void retrace(const platform::ScanOut& shown) override;

    uint64_t refreshes = 0;
    Clock::time_point firstWall{};
    double firstCpu = 0;
};

// The report: refreshes, wall and CPU time, speed against real time, the time
// to the first refresh from `start` (main's first moment) and peak memory.
void printBenchmark(const BenchmarkHost& counted, BenchmarkHost::Clock::time_point start);

}  // namespace host
