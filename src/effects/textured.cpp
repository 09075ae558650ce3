/*
 * Draws a 256x256 texture straight into video memory through the radius and angle maps, with a
 * separate shift for each ring. Start puts the texture's palette in place and installs the frame
 * handler and sync hook; stop removes both. A frame takes its time from core::tickCountC and
 * writes gfx::ColumnShiftTable before the fill, which reads that table. Without a full-size
 * texture and both maps the fill is skipped.
 */
#include "effects/textured.h"

#include <cmath>
#include <cstring>

#include "core/precalc.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "data/members.h"
#include "data/picture.h"
#include "effects/sine_steps.h"
#include "gfx/mapfill.h"
#include "gfx/screen.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace effects {

namespace {

data::Picture texture;

bool fillable()
{
    return texture.width == 256 && texture.height == 256 && texture.pixels.size() >= gfx::TextureBytes &&
           core::RadiusMap.size() == core::MapSize && core::AngleMap.size() == core::MapSize;
}

}  // namespace

void texturedLoad() { data::loadPicture(texture, data::member::SwirlTexture); }

void texturedStart()
{
    core::setFrameHandler(nullptr);
    // Straight to the DAC, and kept as the base the white flashes return to.
    data::uploadPicturePalette(texture);
    data::usePicturePalette(texture);
    core::setFrameHandler(texturedFrame);
    core::setSyncHook(gfx::startWhiteFlash);
    core::tickCountC = 0;
}

namespace {

// The shift is 8.8, so 16384 is 64 columns. At td = 0 and i = 0 the sines vanish, swirl is 1 and
// the result is 16384. Swirl stays within -0.8 to 2.8; a negative shift still works because the
// fill keeps only the low 16 bits of its sum.
double swirlColumn(double turn, double td, int i)
{
    const double ring = i / 120.0;
    const double swirl = 1.0 + 0.5 * std::sin(0.02 * td + ring) + std::sin(td / 70.0 + ring) +
                         0.3 * std::sin(ring + td / 60.0);
    return turn + 16384.0 * swirl;
}

}  // namespace

void texturedShiftTable(uint32_t t)
{
    const double td = static_cast<double>(t);
    const double turn = static_cast<double>(8u * t);
    if (t >= QuickTicks) {
        for (int i = 0; i < 256; ++i) gfx::ColumnShiftTable[i] = static_cast<int32_t>(swirlColumn(turn, td, i));
        return;
    }
    const SineSteps first(0.02 * td, ringPhases());
    const SineSteps second(td / 70.0, ringPhases());
    const SineSteps third(td / 60.0, ringPhases());
    for (int i = 0; i < 256; ++i) {
        double column = 0.0;
        // Where truncateSurely declines the blend, swirlColumn works the ring out directly, so the
        // two formulas must stay alike.
        if (!truncateSurely(turn + 16384.0 * (1.0 + 0.5 * first[i] + second[i] + 0.3 * third[i]), column))
            column = swirlColumn(turn, td, i);
        gfx::ColumnShiftTable[i] = static_cast<int32_t>(column);
    }
}

void texturedFrame()
{
    const uint32_t t = core::tickCountC;
    texturedShiftTable(t);
    // No presentation: the filler writes the screen itself.
    if (fillable())
        gfx::fillMapped(platform::VideoMemory, core::RadiusMap.data(), core::AngleMap.data(), texture.pixels.data());
}

void texturedStop()
{
    std::memset(platform::VideoMemory, 0, platform::ScreenBytes);
    std::memset(gfx::BackBuffer, 0, platform::ScreenBytes);
    core::setSyncHook(nullptr);
    core::setFrameHandler(nullptr);
    data::releasePicture(texture);
}

void texturedReset() { texture = data::Picture{}; }

}  // namespace effects
