/*
 * Moves finished frames into video memory and palettes into the VGA DAC, and runs timed fades. A
 * fade starter only fills in the shared Fade state; the colours change as fadeTick is called, one
 * upload per call. Those uploads are computed from CurrentPalette, so it has to hold the wanted
 * colours before a fade begins.
 */
#include "gfx/screen.h"

#include <cstring>

#include "platform/host.h"
#include "platform/vga.h"

namespace gfx {

using platform::DacDataPort;
using platform::DacWriteIndexPort;
using platform::outPort;

uint8_t* BackBuffer = nullptr;
uint8_t* DrawTarget = nullptr;
FadeState Fade;
uint8_t CurrentPalette[768] = {};

void presentFrame()
{
    if (BackBuffer) std::memcpy(platform::VideoMemory, BackBuffer, platform::ScreenBytes);
}

// The source points at the first colour to send and is not offset by first. The index is written
// once, since the DAC moves on by itself after three bytes.
void setDacRange(const uint8_t* source, int first, int count)
{
    outPort(DacWriteIndexPort, static_cast<uint8_t>(first));
    for (int i = 0; i < 3 * count; ++i) outPort(DacDataPort, source[i]);
}

void blackOutDac()
{
    for (int i = 0; i < 768; ++i) outPort(DacDataPort, 0);
}

void setDacScaled(const uint8_t* source, int first, int count, int level)
{
    const auto l = static_cast<uint16_t>(level & 0xFF);
    outPort(DacWriteIndexPort, static_cast<uint8_t>(first));
    for (int i = 0; i < 3 * count; ++i) {
        const auto product = static_cast<uint16_t>(source[i] * l);
        outPort(DacDataPort, static_cast<uint8_t>(product >> 8));
    }
}

// The weights add up to 255, so 6-bit colours cannot overflow the sum: at level 0 every component
// becomes 63 * 255 >> 8 = 62.
void setDacWhitened(const uint8_t* source, int first, int count, int level)
{
    const auto l = static_cast<uint8_t>(level);
    const auto inverse = static_cast<uint8_t>(255 - l);
    outPort(DacWriteIndexPort, static_cast<uint8_t>(first));
    for (int i = 0; i < 3 * count; ++i) {
        const auto sum = static_cast<uint16_t>(source[i] * l + 63 * inverse);
        outPort(DacDataPort, static_cast<uint8_t>(sum >> 8));
    }
}

void setCurrentPalette(const uint8_t* source) { std::memcpy(CurrentPalette, source, 768); }

void waitRetraceStart()
{
    // A retrace already under way is let out first, so the caller gets the beginning of a new one.
    while (platform::inPort(platform::InputStatusPort) & platform::RetraceBit) {}
    while (!(platform::inPort(platform::InputStatusPort) & platform::RetraceBit)) {}
}

namespace {

void uploadAtLevel()
{
    if (Fade.toWhite) setDacWhitened(CurrentPalette, 0, 256, Fade.level);
    else setDacScaled(CurrentPalette, 0, 256, Fade.level);
}

}  // namespace

void fadeTick()
{
    // Scaling never reaches full strength (63 at level 255 gives 62), so the tick after a fade-in
    // sends the palette unscaled.
    if (Fade.finishPending == 1) {
        setDacRange(CurrentPalette, 0, 256);
        Fade.finishPending = 0;
        return;
    }
    if (Fade.fadingIn) {
        if (Fade.level >= 256) return;
        uploadAtLevel();
        Fade.level = Fade.level + Fade.step;
        // With step 32 the uploads use levels 0 to 224, then 256 ends the fade here.
        if (Fade.level >= 255) {
            Fade.level = 257;
            Fade.fadingIn = 0;
            Fade.finishPending = 1;
        }
        return;
    }
    if (Fade.fadingOut) {
        // Stepping below 0 ends the fade-out one tick later. With step 4 the last upload is at
        // level 3, where 63 * 3 >> 8 is already 0.
        if (Fade.level < 0 || Fade.level >= 256) {
            Fade.fadingOut = 0;
            return;
        }
        uploadAtLevel();
        Fade.level = Fade.level - Fade.step;
    }
}

namespace {

void startFade(int32_t level, uint32_t in, uint32_t out, int32_t step, uint32_t toWhite)
{
    Fade.level = level;
    Fade.fadingIn = in;
    Fade.fadingOut = out;
    Fade.step = step;
    Fade.toWhite = toWhite;
}

}  // namespace

void startFadeIn() { startFade(0, 1, 0, 1, 0); }
void startWhiteFlash() { startFade(0, 1, 0, 32, 1); }
void startFadeOut() { startFade(255, 0, 1, 1, 0); }
void startFastFadeOut() { startFade(255, 0, 1, 4, 0); }

void screenReset()
{
    Fade.level = 0;
    Fade.step = 1;
    Fade.fadingIn = 0;
    Fade.fadingOut = 0;
    Fade.toWhite = 0;
    Fade.finishPending = 0;
    std::memset(CurrentPalette, 0, sizeof CurrentPalette);
}

}  // namespace gfx
