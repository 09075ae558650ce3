#include "gfx/mapfill.h"

#include <array>
#include <cstring>

#include "system/memory.h"

namespace gfx {

int32_t ColumnShiftTable[256] = {};
uint8_t RowShiftTable[256] = {};

namespace {

// The warped fill looks its texel up at (row << 9) | (sum >> 8), where sum is
// the 17-bit column sum before it wraps: each texture row is laid out twice in
// a row of 512, so the wrap costs nothing per pixel. What depends only on the
// byte map's value goes into one table per call (the row in bits 17..24, the
// column shift in bits 0..15), the row shift of the word map into another.
// Measured against the plain loops, each fill keeps the form that ran fastest.
constexpr int WideRow = 512;
std::array<uint32_t, 256> ByByte;
std::array<uint32_t, 256> ByWordRow;

// The widened texture is kept from one call to the next: the effects change
// their texture only when they start or switch, and checking that the texels
// are still the same costs far less than writing the 128 KB again. The check
// is by content, so a buffer that comes back with other texels in it is seen.
class WideTexture {
    static bool sameTexels(const uint8_t* a, const uint8_t* b) { return sys::sameBytes(a, b, TextureBytes); }

public:
    const uint8_t* of(const uint8_t* texture)
    {
        if (!filled_ || !sameTexels(source_.data(), texture)) {
            std::memcpy(source_.data(), texture, TextureBytes);
            for (int r = 0; r < 256; ++r) {
                std::memcpy(wide_.data() + r * WideRow, texture + r * 256, 256);
                std::memcpy(wide_.data() + r * WideRow + 256, texture + r * 256, 256);
            }
            filled_ = true;
        }
        return wide_.data();
    }

private:
    std::array<uint8_t, TextureBytes> source_;  // what wide_ was made from
    std::array<uint8_t, 256 * WideRow> wide_;
    bool filled_ = false;
};

WideTexture Wide;

inline void storeQuad(uint8_t* at, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    const uint32_t quad = a | b << 8 | c << 16 | d << 24;
    std::memcpy(at, &quad, sizeof quad);
}

}  // namespace

void fillMapped(uint8_t* destination, const uint8_t* byteMap, const uint16_t* wordMap, const uint8_t* texture)
{
    const int32_t* shift = ColumnShiftTable;
    const auto texel = [=](int p) -> uint32_t {
        const uint32_t b = byteMap[p];
        const uint32_t column = ((static_cast<uint32_t>(shift[b]) + wordMap[p]) >> 8) & 0xFF;
        return texture[(b << 8) | column];
    };
    for (int p = 0; p < FillPixels; p += 4)
        storeQuad(destination + p, texel(p), texel(p + 1), texel(p + 2), texel(p + 3));
}

void fillMappedWarped(uint8_t* destination, const uint8_t* byteMap, const uint16_t* wordMap, const uint8_t* texture,
                      uint32_t k)
{
    for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t c = static_cast<uint32_t>(ColumnShiftTable[b]);
        ByByte[b] = (((c >> 8) + k) & 0xFF) << 17 | (c & 0xFFFF);
        ByWordRow[b] = uint32_t{RowShiftTable[b]} << 17;
    }
    const uint32_t* byByte = ByByte.data();
    const uint32_t* byWordRow = ByWordRow.data();
    const uint8_t* wide = Wide.of(texture);
    const auto texel = [=](int p) -> uint32_t {
        const uint32_t w = wordMap[p];
        return wide[((byByte[byteMap[p]] + byWordRow[w >> 8] + w) >> 8) & 0x1FFFF];
    };
    for (int p = 0; p < FillPixels; p += 4)
        storeQuad(destination + p, texel(p), texel(p + 1), texel(p + 2), texel(p + 3));
}

void fillMappedShaded(uint8_t* destination, const uint8_t* byteMap, const uint16_t* wordMap, const uint8_t* texture,
                      uint32_t packed, const uint8_t* shadeMap, const uint8_t* shadeTable)
{
    // The column shift is the signed high half of packed; only its low 16 bits
    // reach the column. The rows of this one come out of a table, the texture
    // stays as it is.
    const uint32_t k = packed & 0xFF;
    const uint32_t m = (packed >> 16) & 0xFFFF;
    for (uint32_t b = 0; b < 256; ++b) ByByte[b] = ((b + k) & 0xFF) << 8;
    const uint32_t* rowOf = ByByte.data();
    const auto texel = [=](int p) -> uint32_t {
        const uint32_t column = ((wordMap[p] + m) >> 8) & 0xFF;
        return shadeTable[uint32_t{shadeMap[p]} << 8 | texture[rowOf[byteMap[p]] | column]];
    };
    for (int p = 0; p < FillPixels; p += 4)
        storeQuad(destination + p, texel(p), texel(p + 1), texel(p + 2), texel(p + 3));
}

}  // namespace gfx
