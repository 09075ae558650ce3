// A palette of a picture's own for a full-colour picture of more than 256
// colours: median cut in the DAC's 6-bit space, refined by k-means, then
// Floyd-Steinberg error diffusion onto it.
#pragma once

#include <cstdint>
#include <vector>

#include "data/picture.h"

namespace pack {

// `rgba`: width * height straight-alpha pixels. Keyed: pixels with alpha
// below one half become index 0 (black), the picture's colours use entries 1
// up; otherwise alpha is ignored.
data::Picture reduceColours(int width, int height, const std::vector<uint8_t>& rgba, bool keyed);

}  // namespace pack
