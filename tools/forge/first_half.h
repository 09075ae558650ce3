// The pictures of the opening half of the show, one function each, so that
// tests and tools can look at a picture without building the archive.
#pragma once

#include <cstdint>
#include <vector>

#include "data/picture.h"

namespace forge {

// The landscape's two reserved entries.
inline constexpr int RiverReflectionIndex = 0;
inline constexpr int RiverSilhouetteIndex = 255;
inline constexpr int RiverHorizonRow = 100;

data::Picture drawAdvice();        // graffa\advice.scx, 320x200
data::Picture drawRiver();         // graffa\river.scx, 320x200
data::Picture drawMushroomMask();  // graffa\thmshrm.scx, 320x100
data::Picture drawRaveOn();        // graffa\raveon.scx, 320x200
data::Picture drawKivoStill();     // graffa\kivo.scx, 320x200

data::Picture drawSwirlTexture();   // textures\kivo.scx, 256x256
data::Picture drawTunnelTexture();  // textures\tunnel.scx, 256x256, in analtextPalette()
data::Picture drawCoolTexture();    // textures\cool.scx, 256x256
data::Picture drawChromeTexture();  // textures\cool2.scx, 256x256

// ccbs\analtext.pal: ramps from black to full colour, one per hue.
std::vector<uint8_t> analtextPalette();
// kivo.pal: a 6x7x6 lattice over the RGB cube and four greys.
std::vector<uint8_t> kivoPalette();
// kivot\kivoN.scx, n = 1..4: orb, ring, star, flower, in kivoPalette() indices.
data::Picture drawGlow(int n);

}  // namespace forge
