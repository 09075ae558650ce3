// Two glowing sprites circling the centre.
#pragma once

#include <cstdint>

namespace data {
struct Picture;
}

namespace effects {

void glowLoad();
void glowStart();
void glowFrame();
void glowStop();

// The frame scaled by s about (cx, cy), every pixel added onto the BackBuffer
// through GlowRemap and GlowBlendTable.
void drawGlowSprite(float cx, float cy, float s, const data::Picture& frame);

// GlowRemap for a brightness: every palette colour darkened (blue a little
// less) and looked up in the colour cube.
void buildGlowRemap(float brightness);
extern uint8_t GlowRemap[256];
// Entry j * 256 + i: the colour for palette colours i and j added, each
// component limited to 63. Built by glowStart, freed by glowStop.
const uint8_t* glowBlendTable();

// What glowFrame last drew, for tests and logs.
struct GlowSprite {
    float cx = 0.0f;
    float cy = 0.0f;
    float scale = 0.0f;
    float brightness = 0.0f;
    int frameNumber = 0;  // 1..4, the member the frame came from
};
struct GlowSprites {
    GlowSprite a;
    GlowSprite b;
};
const GlowSprites& glowSprites();

// Back to program start: colour set, tables and frames freed (tests).
void glowReset();

}  // namespace effects
