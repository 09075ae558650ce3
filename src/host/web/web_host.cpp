#include "host/web/web_host.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE
#endif

#include <cstdint>
#include <cstring>
#include <string>

#include "host/png_writer.h"
#include "platform/host.h"
#include "platform/soundkit/xm_player.h"

// The player library's own test of the file the page put at /tmp/dropped: the
// format's name when it is a module the player reads, else null. Called by the
// page for dropped files, before the show runs; it reads only as much of the
// file as the test needs.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dadado_web_test_module()
{
    static std::string format;
    if (!platform::xmTestModuleFile("/tmp/dropped", format)) return nullptr;
    return format.c_str();
}

namespace {

using platform::DacBytes;
using platform::ScreenBytes;

// The frame last handed to the page, kept here so that the page can tell at
// once whether a refresh changed the picture, and can have it as RGBA when
// it paints (a browser frame shows at most one of several refreshes).
struct KeptFrame {
    alignas(16) uint8_t screen[ScreenBytes];
    alignas(16) uint8_t dac[DacBytes];
    alignas(16) uint32_t rgba[ScreenBytes];
    uint32_t colours[256];
    bool coloursStale = true;
    bool first = true;
} kept;

// Brings `copy` up to `source`, n a multiple of 8 bytes; true if they
// differed. One pass and no branch, so the compiler can widen it.
bool keep(uint8_t* copy, const uint8_t* source, size_t n)
{
    uint64_t differ = 0;
    for (size_t i = 0; i < n; i += 8) {
        uint64_t now;
        uint64_t was;
        std::memcpy(&now, source + i, 8);
        std::memcpy(&was, copy + i, 8);
        differ |= now ^ was;
        std::memcpy(copy + i, &now, 8);
    }
    return differ != 0;
}

}  // namespace

// The kept frame as 320x200 RGBA bytes, as a canvas's ImageData holds them
// (WebAssembly is little-endian: red first). The page calls this while the
// show waits, when it paints.
extern "C" EMSCRIPTEN_KEEPALIVE const uint32_t* dadado_web_rgba()
{
    if (kept.coloursStale) {
        kept.coloursStale = false;
        for (size_t i = 0; i < 256; ++i) {
            const uint8_t* c = kept.dac + 3 * i;
            // The DAC's 6-bit levels to 8 bits, as the captures expand them.
            const auto level = [](uint8_t v) { return uint32_t{host::dacTo8(v & 63)}; };
            kept.colours[i] = 0xFF000000u | level(c[2]) << 16 | level(c[1]) << 8 | level(c[0]);
        }
    }
    for (size_t i = 0; i < ScreenBytes; ++i) kept.rgba[i] = kept.colours[kept.screen[i]];
    return kept.rgba;
}

// Implemented by the page (web/web_host.js).
extern "C" {
void dadado_web_mode(int mode);
// `changed` is true when the frame differs from the one handed over before.
void dadado_web_present(const uint8_t* screen, const uint8_t* dac, uint32_t refresh, int changed);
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
    // The page reads the kept copy while the show is suspended in a wait, so
    // what it draws is exactly the scan-out of the last refresh handed over.
    const bool dacChanged = keep(kept.dac, shown.dac, DacBytes);
    const bool screenChanged = keep(kept.screen, shown.screen, ScreenBytes);
    if (dacChanged) kept.coloursStale = true;
    const bool changed = dacChanged || screenChanged || kept.first;
    kept.first = false;
    dadado_web_present(kept.screen, kept.dac, shown.refresh, changed ? 1 : 0);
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
