/*
 * Measures a run from two sides: a wrapper host counts the refreshes passing through and stamps
 * the first one, and a report at the end sets those against the clocks and the process's peak
 * memory. The report uses the counters the wrapper has gathered, so it belongs after the show.
 */
#include "host/headless/benchmark_host.h"
#include "platform/pc.h"

#include <ctime>
#ifdef _WIN32
#include "host/windows/windows_start.h"
#else
#include <sys/resource.h>
#endif

#include <cstdio>

namespace host {
namespace {

double clockSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Covers all threads of the process, so it can exceed the wall time.
double cpuSeconds() { return clockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// The CPU time of the calling thread: the show's own, without the threads
// beside it (the music's level scan).
double threadCpuSeconds() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace

void BenchmarkHost::retrace(const platform::ScanOut& shown)
{
    // Stamped before the refresh is handed on, so the inner host's work on the first one is not
    // counted in the time to reach it.
    if (refreshes == 0) {
        firstWall = Clock::now();
        firstCpu = cpuSeconds();
    }
    ++refreshes;
    inner_.retrace(shown);
}

void printBenchmark(const BenchmarkHost& counted, BenchmarkHost::Clock::time_point start)
{
    const auto end = BenchmarkHost::Clock::now();
    const double wall = std::chrono::duration<double>(end - start).count();
    const double cpu = cpuSeconds();
    const double shown = platform::refreshSeconds(static_cast<double>(counted.refreshes));
#ifdef _WIN32
    // Bytes here, but kilobytes from Linux's getrusage below, hence the different divisors.
    const double peakMb = static_cast<double>(peakMemoryBytes()) / (1024.0 * 1024.0);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
#endif
    // With no refresh, firstWall was never set and the difference would mean nothing.
    const double firstMs = counted.refreshes
                               ? std::chrono::duration<double, std::milli>(counted.firstWall - start).count()
                               : 0.0;
    // The thread's CPU time is read for whichever thread calls this, so it must be the one that
    // ran the show. 70 s of show in 2 s of wall time prints as 35.0x.
    std::fprintf(stderr,
                 "benchmark: %llu refreshes (%.1f s of show)\n"
                 "benchmark: wall %.3f s, CPU %.3f s, %.1fx real time\n"
                 "benchmark: the show's own thread: CPU %.3f s\n"
                 "benchmark: first refresh %.1f ms after main, %.1f ms of CPU since exec\n"
                 "benchmark: peak memory %.1f MB\n",
                 static_cast<unsigned long long>(counted.refreshes), shown, wall, cpu, wall > 0 ? shown / wall : 0.0,
                 threadCpuSeconds(), firstMs, counted.firstCpu * 1000.0, peakMb);
}

}  // namespace host
