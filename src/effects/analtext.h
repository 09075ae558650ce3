// The shaded text tunnel.
#pragma once

#include <cstdint>

#include "data/picture.h"
#include "gfx/text.h"

namespace effects {

void analtextLoad();
void analtextStart();
void analtextStop();
void analtextFrame();
void analtextOnSync();

inline constexpr int AnaltextLineCount = 36;
extern const gfx::TextLine AnaltextLines[AnaltextLineCount + 1];

// Entry s * 256 + t: the palette index that shows texture colour t at
// brightness s / 63.
inline constexpr int ShadeTableBytes = 64 * 256;
extern uint8_t ShadeTable[ShadeTableBytes];

// The column sway at a tickCountA, in 1/256 texel columns.
int32_t analtextSway(uint32_t tickA);
const data::Picture& analtextTexture();
void analtextReset();

}  // namespace effects
