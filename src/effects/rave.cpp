/*
 * Shows one full-screen picture that jumps closer on a pulse and settles back, timed by tick
 * counter B. raveGlitch starts a break, timed by counter C, in which raveFrame scatters the
 * picture's rows at random. When the break ends the stored pixels themselves are mirrored or
 * turned upside down, so later frames keep the change. raveLoad must run before raveStart.
 */
#include "effects/rave.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/timeline.h"
#include "core/timing.h"
#include "data/members.h"
#include "data/picture.h"
#include "gfx/scaled.h"
#include "gfx/screen.h"
#include "platform/host.h"

namespace effects {

namespace {

constexpr int Width = platform::ScreenWidth;
constexpr int Height = platform::ScreenHeight;
constexpr uint32_t PulseLength = 16;
constexpr uint32_t BreakLength = 30;

data::Picture rave;
std::vector<uint8_t> workBuffer;
uint32_t glitch = 0;
// Breaks finished so far. The second one turns the picture upside down; the others mirror it left
// to right.
uint32_t flipCount = 0;
uint32_t randomState = 1;

// The zoom, the break and the mirror all take the picture as one 320x200
// block; anything else is not drawn.
bool fullScreen(const data::Picture& p)
{
    // The width must match exactly because rows are addressed in steps of Width. Extra height is
    // fine, as only the first 200 rows are used.
    return p.width == Width && p.height >= Height && p.pixels.size() >= static_cast<size_t>(Width * Height);
}

void mirrorRows()
{
    for (int r = 0; r < Height; ++r) {
        uint8_t* row = rave.pixels.data() + r * Width;
        std::reverse(row, row + Width);
    }
}

void flipUpsideDown()
{
    // A copy is needed: row 0 is overwritten first, yet its old content still has to go to row
    // 199. raveStart must have sized workBuffer.
    std::memcpy(workBuffer.data(), rave.pixels.data(), Width * Height);
    for (int r = 0; r < Height; ++r)
        std::memcpy(rave.pixels.data() + r * Width, workBuffer.data() + (Height - 1 - r) * Width, Width);
}

}  // namespace

uint32_t raveRandom()
{
    // Unsigned overflow wraps as intended. The first call from state 1 returns 16838, which
    // raveFrame turns into row 16838 % 200 = 38.
    randomState = randomState * 1103515245u + 12345u;
    return (randomState >> 16) & 0x7FFF;
}

void raveLoad() { data::loadPicture(rave, data::member::Rave); }

void raveStart()
{
    std::memset(gfx::BackBuffer, 0, Width * Height);
    // No frame handler is set while the palette changes.
    core::setFrameHandler(nullptr);
    data::usePicturePalette(rave);
    data::uploadPicturePalette(rave);
    core::setFrameHandler(raveFrame);
    workBuffer.assign(Width * Height, 0);
    // The effect opens with a pulse.
    core::tickCountB = 0;
}

// A pulse that is still running starts over at full magnification.
void ravePulse() { core::tickCountB = 0; }

void raveGlitch()
{
    // Cleared before the flag is set, so that an old count cannot end the break at once.
    core::tickCountC = 0;
    glitch = 1;
}

void raveFrame()
{
    gfx::presentFrame();
    const bool drawable = fullScreen(rave);
    if (glitch == 0 && drawable) {
        const uint32_t age = core::tickCountB;
        // At age 8 the step is 65536 - 8 * 1024 = 57344, or 0.875; from age 16 on the picture is
        // copied unscaled.
        if (age < PulseLength) {
            // 0.75 (a 4/3 magnification) at age 0, relaxing by 0x400 a refresh.
            gfx::zoomFromCentre(rave.pixels.data(), 0x10000 - (PulseLength - age) * 1024, gfx::BackBuffer);
        } else {
            std::memcpy(gfx::BackBuffer, rave.pixels.data(), Width * Height);
        }
    }
    if (glitch == 1) {
        // Rows land on random rows over what the last frame left.
        for (int r = 0; r < Height; ++r) {
            // Drawn even when the picture is not, so the sequence advances 200 numbers a frame
            // either way.
            const uint32_t n = raveRandom();
            if (drawable) std::memcpy(gfx::BackBuffer + (n % Height) * Width, rave.pixels.data() + r * Width, Width);
        }
    }
    // This frame still shows scattered rows; the changed picture appears from the next one.
    if (glitch == 1 && core::tickCountC > BreakLength) {
        glitch = 0;
        if (drawable) {
            if (flipCount == 1) flipUpsideDown();
            else mirrorRows();
        }
        ++flipCount;
    }
}

void raveStop()
{
    // Removed before the buffers that raveFrame uses are freed.
    core::setFrameHandler(nullptr);
    workBuffer = {};
    data::releasePicture(rave);
}

void raveReset()
{
    data::releasePicture(rave);
    workBuffer = {};
    glitch = 0;
    flipCount = 0;
    randomState = 1;
}

}  // namespace effects
