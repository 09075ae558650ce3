// A full-colour picture drawn into a given 6-bit palette, dithered or not.
#pragma once

#include <cstdint>
#include <vector>

#include "data/picture.h"

namespace picture {

enum class Dither {
    None,
    Ordered,    // 8x8 Bayer: tiles with any period that is a multiple of 8
    Diffusion,  // Floyd-Steinberg
};
struct FixedMapping {
    Dither dither = Dither::Ordered;
    double strength = 1.0;  // ordered: spread in units of 8 (8-bit) per channel
    int first = 0;          // the entries the picture may use: first .. first+count-1
    int count = 256;
    bool keyed = false;  // alpha below one half becomes index 0
};

// `rgba`: width * height pixels of straight-alpha RGBA, 8 bits each. Colours
// are matched in the DAC's 8-bit output space. The picture carries the palette.
data::Picture mapToPalette(int width, int height, const std::vector<uint8_t>& rgba,
                           const std::vector<uint8_t>& palette6, const FixedMapping& options = {});

}  // namespace picture
