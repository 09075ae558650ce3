/*
 * Converts colour values between 8 and 6 bits, one at a time or as whole palettes.
 */
#include "picture/palette.h"

#include <algorithm>

#include "data/picture.h"
#include "platform/host.h"

namespace picture {

// Adding 127 rounds to nearest: 2 gives 253 / 255 = 0, 3 gives 316 / 255 = 1.
uint8_t to6(uint8_t v8) { return static_cast<uint8_t>((v8 * 63 + 127) / 255); }

uint8_t to8(uint8_t v6) { return platform::dacTo8(std::min<uint8_t>(v6, 63)); }

std::vector<uint8_t> palette8To6(const uint8_t* rgb8, int entries)
{
    std::vector<uint8_t> out(data::ScxPaletteBytes, 0);
    // Entries past 256 are ignored, and a negative number gives an all-black palette.
    const int n = std::clamp(entries, 0, 256);
    for (int i = 0; i < n * 3; ++i) out[i] = to6(rgb8[i]);
    return out;
}

std::vector<uint8_t> palette6To8(const std::vector<uint8_t>& palette6)
{
    std::vector<uint8_t> out(palette6.size());
    for (size_t i = 0; i < palette6.size(); ++i) out[i] = to8(palette6[i]);
    return out;
}

}  // namespace picture
