// Drawing that steps through a source image in 16.16 fixed point: the
// whole-frame zoom about the centre, the scaled spans, and the scaled picture
// built on the keyed span.
#pragma once

#include <algorithm>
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
void spanScaledBlend(uint8_t* destination, int32_t count, const uint8_t* sourceRow, uint32_t step, const uint8_t* remap,
                     const uint8_t* blend, uint32_t position);
// count destination bytes, each written with its source pixel unless that is 0.
void spanScaledKeyed(uint8_t* destination, int32_t count, const uint8_t* sourceRow, uint32_t step, uint32_t position);

// A scaled run of count pixels from frame column x, reading a picture's
// pixels as one flat buffer of sourceSize bytes from rowOffset on: a position
// past the row's end reads on into the rows below, as the span's plain pointer
// walk does. Calls draw(x, count, row, position) for each stretch that lies
// inside the frame's 320 columns and reads inside the buffer; row points into
// the buffer and position is what is left of the 16.16 start. Positions wrap
// at 32 bits as the span's own register does.
template <class Draw>
void forEachScaledRun(int32_t x, int32_t count, uint32_t position, uint32_t step, const uint8_t* pixels,
                      int64_t sourceSize, int64_t rowOffset, Draw draw)
{
    const int64_t first = x < 0 ? -static_cast<int64_t>(x) : 0;
    const int64_t end = std::min<int64_t>(count, 320 - static_cast<int64_t>(x));
    // The columns of the row that still lie inside the buffer, as 16.16 bounds.
    const int64_t lowColumn = std::max<int64_t>(0, -rowOffset);
    const int64_t highColumn = std::min<int64_t>(sourceSize - rowOffset, int64_t{1} << 16);
    if (first >= end || lowColumn >= highColumn) return;
    const int64_t low = lowColumn << 16;
    const int64_t high = highColumn << 16;
    const int64_t wrap = int64_t{1} << 32;
    const auto ceilDiv = [](int64_t a, int64_t b) { return (a + b - 1) / b; };
    for (int64_t k = first; k < end;) {
        const int64_t p = static_cast<uint32_t>(position + static_cast<uint32_t>(k) * step);
        // Up to segmentEnd the position grows without wrapping.
        const int64_t segmentEnd = step == 0 ? end : std::min(end, k + ceilDiv(wrap - p, step));
        int64_t from = k;
        int64_t to = segmentEnd;
        if (p < low) from = step == 0 ? segmentEnd : k + ceilDiv(low - p, step);
        if (p >= high) to = k;
        else if (step != 0) to = std::min(segmentEnd, k + ceilDiv(high - p, step));
        if (from < to) {
            const int64_t at = p + (from - k) * step;
            draw(static_cast<int32_t>(x + from), static_cast<int32_t>(to - from), pixels + rowOffset + (at >> 16),
                 static_cast<uint32_t>(at & 0xFFFF));
        }
        k = segmentEnd;
    }
}

// The picture scaled by scale (16.16) about (cx, cy) into the BackBuffer,
// colour 0 skipped. Source rows are read as one flat buffer; only what lies
// inside the frame and reads inside the picture's pixels is drawn.
void drawZoomedPicture(float cx, float cy, int32_t scale, const data::Picture& picture);

}  // namespace gfx
