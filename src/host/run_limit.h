// Where a run ends besides the show's own end: at --to, and, on a host nobody
// presses keys on (headless, a recording), when the module has played to its
// end or gone back to play again, since the show would then wait for a
// position that never comes. Either way the show is handed a key, so it ends
// as on any key: sound off, text mode, the closing text.
#pragma once

#include <cstdint>
#include <vector>

#include "host/fast_forward.h"
#include "platform/host.h"

namespace host {

struct RunLimitOptions {
    bool hasTo = false;
    ShowPoint to;                 // --to: the first refresh there is the last one shown
    bool endWithMusic = false;    // end when the module has ended or looped
    uint32_t titleRefreshes = 0;  // the title's length: no key is read within it
};

class RunLimit final : public ForwardingHost {
public:
    RunLimit(platform::Host& inner, RunLimitOptions options) : ForwardingHost(inner), options_(std::move(options)) {}

    void retrace(const platform::ScanOut& shown) override;
    void audio(const int16_t* stereo, size_t frames) override;
    bool nextKey(int& key) override;
    void chapter(const char* title) override;
    void musicEnded(int32_t position, int32_t row) override;
    // Says where the show ended when that was before --to.
    void finish() override;

    // Whether this host has asked the show to end.
    bool ending() const { return ending_; }

private:
    RunLimitOptions options_;
    bool ending_ = false;
    bool keySent_ = false;
    bool keyPressed_ = false;  // the show ended on a key of its own host
    bool finished_ = false;
    platform::ScanOut last_{nullptr, nullptr, 0, -1, -1};
    bool shownAny_ = false;
    // --to SCENE: the scene is known to have started only at its first
    // refresh, which is then not shown. What follows (the fading tail of a
    // file) holds the last picture shown, one refresh earlier in the count,
    // with the sound of each refresh handed on at the next one.
    bool holding_ = false;
    std::vector<uint8_t> held_;
    std::vector<int16_t> heldAudio_;
};

}  // namespace host
