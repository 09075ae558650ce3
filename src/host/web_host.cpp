#include "host/web_host.h"

#include <xmp.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE
#endif

#include <cstdint>

// The player library's own test of the file the page put at /tmp/dropped: the
// format's name when it is a module the player reads, else null. Called by the
// page for dropped files, before the show runs; it reads only as much of the
// file as the test needs.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dadado_web_test_module()
{
    static xmp_test_info info;
    if (xmp_test_module("/tmp/dropped", &info) != 0) return nullptr;
    info.type[sizeof info.type - 1] = '\0';
    return info.type;
}

// Implemented by the page (web/web_host.js).
extern "C" {
void dadado_web_mode(int mode);
void dadado_web_present(const uint8_t* screen, const uint8_t* dac, uint32_t refresh);
// Yields to the page until refresh `refresh` is due (an Asyncify import).
void dadado_web_wait(uint32_t refresh);
void dadado_web_audio(const int16_t* stereo, uint32_t frames);
int dadado_web_next_key();
void dadado_web_finish();
}

namespace host {

void webWait(uint32_t refresh) { dadado_web_wait(refresh); }

void WebHost::setVideoMode(int mode) { dadado_web_mode(mode); }

void WebHost::retrace(const platform::ScanOut& shown)
{
    // The page reads the screen and the DAC while the show is suspended in the
    // wait, so what it draws is exactly this refresh's scan-out.
    dadado_web_present(shown.screen, shown.dac, shown.refresh);
    webWait(shown.refresh);
}

void WebHost::audio(const int16_t* stereo, size_t frames)
{
    if (frames) dadado_web_audio(stereo, static_cast<uint32_t>(frames));
}

bool WebHost::nextKey(int& key)
{
    const int k = dadado_web_next_key();
    if (k < 0) return false;
    key = k;
    return true;
}

void WebHost::finish() { dadado_web_finish(); }

}  // namespace host
