/*
 * Warps a texture through two 256-entry shift tables rebuilt from the tick counters for every
 * frame, and draws straight to video memory. The texture is reached through SharedTexture, so a
 * switch changes the picture without touching the frame handler. Switching before stopping keeps a
 * texture available, because stop releases just the first one.
 */
#include "effects/cool.h"

#include <cmath>

#include "core/precalc.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "data/members.h"
#include "effects/sine_steps.h"
#include "gfx/mapfill.h"
#include "gfx/screen.h"
#include "platform/vga.h"

namespace effects {

namespace {

data::Picture firstTexture;
data::Picture secondTexture;

}  // namespace

const data::Picture* SharedTexture = &firstTexture;

void coolLoad()
{
    data::loadPicture(firstTexture, data::member::CoolTexture);
    data::loadPicture(secondTexture, data::member::ChromeTexture);
}

void coolStart()
{
    if (firstTexture.hasPalette()) {
        data::uploadPicturePalette(firstTexture);
        data::usePicturePalette(firstTexture);
    }
    core::setFrameHandler(coolFrame);
    core::setSyncHook(gfx::startWhiteFlash);
    core::tickCountC = 0;
}

void coolSwitch()
{
    if (secondTexture.hasPalette()) data::usePicturePalette(secondTexture);
    SharedTexture = &secondTexture;
}

void coolStop()
{
    // The frame handler stays installed; if SharedTexture still points at the first texture, later
    // frames find it empty and skip the fill.
    core::setSyncHook(nullptr);
    data::releasePicture(firstTexture);
}

void coolFrame() { drawTextureWarp(platform::VideoMemory); }

namespace {

// The three sines reach 1.8 together, so the result lies between about -13107 and 45875 and needs
// a signed type.
double warpColumn(double td, int i)
{
    const double phase = static_cast<double>(i) * 0.008333333333333333;
    return 16384.0 * (0.5 * std::sin(0.02 * td + phase) + std::sin(td * 0.014285714285714285 + phase) +
                      0.3 * std::sin(td * 0.016666666666666666 + phase) + 1.0);
}

double warpRow(double amplitude, double td, int i)
{
    return amplitude * std::sin(4.0 * 0.02454369260617026 * static_cast<double>(i) - 0.04 * td);
}

}  // namespace

void buildWarpTables(uint32_t t, uint32_t a)
{
    const double td = static_cast<double>(t);
    const double ad = static_cast<double>(a);
    // Swings between 0 and 40.
    const double amplitude = 0.5 * (std::sin(0.05 * ad) + 1.0) * 40.0;
    if (t >= QuickTicks) {
        for (int i = 0; i < 256; ++i) {
            gfx::ColumnShiftTable[i] = static_cast<int32_t>(warpColumn(td, i));
            // Going through int32_t makes negative rows wrap modulo 256: at t = 0 and a = 0 the
            // amplitude is 20, and entry 48 turns -20 into 236.
            gfx::RowShiftTable[i] = static_cast<uint8_t>(static_cast<int32_t>(warpRow(amplitude, td, i)));
        }
        return;
    }
    // These stand in for the sines of warpColumn and warpRow, so rates and phases must match
    // there.
    const SineSteps first(0.02 * td, ringPhases());
    const SineSteps second(td * 0.014285714285714285, ringPhases());
    const SineSteps third(td * 0.016666666666666666, ringPhases());
    const SineSteps rows(-0.04 * td, rowPhases());
    for (int i = 0; i < 256; ++i) {
        double column = 0.0;
        // When truncateSurely returns false, the full formula decides the entry.
        if (!truncateSurely(16384.0 * (0.5 * first[i] + second[i] + 0.3 * third[i] + 1.0), column))
            column = warpColumn(td, i);
        gfx::ColumnShiftTable[i] = static_cast<int32_t>(column);
        double row = 0.0;
        if (!truncateSurely(amplitude * rows[i], row)) row = warpRow(amplitude, td, i);
        gfx::RowShiftTable[i] = static_cast<uint8_t>(static_cast<int32_t>(row));
    }
}

void drawTextureWarp(uint8_t* destination)
{
    const uint32_t t = core::tickCountC;
    const uint32_t a = core::tickCountA;
    buildWarpTables(t, a);
    // Putting the counters back drops ticks that arrived while the tables were built, so the clock
    // agrees with the tables and the fill.
    core::tickCountC = t;
    core::tickCountA = a;
    const data::Picture& texture = *SharedTexture;
    if (texture.pixels.size() >= static_cast<size_t>(gfx::TextureBytes) &&
        core::RadiusMap.size() == static_cast<size_t>(core::MapSize))
        gfx::fillMappedWarped(destination, core::RadiusMap.data(), core::AngleMap.data(), texture.pixels.data(), t);
}

void coolReset()
{
    firstTexture = data::Picture{};
    secondTexture = data::Picture{};
    SharedTexture = &firstTexture;
}

}  // namespace effects
