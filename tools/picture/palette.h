// 6-bit VGA palettes and the 8-bit colours of pictures made on a computer of
// today: the conversions both ways, shared by the forge and the pack tool.
#pragma once

#include <cstdint>
#include <vector>

namespace picture {

// VGA DAC values are 6-bit. to8 is the scan-out rule (v * 255 + 31) / 63;
// to6 rounds to the nearest 6-bit value, so to6(to8(v)) == v for all 64.
uint8_t to6(uint8_t v8);
uint8_t to8(uint8_t v6);
// 768 bytes of 8-bit RGB (or fewer entries; the rest black) to a 6-bit palette.
std::vector<uint8_t> palette8To6(const uint8_t* rgb8, int entries);
std::vector<uint8_t> palette6To8(const std::vector<uint8_t>& palette6);

}  // namespace picture
