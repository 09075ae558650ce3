// A host for tests: records what the PC scans out and hands it keys on cue.
#pragma once

#include <deque>
#include <vector>

#include "core/timing.h"
#include "platform/host.h"
#include "platform/pc.h"

namespace testing_support {

struct Shown {
    uint32_t refresh;
    std::vector<uint8_t> screen;
    std::vector<uint8_t> dac;
};

class RecordingHost final : public platform::Host {
public:
    bool keepFrames = true;
    std::vector<Shown> frames;
    std::vector<int> modes;
    std::deque<std::pair<uint32_t, int>> keys;  // (refresh, key)
    uint32_t seen = 0;

    void setVideoMode(int mode) override { modes.push_back(mode); }
    void retrace(const platform::ScanOut& s) override
    {
        seen = s.refresh + 1;
        if (keepFrames)
            frames.push_back({s.refresh, std::vector<uint8_t>(s.screen, s.screen + 64000),
                              std::vector<uint8_t>(s.dac, s.dac + 768)});
    }
    bool hasAudioOutput() const override { return true; }
    bool wantsAudio() const override { return false; }
    void audio(const int16_t*, size_t) override {}
    bool nextKey(int& key) override
    {
        if (!keys.empty() && seen > keys.front().first) {
            key = keys.front().second;
            keys.pop_front();
            return true;
        }
        return false;
    }
};

// The timer interrupt as the sound kit runs it, without music.
inline void bareTimer()
{
    core::onPreRetrace();
    core::onRetrace();
}

}  // namespace testing_support
