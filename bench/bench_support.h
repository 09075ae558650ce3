// What every kernel benchmark reports besides its own time: the same work as a
// multiple of one 64000-byte memcpy, measured in the same run (vs_memcpy).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench_support {

using Clock = std::chrono::steady_clock;

// Nanoseconds for one 64000-byte memcpy, the best of a few batches.
inline double memcpyNanos()
{
    static const double nanos = [] {
        std::vector<uint8_t> from(64000, 1), to(64000);
        double best = 1e30;
        for (int batch = 0; batch < 20; ++batch) {
            const auto start = Clock::now();
            for (int i = 0; i < 200; ++i) {
                from[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
                std::memcpy(to.data(), from.data(), 64000);
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
            }
            const double n = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / 200;
            if (n < best) best = n;
        }
        return best;
    }();
    return nanos;
}

// Runs body once per iteration and reports its time against the memcpy.
template <typename Body>
void timed(benchmark::State& state, Body body)
{
    const auto start = Clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        body();
        ++n;
    }
    const double each = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(n);
    state.counters["ns_per_frame"] = each;
    state.counters["vs_memcpy"] = each / memcpyNanos();
}

}  // namespace bench_support
