/*
 * Shows still pictures written straight to video memory, and two animated slides on which a sprite
 * jumps to another spot at each sync. The stills go through show, which removes both callbacks.
 * The animated slides install a frame handler built on spriteFrame, with slidesOnSync advancing
 * the beatCounter that picks the spot. slidesLoad must run first, and slidesStartOpas2 fits the
 * sprite's colours to its background before the sprite is used.
 */
#include "effects/slides.h"

#include <algorithm>
#include <cstring>

#include "core/timeline.h"
#include "data/members.h"
#include "gfx/screen.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace effects {

// Chosen by beatCounter & 7, so count 9 gives entry 1 again. The last two spots repeat the first
// two.
const SpriteSpot SpriteSpots[8] = {
    {10, 30}, {100, 120}, {170, 50}, {180, 20}, {100, 50}, {30, 100}, {10, 30}, {100, 120},
};

namespace {

data::Picture opas1;
data::Picture opas2;
data::Picture kaikki;
data::Picture sprite;
data::Picture homeboy;
data::Picture solmu;
data::Picture idiot;

// Shared by both animated slides and not restarted between them, so the second goes on from the
// spot the first had reached.
volatile int32_t beatCounter = 0;

// A full-screen picture goes in as one block; a smaller one gives what it
// has, and nothing is read past its pixels.
void copyScreen(uint8_t* destination, const data::Picture& p)
{
    if (p.empty()) return;
    std::memcpy(destination, p.pixels.data(), std::min(p.pixels.size(), platform::ScreenBytes));
}

void show(const data::Picture& p)
{
    // Callbacks go first, so that no frame is drawn over the still. The colours are blacked out
    // during the copy and the palette is loaded last, which hides the change; an empty picture
    // leaves the screen black.
    core::setFrameHandler(nullptr);
    core::setSyncHook(nullptr);
    gfx::blackOutDac();
    if (p.empty()) return;
    copyScreen(platform::VideoMemory, p);
    if (p.hasPalette()) {
        data::usePicturePalette(p);
        data::uploadPicturePalette(p);
    }
}

void spriteFrame(const data::Picture& background)
{
    gfx::presentFrame();
    // Copying the whole background also wipes the sprite from its previous spot.
    copyScreen(gfx::BackBuffer, background);
    const SpriteSpot spot = SpriteSpots[beatCounter & 7];
    drawSprite(sprite, spot.x, spot.y);
}

}  // namespace

void drawSprite(const data::Picture& p, int32_t x, int32_t y)
{
    if (p.empty() || p.width <= 0 || p.height <= 0) return;
    const int64_t w = p.width;
    // Limited to the complete rows the pixels really hold, so a short picture loses its lower part
    // instead of being read past its end.
    const int64_t h = std::min<int64_t>(p.height, static_cast<int64_t>(p.pixels.size()) / w);
    for (int64_t j = 0; j < h; ++j) {
        const int64_t row = y + j;
        if (row < 0 || row >= 200) continue;
        const uint8_t* source = p.pixels.data() + j * w;
        uint8_t* target = gfx::BackBuffer + row * 320;
        // Clips left and right in 64 bits, so extreme positions cannot overflow. With x = -5
        // drawing starts at source column 5; with x = 310 and a width of 32 it stops after 10
        // columns.
        const int64_t from = std::max<int64_t>(0, -static_cast<int64_t>(x));
        const int64_t to = std::min<int64_t>(w, 320 - static_cast<int64_t>(x));
        for (int64_t i = from; i < to; ++i) {
            const uint8_t v = source[i];
            if (v != SpriteHole) target[x + i] = v;
        }
    }
}

// Rewrites the pixels in place as indices into the background's palette while p keeps its old one.
// A second call would look up the new indices in the wrong palette, so it may run only once per
// load.
void remapSprite(data::Picture& p, const data::Picture& background)
{
    if (p.empty() || !p.hasPalette() || !background.hasPalette()) return;
    const size_t n = std::min(p.pixels.size(),
                              static_cast<size_t>(std::max(p.width, 0)) * static_cast<size_t>(std::max(p.height, 0)));
    for (size_t i = 0; i < n; ++i) {
        const uint8_t v = p.pixels[i];
        // Colour 0 is the gap in the sprite as loaded and becomes SpriteHole, the value drawSprite
        // skips. Other values index three palette bytes each: colour 5 starts at byte 15.
        p.pixels[i] = v == 0 ? SpriteHole : static_cast<uint8_t>(data::nearestColour(background, &p.palette[v * 3]));
    }
}

void slidesLoad()
{
    data::loadPicture(opas1, data::member::Slide1);
    data::loadPicture(opas2, data::member::Slide2);
    data::loadPicture(kaikki, data::member::SlideCrowd);
    data::loadPicture(sprite, data::member::Stone);
    data::loadPicture(homeboy, data::member::SlidePortrait);
    data::loadPicture(solmu, data::member::SlideKnot);
    data::loadPicture(idiot, data::member::SlideIdiot);
}

void slidesShowOpas1() { show(opas1); }
void slidesDropOpas1() { data::releasePicture(opas1); }
void slidesShowKaikki() { show(kaikki); }
void slidesIdle() {}

void slidesStartOpas2()
{
    gfx::blackOutDac();
    copyScreen(platform::VideoMemory, opas2);
    // spriteFrame calls presentFrame before it draws, so the BackBuffer must already hold the
    // picture for the first frame.
    copyScreen(gfx::BackBuffer, opas2);
    if (opas2.hasPalette()) {
        data::uploadPicturePalette(opas2);
        data::usePicturePalette(opas2);
    }
    core::setFrameHandler(slidesOpas2Frame);
    core::setSyncHook(slidesOnSync);
    // slidesStartSolmu does no remapping and draws the sprite with these same indices.
    remapSprite(sprite, opas2);
}

void slidesDropOpas2()
{
    // Both callbacks are removed before the release because slidesOpas2Frame reads this picture.
    core::setFrameHandler(nullptr);
    core::setSyncHook(nullptr);
    data::releasePicture(opas2);
}

void slidesShowHomeboy() { show(homeboy); }

// Stops the animation but leaves the screen and the loaded pictures as they are.
void slidesHalt()
{
    core::setFrameHandler(nullptr);
    core::setSyncHook(nullptr);
}

void slidesStartSolmu()
{
    core::setFrameHandler(slidesSolmuFrame);
    core::setSyncHook(slidesOnSync);
    gfx::blackOutDac();
    copyScreen(platform::VideoMemory, solmu);
    copyScreen(gfx::BackBuffer, solmu);
    if (solmu.hasPalette()) {
        data::usePicturePalette(solmu);
        data::uploadPicturePalette(solmu);
    }
}

void slidesShowIdiot() { show(idiot); }

void slidesOpas2Frame() { spriteFrame(opas2); }
void slidesSolmuFrame() { spriteFrame(solmu); }

void slidesOnSync()
{
    // Only the count changes here; the sprite moves when the next spriteFrame reads it.
    beatCounter = beatCounter + 1;
    gfx::startWhiteFlash();
}

// The running count, not reduced to the 0..7 used for the spots.
int32_t slidesBeat() { return beatCounter; }
const data::Picture& slidesSprite() { return sprite; }

void slidesReset()
{
    beatCounter = 0;
    // Clears the pictures but not the callbacks, which slidesHalt removes.
    for (auto* p : {&opas1, &opas2, &kaikki, &sprite, &homeboy, &solmu, &idiot}) *p = data::Picture{};
}

}  // namespace effects
