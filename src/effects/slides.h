// The slideshow with the hopping sprite.
#pragma once

#include <cstdint>

#include "data/picture.h"

namespace effects {

void slidesLoad();
void slidesShowOpas1();
void slidesDropOpas1();
void slidesShowKaikki();
void slidesIdle();
void slidesStartOpas2();
void slidesDropOpas2();
void slidesShowHomeboy();
void slidesHalt();
void slidesStartSolmu();
void slidesShowIdiot();
void slidesOpas2Frame();
void slidesSolmuFrame();
void slidesOnSync();

struct SpriteSpot {
    int32_t x;
    int32_t y;
};
extern const SpriteSpot SpriteSpots[8];
// After the remap this sprite value marks a pixel that is not drawn.
inline constexpr uint8_t SpriteHole = 3;

// Draws the sprite's pixels other than SpriteHole with its top-left corner at
// (x, y) of the BackBuffer, clipped to the frame.
void drawSprite(const data::Picture& sprite, int32_t x, int32_t y);
// Turns the sprite's own colours into the background's (0 becomes the hole).
void remapSprite(data::Picture& sprite, const data::Picture& background);

int32_t slidesBeat();
const data::Picture& slidesSprite();
// Back to program start (tests).
void slidesReset();

}  // namespace effects
