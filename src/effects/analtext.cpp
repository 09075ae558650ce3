/*
 * Draws a shaded texture tunnel with text merged over it. Loading combines the texture's palette
 * with a colour cube into ShadeTable, so a frame shades texels by lookup alone. Starting hands the
 * text layer to the shared printer and installs the hooks; a sync marks a line as due, and the
 * frame handler does the drawing. Load must run before each start, since start reads the cube that
 * stop frees.
 */
#include "effects/analtext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/precalc.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "data/colourset.h"
#include "data/members.h"
#include "data/picture.h"
#include "gfx/mapfill.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace effects {

// The printer is passed no length, so the null text must stay last.
const gfx::TextLine AnaltextLines[AnaltextLineCount + 1] = {
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {"  if le main", 0},
    {"       means", 0},
    {"         arm", 0},
    {"   in french", 0},
    {" ", 0},
    {"            does", 0},
    {"            le main routine", 0},
    {"            mean sumthin like", 0},
    {"            a handjob?", 0},
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {" ", 1},
    {" ", 0},
    {"guest starring . da vararezor ", 0},
    {"       sekktion", 0},
    {" ", 0},
    {".me nussi tutti.", 0},
    {" ", 0},
    {"o mio dio", 0},
    {"mio tutti nussi dio", 0},
    {"dios sio penino", 0},
    {"el stupido macho kivo", 0},
    {"mio pomodoro la sua testa tutti", 0},
    {"frutti", 0},
    {"mina pippelino i panoramix", 0},
    {"go i dino pimppalino", 0},
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {" ", 1},
    {nullptr, 0},
};

uint8_t ShadeTable[ShadeTableBytes];

namespace {

// The white corner of the 64-level cube: 63 * 4096 + 63 * 64 + 63.
constexpr size_t CubeLast = 262143;
constexpr size_t AnaltextLayerBytes = 128000;
constexpr int AnaltextTopOffset = 30;

data::Picture tunnel;
std::vector<uint8_t> colourSet;
std::vector<uint8_t> textLayer;

// Points into colourSet, so it is good only until that vector is cleared or reassigned.
const uint8_t* cube() { return colourSet.data() + data::ColourSetPaletteBytes; }

}  // namespace

void analtextLoad()
{
    colourSet.assign(data::ColourSetBytes, 0);
    data::loadColourSet(colourSet.data(), data::member::TunnelPalette, data::member::TunnelCube);

    // This name is longer than a directory entry can hold, so no archive has
    // it; the default archive carries the same texture under a name that fits.
    data::loadPicture(tunnel, data::member::TunnelTextureAsNamed);
    if (tunnel.empty()) data::loadPicture(tunnel, data::member::TunnelTexture);

    // Without a palette every shade looks up cube entry 0, and the table is still fully defined.
    static const uint8_t black[768] = {};
    const uint8_t* palette = tunnel.hasPalette() ? tunnel.palette.data() : black;
    for (int s = 0; s < 64; ++s) {
        for (int t = 0; t < 256; ++t) {
            // A palette byte above 63 would index past the cube.
            const int r = std::min(palette[t * 3] * s / 63, 63);
            // Scaling rounds down: a component of 40 at s = 32 gives 1280 / 63 = 20.
            const int g = std::min(palette[t * 3 + 1] * s / 63, 63);
            const int b = std::min(palette[t * 3 + 2] * s / 63, 63);
            const size_t at = static_cast<size_t>(r * 4096 + g * 64 + b);
            ShadeTable[s * 256 + t] = cube()[at];
        }
    }
}

void analtextStart()
{
    textLayer.assign(AnaltextLayerBytes, 0);
    // The printer keeps a raw pointer, so textLayer must not be reallocated while the effect runs.
    gfx::TextPrinter.layer = textLayer.data();
    gfx::TextPrinter.layerBytes = textLayer.size();

    std::memset(gfx::BackBuffer, 0, platform::ScreenBytes);
    if (tunnel.hasPalette()) data::usePicturePalette(tunnel);
    gfx::blackOutDac();
    std::memset(platform::VideoMemory, 0, platform::ScreenBytes);

    core::setSyncHook(analtextOnSync);
    core::setFrameHandler(analtextFrame);

    gfx::buildMergeTable(cube()[0], cube()[CubeLast]);
    core::tickCountC = 0;
}

void analtextOnSync()
{
    gfx::startWhiteFlash();
    gfx::TextPrinter.lineDue = 1;
}

int32_t analtextSway(uint32_t tickA)
{
    // One swing takes about 201 ticks (64 pi); tick 50 is near the peak and gives 2999.
    return static_cast<int32_t>(3000.0 * std::sin(8.0 * static_cast<double>(tickA) / 256.0));
}

void analtextFrame()
{
    // The buffer holds what the previous call drew, so it must be shown before it is cleared.
    gfx::presentFrame();
    std::memset(gfx::BackBuffer, 0, platform::ScreenBytes);

    const int32_t m = analtextSway(core::tickCountA);
    // Sway goes in the high 16 bits and time in the low; unsigned arithmetic lets a negative sway
    // wrap, so -1 at tick 5 packs as 0xFFFF0005.
    const uint32_t packed = static_cast<uint32_t>(m) * 65536u + core::tickCountC;
    if (tunnel.pixels.size() >= static_cast<size_t>(gfx::TextureBytes) &&
        core::DepthMap.size() == static_cast<size_t>(core::MapSize))
        gfx::fillMappedShaded(gfx::BackBuffer, core::DepthMap.data(), core::AngleMap4.data(), tunnel.pixels.data(),
                              packed, core::ShadeLevelMap.data(), ShadeTable);

    // Merging precedes printing, so anything printNextLine adds to the layer appears a frame
    // later.
    if (textLayer.size() >= gfx::LayerMergedBytes) gfx::mergeLayer(gfx::BackBuffer, textLayer.data(), gfx::MergeTable);
    gfx::printNextLine(AnaltextLines, AnaltextTopOffset);
}

void analtextStop()
{
    core::setSyncHook(nullptr);
    core::setFrameHandler(nullptr);
    data::releasePicture(tunnel);
    colourSet.clear();
    // clear() alone would keep the capacity.
    colourSet.shrink_to_fit();
}

const data::Picture& analtextTexture() { return tunnel; }

void analtextReset()
{
    tunnel = data::Picture{};
    colourSet.clear();
    textLayer.clear();
    std::fill(std::begin(ShadeTable), std::end(ShadeTable), 0);
}

}  // namespace effects
