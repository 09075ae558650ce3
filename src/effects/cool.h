// The warped textures.
#pragma once

#include <cstdint>

#include "data/picture.h"

namespace effects {

void coolLoad();
void coolStart();
void coolSwitch();
void coolStop();
void coolFrame();

// The texture the warp reads: the first cool texture from program start, the
// second from coolSwitch on (the credits warp it again).
extern const data::Picture* SharedTexture;

// Rebuilds the shift tables from tickCountC and tickCountA, writes both
// counters back (ticks that came in meanwhile are dropped) and fills the
// 320x200 destination from the shared texture.
void drawTextureWarp(uint8_t* destination);
// The two tables for a warp time T and amplitude clock A.
void buildWarpTables(uint32_t t, uint32_t a);

// Back to program start (tests).
void coolReset();

}  // namespace effects
