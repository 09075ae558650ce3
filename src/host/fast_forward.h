// --from POSITION[:ROW]: the show runs in lockstep with no output until the
// music reaches that position, then goes on normally on the host it wraps.
// Everything before it still runs, in order, so what follows is exactly what a
// full run shows there.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace host {

// "12" or "12:32"; position 0 to 255, row 0 to 63.
bool parseMusicPosition(const char* text, int32_t& position, int32_t& row);

class FastForward final : public platform::Host {
public:
    FastForward(platform::Host& inner, int32_t position, int32_t row);

    void setVideoMode(int mode) override { inner_.setVideoMode(mode); }
    void retrace(const platform::ScanOut& shown) override;
    bool hasAudioOutput() const override { return inner_.hasAudioOutput(); }
    bool wantsAudio() const override { return inner_.wantsAudio(); }
    int audioRate() const override { return inner_.audioRate(); }
    void audio(const int16_t* stereo, size_t frames) override;
    bool nextKey(int& key) override { return inner_.nextKey(key); }
    void finish() override;

    bool reached() const { return reached_; }

private:
    platform::Host& inner_;
    uint32_t targetKey_;
    int32_t position_;
    int32_t row_;
    bool reached_ = false;
    bool finished_ = false;
};

}  // namespace host
