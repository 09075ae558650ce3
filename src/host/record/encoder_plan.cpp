#include "host/record/encoder_plan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__unix__)
#include <unistd.h>
#endif

namespace host {

namespace {

constexpr uint64_t MiB = uint64_t{1} << 20;

// What a recording takes, measured with /usr/bin/time -v (peak resident set)
// on Linux x86-64 with Debian's FFmpeg 5.1 and x264 (the preset superfast),
// at 1440x1080 and 3840x2160 with 2 to 16 threads, and fitted as a fixed part
// plus bytes per pixel of the frame:
// - the .mp4: 54 MiB + 71 bytes a pixel (the frames in hand, the converters,
//   the muxer), and 11 bytes a pixel for each x264 thread;
// - the lossless .mkv: 45 MiB + 4 bytes a pixel, and 172 bytes a pixel for
//   each frame coded at once (its encoder, its picture and packet, and its
//   two frames in hand).
// x264's look-ahead made no measurable difference at this preset.
constexpr uint64_t Mp4Base = 54 * MiB;
constexpr uint64_t Mp4BasePerPixel = 71;
constexpr uint64_t Mp4ThreadPerPixel = 11;
constexpr uint64_t LosslessBase = 45 * MiB;
constexpr uint64_t LosslessBasePerPixel = 4;
constexpr uint64_t LosslessFramePerPixel = 172;

// The most frames coded at once: beyond this the muxer, not the coding, sets
// the pace.
constexpr unsigned ParallelFrameLimit = 8;
// The look-ahead of a recording whose threads the memory cut short.
constexpr unsigned ShortLookahead = 10;

}  // namespace

uint64_t recordingMemoryBound(int width, int height)
{
    const uint64_t pixels = uint64_t(std::max(width, 1)) * uint64_t(std::max(height, 1));
    const uint64_t small = 1440 * 1080, large = 3840 * 2160;
    if (pixels <= small) return 1024 * MiB;
    if (pixels >= large) return 2048 * MiB;
    return 1024 * MiB + 1024 * MiB * (pixels - small) / (large - small);
}

EncoderPlan planEncoders(bool lossless, int width, int height, unsigned cores, uint64_t available)
{
    const uint64_t pixels = uint64_t(std::max(width, 1)) * uint64_t(std::max(height, 1));
    cores = std::max(cores, 1u);
    uint64_t budget = recordingMemoryBound(width, height);
    // Of the memory free, a quarter stays for everything else.
    if (available > 0) budget = std::min(budget, available / 4 * 3);
    EncoderPlan plan;
    if (lossless) {
        const uint64_t base = LosslessBase + LosslessBasePerPixel * pixels;
        const uint64_t perFrame = LosslessFramePerPixel * pixels;
        const uint64_t fit = budget > base ? (budget - base) / perFrame : 0;
        plan.parallelFrames = static_cast<unsigned>(std::clamp<uint64_t>(fit, 1, std::min(cores, ParallelFrameLimit)));
        plan.peakBytes = base + perFrame * plan.parallelFrames;
        return plan;
    }
    // x264 on its own takes one and a half threads a core.
    const unsigned wanted = cores + (cores + 1) / 2;
    const uint64_t base = Mp4Base + Mp4BasePerPixel * pixels;
    const uint64_t perThread = Mp4ThreadPerPixel * pixels;
    const uint64_t fit = budget > base ? (budget - base) / perThread : 0;
    plan.threads = static_cast<unsigned>(std::clamp<uint64_t>(fit, 1, wanted));
    if (plan.threads < wanted) plan.lookahead = ShortLookahead;
    plan.peakBytes = base + perThread * plan.threads;
    return plan;
}

uint64_t availableMemory()
{
#if defined(__linux__)
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
        std::fclose(f);
        if (found) return uint64_t{kib} * 1024;
    }
#endif
#if defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) return uint64_t(pages) * uint64_t(size);
#endif
    return 0;
}

}  // namespace host
