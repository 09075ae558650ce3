// How many encoder threads a recording gets, from its frame size, the cores
// and the memory: as many as the cores can use, as long as the recording's
// peak stays within a bound a user can plan for (1 GB up to 1440x1080,
// growing with the frame to 2 GB at 3840x2160) and within the memory the
// machine has free. Every recording kind (the lossless .mkv, the .mp4, the
// clips) sizes its encoders here.
#pragma once

#include <cstdint>

namespace host {

struct EncoderPlan {
    // H.264 (x264): its threads, and a look-ahead in frames (0: the preset's own).
    unsigned threads = 1;
    unsigned lookahead = 0;
    // Lossless: frames coded at once, each by an encoder of its own.
    unsigned parallelFrames = 1;
    // The bytes the recording is expected to take at its peak.
    uint64_t peakBytes = 0;
};

// The bound on a recording's peak at this frame size.
uint64_t recordingMemoryBound(int width, int height);

// `cores`: the cores the process may use; `available`: the memory free for
// it (0: unknown, the bound alone counts).
EncoderPlan planEncoders(bool lossless, int width, int height, unsigned cores, uint64_t available);

// The memory the machine has free now (MemAvailable), or 0 when unknown.
uint64_t availableMemory();

}  // namespace host
