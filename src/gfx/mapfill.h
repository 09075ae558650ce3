// Whole-frame texture fills driven by the precalculated maps: every pixel looks
// up a texel of a 256x256 texture (wrapping both ways) through a byte map, a
// word map (8.8) and the per-frame shift tables.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace gfx {

inline constexpr int FillPixels = static_cast<int>(platform::ScreenBytes);
inline constexpr int TextureBytes = 65536;

// Column shift per byte-map value, 8.8; written in full by the caller before
// each fill.
extern int32_t ColumnShiftTable[256];
// Row offset per whole part of the word-map value, for fillMappedWarped.
extern uint8_t RowShiftTable[256];

// row = b, column = high byte of the 16-bit sum ColumnShiftTable[b] + w.
void fillMapped(uint8_t* destination, const uint8_t* byteMap, const uint16_t* wordMap, const uint8_t* texture);
// row = bits 8..15 of ColumnShiftTable[b] + RowShiftTable[w >> 8] + k,
// column as in fillMapped.
void fillMappedWarped(uint8_t* destination, const uint8_t* byteMap, const uint16_t* wordMap, const uint8_t* texture,
                      uint32_t k);
// row = b + (low byte of packed), column = high byte of w + (high half of packed,
// signed); the texel goes out through shadeTable[shadeMap[p] * 256 + texel].
void fillMappedShaded(uint8_t* destination, const uint8_t* byteMap, const uint16_t* wordMap, const uint8_t* texture,
                      uint32_t packed, const uint8_t* shadeMap, const uint8_t* shadeTable);

}  // namespace gfx
