#include "effects/glow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/timeline.h"
#include "core/timing.h"
#include "data/colourset.h"
#include "data/members.h"
#include "data/picture.h"
#include "gfx/scaled.h"
#include "gfx/screen.h"
#include "platform/host.h"

namespace effects {

uint8_t GlowRemap[256] = {};

namespace {

constexpr int FrameCount = 4;

data::ColourSet colourSet{std::vector<uint8_t>{}};
std::vector<uint8_t> blendTable;

// The frames as a ring in load order reversed: node 0 holds frame 4, node 3
// frame 1; a cursor advances to the next node and wraps to the head.
std::array<data::Picture, FrameCount> frames;
int cursorA = 0;
int cursorB = 1;
float phase = 0.0f;
GlowSprites last;

int frameNumber(int node) { return FrameCount - node; }
int advance(int node) { return (node + 1) % FrameCount; }

uint8_t background() { return colourSet.bytes.empty() ? 0 : colourSet.cube()[0]; }

float brightnessAt(float p) { return static_cast<float>((std::cos(10.0 * p) + 1.1) * 0.5); }

void drawSprite(float brightness, volatile uint32_t& frameClock, int& cursor, GlowSprite& shown)
{
    buildGlowRemap(brightness);
    // Frames change only while the sprite is nearly dark, so the change is not seen.
    if (frameClock > 50 && brightness < 0.2) {
        frameClock = 0;
        cursor = advance(advance(cursor));
    }
    const float cx = static_cast<float>(160.0 + 0.5 * 20.0 * std::sin(4.0 * phase));
    const float cy = static_cast<float>(100.0 + 0.5 * 20.0 * std::cos(4.0 * phase));
    const float s = static_cast<float>(brightness * 0.7692307692307693);
    shown = {cx, cy, s, brightness, frameNumber(cursor)};
    drawGlowSprite(cx, cy, s, frames[cursor]);
}

}  // namespace

void buildGlowRemap(float brightness)
{
    if (colourSet.bytes.empty()) return;
    const uint8_t* palette = colourSet.palette();
    const uint8_t* cube = colourSet.cube();
    const double level = brightness - 0.05;
    for (int i = 0; i < 256; ++i) {
        const int r = static_cast<int>(palette[i * 3] * level);
        const int g = static_cast<int>(palette[i * 3 + 1] * level);
        // Blue alone carries a second factor and is not limited: past 63 it
        // steps into the next green row of the cube. Past the cube's end it
        // takes the last entry.
        const int b = static_cast<int>(palette[i * 3 + 2] * level * brightness);
        const size_t index = static_cast<size_t>(r) * 4096 + static_cast<size_t>(g) * 64 + static_cast<size_t>(b);
        GlowRemap[i] = cube[std::min(index, data::ColourCubeBytes - 1)];
    }
}

const uint8_t* glowBlendTable() { return blendTable.empty() ? nullptr : blendTable.data(); }

const GlowSprites& glowSprites() { return last; }

void glowLoad()
{
    colourSet.bytes.assign(data::ColourSetBytes, 0);
    data::loadColourSet(colourSet, data::member::GlowPalette, data::member::GlowCube);
    for (int i = 1; i <= FrameCount; ++i) data::loadPicture(frames[FrameCount - i], data::member::GlowSprites[i - 1]);
}

void glowStart()
{
    if (colourSet.bytes.empty()) colourSet.bytes.assign(data::ColourSetBytes, 0);
    gfx::setDacRange(colourSet.palette(), 0, 256);
    blendTable.assign(65536, 0);
    core::tickCountB = 0;
    core::tickCountC = 0;
    core::tickCountA = 0;
    core::setFrameHandler(glowFrame);

    const uint8_t* palette = colourSet.palette();
    const uint8_t* cube = colourSet.cube();
    for (int j = 0; j < 256; ++j) {
        for (int i = 0; i < 256; ++i) {
            const int r = std::min(palette[i * 3] + palette[j * 3], 63);
            const int g = std::min(palette[i * 3 + 1] + palette[j * 3 + 1], 63);
            const int b = std::min(palette[i * 3 + 2] + palette[j * 3 + 2], 63);
            blendTable[j * 256 + i] = cube[r * 4096 + g * 64 + b];
        }
    }

    phase = 0.0f;
    std::memset(gfx::BackBuffer, background(), platform::ScreenBytes);
    cursorA = 0;
    cursorB = 1;
    // The motion starts after the table build.
    core::tickCountC = 0;
}

void glowFrame()
{
    gfx::presentFrame();
    std::memset(gfx::BackBuffer, background(), platform::ScreenBytes);

    phase = static_cast<float>(core::tickCountC * 0.005299999999999999);
    drawSprite(brightnessAt(phase), core::tickCountA, cursorA, last.a);

    // Three radians ahead in brightness: the two pulse nearly in opposite phase.
    phase = phase + 0.3f;
    drawSprite(brightnessAt(phase), core::tickCountB, cursorB, last.b);
}

void glowStop()
{
    colourSet.bytes = {};
    blendTable = {};
    core::setFrameHandler(nullptr);
}

void drawGlowSprite(float cx, float cy, float s, const data::Picture& frame)
{
    if (frame.empty() || blendTable.empty() || !(s > 0.0f)) return;
    const int32_t w = frame.width;
    const int32_t h = frame.height;

    const double hw = w * static_cast<double>(s) * 0.5;
    const double hh = h * static_cast<double>(s) * 0.5;
    const float q = static_cast<float>(1.0 / s);
    const double left = cx - hw;
    const double top = cy - hh;
    const int32_t xL = gfx::truncToInt32(left);
    const int32_t xR = gfx::truncToInt32(cx + hw);
    const int32_t yT = gfx::truncToInt32(top);
    const int32_t yB = gfx::truncToInt32(cy + hh);
    float v = static_cast<float>((1.0 - (top - yT)) * q);
    const int32_t u0 = gfx::truncToInt32((1.0 - (left - xL)) * q * 65536.0);
    const uint32_t step = static_cast<uint32_t>(gfx::truncToInt32(q * 65536.0));
    if (yT >= yB || xR <= xL) return;

    // Every pixel of the box is blended, colour 0 too. A read past a row's end
    // takes the next row's pixels; what lies outside the frame or would read
    // outside the picture's pixels is left out.
    const int64_t size = static_cast<int64_t>(frame.pixels.size());
    for (int32_t y = yT; y < yB; ++y) {
        const int64_t rowOffset = static_cast<int64_t>(gfx::truncToInt32(v)) * w;
        if (y >= 0 && y < 200) {
            gfx::forEachScaledRun(xL, xR - xL, static_cast<uint32_t>(u0), step, frame.pixels.data(), size, rowOffset,
                                  [&](int32_t x, int32_t count, const uint8_t* row, uint32_t position) {
                                      gfx::spanScaledBlend(gfx::BackBuffer + y * 320 + x, count, row, step, GlowRemap,
                                                           blendTable.data(), position);
                                  });
        }
        v += q;
    }
}

void glowReset()
{
    colourSet.bytes = {};
    blendTable = {};
    for (data::Picture& p : frames) data::releasePicture(p);
    cursorA = 0;
    cursorB = 1;
    phase = 0.0f;
    last = {};
    std::fill(std::begin(GlowRemap), std::end(GlowRemap), 0);
}

}  // namespace effects
