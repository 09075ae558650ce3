#include "gfx/mapfill.h"

#include <cstring>

namespace gfx {

int32_t ColumnShiftTable[256] = {};
uint8_t RowShiftTable[256] = {};

namespace {

inline void storePair(uint8_t* at, uint8_t first, uint8_t second)
{
    const uint16_t pair = static_cast<uint16_t>(first | (second << 8));
    std::memcpy(at, &pair, sizeof pair);
}

}  // namespace

void fillMapped(uint8_t* destination, const uint8_t* byteMap, const uint16_t* wordMap, const uint8_t* texture)
{
    const int32_t* shift = ColumnShiftTable;
    const auto texel = [=](int p) -> uint8_t {
        const uint32_t b = byteMap[p];
        const uint32_t column = ((static_cast<uint32_t>(shift[b]) + wordMap[p]) >> 8) & 0xFF;
        return texture[(b << 8) | column];
    };
    for (int p = 0; p < FillPixels; p += 2) storePair(destination + p, texel(p), texel(p + 1));
}

void fillMappedWarped(uint8_t* destination, const uint8_t* byteMap, const uint16_t* wordMap, const uint8_t* texture,
                      uint32_t k)
{
    const int32_t* shift = ColumnShiftTable;
    const uint8_t* rowShift = RowShiftTable;
    const uint32_t kk = k & 0xFF;
    const auto texel = [=](int p) -> uint8_t {
        const uint32_t c = static_cast<uint32_t>(shift[byteMap[p]]);
        const uint32_t w = wordMap[p];
        const uint32_t row = (((c >> 8) & 0xFF) + rowShift[w >> 8] + kk) & 0xFF;
        const uint32_t column = ((c + w) >> 8) & 0xFF;
        return texture[(row << 8) | column];
    };
    for (int p = 0; p < FillPixels; p += 2) storePair(destination + p, texel(p), texel(p + 1));
}

void fillMappedShaded(uint8_t* destination, const uint8_t* byteMap, const uint16_t* wordMap, const uint8_t* texture,
                      uint32_t packed, const uint8_t* shadeMap, const uint8_t* shadeTable)
{
    const uint32_t k = packed & 0xFF;
    const uint32_t m = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(packed >> 16)));
    const auto texel = [=](int p) -> uint8_t {
        const uint32_t row = (byteMap[p] + k) & 0xFF;
        const uint32_t column = ((wordMap[p] + m) >> 8) & 0xFF;
        return shadeTable[(static_cast<uint32_t>(shadeMap[p]) << 8) | texture[(row << 8) | column]];
    };
    for (int p = 0; p < FillPixels; p += 2) storePair(destination + p, texel(p), texel(p + 1));
}

}  // namespace gfx
