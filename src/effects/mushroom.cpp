#include "effects/mushroom.h"

#include <algorithm>
#include <cstring>

#include "core/timeline.h"
#include "core/timing.h"
#include "data/members.h"
#include "data/picture.h"
#include "gfx/screen.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace effects {

namespace {

data::Picture landscape;
data::Picture mask;

constexpr int Horizon = 100;
constexpr uint32_t FullHeight = 100;
constexpr uint8_t SilhouetteColour = 255;
constexpr uint8_t ReflectionColour = 0;

// Mask row k onto frame row y: every set mask pixel becomes colour. The mask
// is addressed with a 320-byte row whatever its stored width; only bytes
// inside its buffer are read.
void stampMaskRow(int k, int y, uint8_t colour)
{
    const size_t from = static_cast<size_t>(k) * 320;
    if (from >= mask.pixels.size()) return;
    const int columns = static_cast<int>(std::min<size_t>(320, mask.pixels.size() - from));
    const uint8_t* source = mask.pixels.data() + from;
    uint8_t* row = gfx::BackBuffer + y * 320;
    for (int x = 0; x < columns; ++x)
        if (source[x] != 0) row[x] = colour;
}

}  // namespace

void mushroomStart()
{
    data::loadPicture(mask, data::member::RiverMask);
    data::loadPicture(landscape, data::member::River);
    core::setFrameHandler(mushroomFrame);
    gfx::blackOutDac();
    gfx::Fade.fadingIn = 0;
    data::usePicturePalette(landscape);
    data::drawPicture(landscape);
    core::tickCountA = 0;
    core::tickCountC = 0;
}

void mushroomFrame()
{
    const uint32_t t = core::tickCountC / 4;
    // Fully risen: the screen keeps the last frame shown.
    if (t >= FullHeight) return;
    gfx::presentFrame();
    data::drawPicture(landscape);
    const int rise = static_cast<int>(t);
    // The mask's top row leads on the way up; the reflection is the same rows
    // upside down below the horizon, which itself is never touched.
    for (int k = 0; k < rise; ++k) stampMaskRow(k, Horizon - rise + k, SilhouetteColour);
    for (int k = 0; k < rise; ++k) stampMaskRow(k, Horizon + rise - k, ReflectionColour);
}

void mushroomStop()
{
    core::setFrameHandler(nullptr);
    std::memset(platform::VideoMemory, 0, platform::ScreenBytes);
    data::releasePicture(landscape);
    data::releasePicture(mask);
}

void mushroomReset()
{
    landscape = data::Picture{};
    mask = data::Picture{};
}

}  // namespace effects
