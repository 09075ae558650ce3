/*
 * Shows two pages of credits over a moving warp of SharedTexture. creditsStart clears the text
 * layer, points gfx::TextPrinter at it and installs both callbacks. After that creditsOnSync marks
 * a line as due, while creditsFrame redraws the warp, calls printNextLine and merges the layer on
 * top. SharedTexture must point to a picture before creditsStart runs.
 */
#include "effects/credits.h"

#include <cstring>
#include <vector>

#include "core/timeline.h"
#include "data/picture.h"
#include "effects/cool.h"
#include "gfx/screen.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace effects {

// The second field is 1 only on the last entry of each page. CreditsLineCount covers 28 entries on
// page one and 17 on page two; the null entry is the extra element, so adding a line means raising
// the count.
const gfx::TextLine CreditsLines[CreditsLineCount + 1] = {
    // Page one.
    {"      dadado - the credits", 0},
    {"  a small show made for fun", 0},
    {"in no hurry at all", 0},
    {" ", 0},
    {"     who did what", 0},
    {" ", 0},
    {"     code typed and retyped on", 0},
    {"                      a keyboard", 0},
    {"   pictures drawn by a program", 0},
    {"                      with taste", 0},
    {"  music tracked in hexadecimal", 0},
    {"      by a program that cannot", 0},
    {"                      hum.", 0},
    {"sound by libxmp windows by sdl", 0},
    {" ", 0},
    {"ffmpeg cairo and libimagequant", 0},
    {" did the rest. thank you!", 0},
    // Page one stays for ten more syncs.
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {" ", 0},
    {" ", 1},
    // Page two.
    {"greetings in random order", 0},
    {" ", 0},
    {"everyone who makes", 0},
    {"things for the fun of it", 0},
    {"the pixel pushers", 0},
    {"the tracker tinkerers", 0},
    {"the sine wave surfers", 0},
    {"the palette faders", 0},
    {"whoever still owns a", 0},
    {"sound card with jumpers", 0},
    {"and you.", 0},
    {" ", 0},
    {"keep the beat and mind the sync!", 0},
    {" ", 0},
    {" ", 0},
    {"go outside", 0},
    {" ", 1},
    {nullptr, 0},
};

namespace {

constexpr size_t CreditsLayerBytes = platform::ScreenBytes;
constexpr int CreditsTopOffset = 10;

// Text needs its own layer because the warp refills the whole BackBuffer in creditsFrame.
std::vector<uint8_t> textLayer;

}  // namespace

void creditsLoad() {}

void creditsStart()
{
    // Sized before TextPrinter gets its address, since a later reallocation would leave that
    // pointer dangling.
    textLayer.assign(CreditsLayerBytes, 0);
    std::memset(gfx::BackBuffer, 0, platform::ScreenBytes);
    std::memset(platform::VideoMemory, 0, platform::ScreenBytes);

    gfx::TextPrinter.layer = textLayer.data();
    gfx::TextPrinter.layerBytes = textLayer.size();
    gfx::TextPrinter.index = 0;
    gfx::TextPrinter.cursor = 0;

    core::setFrameHandler(creditsFrame);
    core::setSyncHook(creditsOnSync);

    const data::Picture& texture = *SharedTexture;
    // Text and warp share one palette, so the text colours are the texture's entries nearest to
    // black and to white (63 is the highest VGA component). Without a palette both stay 0.
    uint8_t light = 0;
    uint8_t dark = 0;
    if (texture.hasPalette()) {
        data::uploadPicturePalette(texture);
        data::usePicturePalette(texture);
        light = static_cast<uint8_t>(data::nearestColour(texture, 63, 63, 63));
        dark = static_cast<uint8_t>(data::nearestColour(texture, 0, 0, 0));
    }
    gfx::buildMergeTable(dark, light);
}

void creditsFrame()
{
    gfx::presentFrame();
    drawTextureWarp(gfx::BackBuffer);
    gfx::printNextLine(CreditsLines, CreditsTopOffset);
    if (textLayer.size() >= gfx::LayerMergedBytes) gfx::mergeLayer(gfx::BackBuffer, textLayer.data(), gfx::MergeTable);
}

// A flag, not a count: two syncs before the next frame still leave it at 1.
void creditsOnSync() { gfx::TextPrinter.lineDue = 1; }

void creditsStop()
{
    // The handler goes first, so that no later frame works on the freed layer.
    core::setFrameHandler(nullptr);
    textLayer.clear();
    textLayer.shrink_to_fit();
    gfx::TextPrinter.layer = nullptr;
    gfx::TextPrinter.layerBytes = 0;
}

void creditsReset() { textLayer.clear(); }

}  // namespace effects
