// Drawing that steps through a source image in 16.16 fixed point: the
// whole-frame zoom about the centre, the scaled spans, and the scaled picture
// built on the keyed span.
#pragma once

#include <cstdint>

namespace data {
struct Picture;
}

namespace gfx {

inline constexpr uint32_t ZoomFactorLimit = 0x10000;

// Truncation toward zero to 32 bits, as the sprite geometry converts; values
// beyond the range (a scale near zero) saturate instead of being undefined.
inline int32_t truncToInt32(double value)
{
    if (!(value > -2147483648.0)) return INT32_MIN;
    if (!(value < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// Fills all 64000 pixels of a 320x200 destination with the 320x200 source
// magnified about (160, 100). Factors above 1.0 (0x10000) would read outside
// the source and are taken as 1.0.
void zoomFromCentre(const uint8_t* source, uint32_t factor, uint8_t* destination);

// count destination bytes, the source pixel at (position >> 16) of the source
// row remapped and blended over the byte already there: blend[d * 256 + remap[v]].
void spanScaledBlend(uint8_t* destination, int32_t count, const uint8_t* sourceRow, uint32_t step,
                     const uint8_t* remap, const uint8_t* blend, uint32_t position);
// count destination bytes, each written with its source pixel unless that is 0.
void spanScaledKeyed(uint8_t* destination, int32_t count, const uint8_t* sourceRow, uint32_t step,
                     uint32_t position);

// Cuts a scaled run down to the pixels that land inside the 320-pixel row and
// read a column inside a source row of sourceWidth pixels. x, count and
// position are updated; false when nothing of the run is left.
bool clipScaledSpan(int32_t& x, int32_t& count, uint32_t& position, uint32_t step, int32_t sourceWidth);

// The picture scaled by scale (16.16) about (cx, cy) into the BackBuffer,
// colour 0 skipped. Only what lies inside the frame and reads inside the
// picture is drawn.
void drawZoomedPicture(float cx, float cy, int32_t scale, const data::Picture& picture);

}  // namespace gfx
