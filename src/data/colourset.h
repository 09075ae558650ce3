// A palette with its colour cube: the palette index that stands for every
// 6-bit colour, so colours can be mixed and turned back into indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace data {

inline constexpr size_t ColourSetPaletteBytes = 768;
inline constexpr size_t ColourCubeBytes = 64 * 64 * 64;
inline constexpr size_t ColourSetBytes = ColourSetPaletteBytes + ColourCubeBytes;  // 262912

// One buffer: the palette in bytes 0..767, the cube from byte 768 on; the index
// for (r, g, b) is cube byte r * 4096 + g * 64 + b.
struct ColourSet {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(ColourSetBytes, 0);

    uint8_t* palette() { return bytes.data(); }
    const uint8_t* palette() const { return bytes.data(); }
    uint8_t* cube() { return bytes.data() + ColourSetPaletteBytes; }
    const uint8_t* cube() const { return bytes.data() + ColourSetPaletteBytes; }
    uint8_t indexFor(int red, int green, int blue) const
    {
        return cube()[static_cast<size_t>(red) * 4096 + static_cast<size_t>(green) * 64 + static_cast<size_t>(blue)];
    }
};

// Reads the palette member into bytes 0..767 and the cube member after it.
// False when either member is missing; what was not read keeps its old bytes.
bool loadColourSet(uint8_t* buffer, const char* paletteMember, const char* cubeMember);
inline bool loadColourSet(ColourSet& set, const char* paletteMember, const char* cubeMember)
{
    if (set.bytes.size() != ColourSetBytes) set.bytes.assign(ColourSetBytes, 0);
    return loadColourSet(set.bytes.data(), paletteMember, cubeMember);
}

}  // namespace data
