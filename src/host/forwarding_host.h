// A host that hands everything on to the host it wraps. The wrappers
// (--from, --to and the module's end, --benchmark, the Node build's yield)
// derive from it and override only what they change, so a call added to the
// PC's host interface reaches the real host through every one of them.
#pragma once

#include "platform/host.h"

namespace host {

class ForwardingHost : public platform::Host {
public:
    explicit ForwardingHost(platform::Host& inner) : inner_(inner) {}

    void setVideoMode(int mode) override { inner_.setVideoMode(mode); }
    void showText(const platform::TextScreen& text) override { inner_.showText(text); }
    void retrace(const platform::ScanOut& shown) override { inner_.retrace(shown); }
    bool hasAudioOutput() const override { return inner_.hasAudioOutput(); }
    bool wantsAudio() const override { return inner_.wantsAudio(); }
    int audioRate() const override { return inner_.audioRate(); }
    void audio(const int16_t* stereo, size_t frames) override { inner_.audio(stereo, frames); }
    bool nextKey(int& key) override { return inner_.nextKey(key); }
    bool hasKeyboard() const override { return inner_.hasKeyboard(); }
    void musicEnded(int32_t position, int32_t row) override { inner_.musicEnded(position, row); }
    bool wantsAudioTail() const override { return inner_.wantsAudioTail(); }
    void chapter(const char* title) override { inner_.chapter(title); }
    void explain(const char* text) override { inner_.explain(text); }
    void finish() override { inner_.finish(); }
    bool showAgain() const override { return inner_.showAgain(); }

protected:
    platform::Host& inner_;
};

}  // namespace host
