// The browser: the picture goes to a canvas, the sound to an AudioWorklet, keys
// come from the page. The show's loop blocks in waitFrame like everywhere else;
// retrace() hands the frame to the page and yields to it until the refresh is
// due (Asyncify unwinds and rewinds the stack, so the show's code is unchanged).
// The page's side of it lives in web/web_host.js and web/page.js.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace host {

// Yields to the page (or to Node's event loop) until refresh `refresh` is due:
// the one point where the show's stack is unwound and rewound.
void webWait(uint32_t refresh);

class WebHost final : public platform::Host {
public:
    void setVideoMode(int mode) override;
    void retrace(const platform::ScanOut& shown) override;
    // The page always offers a card: sound the browser will not play yet is
    // dropped there, and the show keeps the page's clock.
    bool hasAudioOutput() const override { return true; }
    void audio(const int16_t* stereo, size_t frames) override;
    bool nextKey(int& key) override;
    void finish() override;
};

}  // namespace host
