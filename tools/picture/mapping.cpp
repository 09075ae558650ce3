/*
 * Maps each RGBA pixel to an index into a range of a 6-bit palette. The range is first widened to
 * 8 bits, then pixels are taken row by row, left to right: keyed-out ones become 0, others are
 * shifted by the dither and matched to the nearest entry. Diffusion depends on that order, as each
 * pixel passes its error on to ones not yet visited.
 */
#include "picture/mapping.h"

#include <algorithm>
#include <cassert>

#include "picture/palette.h"

namespace picture {
namespace {

// Holds each of 0 to 63 once, so the offsets made from it average to zero over a tile.
constexpr int Bayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

}  // namespace

data::Picture mapToPalette(int w, int h, const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& palette6,
                           const FixedMapping& options)
{
    assert(palette6.size() == static_cast<size_t>(data::ScxPaletteBytes));
    assert(rgba.size() == static_cast<size_t>(w) * h * 4);
    const int first = std::clamp(options.first, 0, 255);
    // At least one entry is left and first + count stays within 256, so the index written below
    // fits a byte.
    const int count = std::clamp(options.count, 1, 256 - first);
    // Match in the DAC's 8-bit output space.
    std::vector<int> pal(static_cast<size_t>(count) * 3);
    for (int i = 0; i < count * 3; ++i) pal[i] = to8(palette6[first * 3 + i]);
    // Returns an index relative to `first`. The strict comparison gives a tie to the lower entry.
    auto nearest = [&](double r, double g, double b) {
        int best = 0;
        double bestD = 1e300;
        for (int i = 0; i < count; ++i) {
            const double dr = pal[i * 3] - r, dg = pal[i * 3 + 1] - g, db = pal[i * 3 + 2] - b;
            const double d = dr * dr + dg * dg + db * db;
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        return best;
    };

    data::Picture picture;
    picture.width = w;
    picture.height = h;
    picture.palette = palette6;
    picture.pixels.assign(static_cast<size_t>(w) * h, 0);
    // Error carried to this row and the next (Floyd-Steinberg).
    const size_t row = static_cast<size_t>(w + 2) * 3;
    std::vector<double> errors(row * 2, 0.0);
    double* err = errors.data();
    double* errNext = err + row;
    for (int y = 0; y < h; ++y) {
        std::fill(errNext, errNext + row, 0.0);
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            // A keyed-out pixel drops the error that reached it and passes none on. reduceColours
            // gives `first` as 1 when keyed, so there no visible pixel gets index 0.
            if (options.keyed && rgba[i * 4 + 3] < 128) {
                picture.pixels[i] = 0;
                continue;
            }
            double c[3] = {double(rgba[i * 4]), double(rgba[i * 4 + 1]), double(rgba[i * 4 + 2])};
            if (options.dither == Dither::Ordered) {
                // At strength 1 a cell of 0 gives -3.9375 and a cell of 63 gives +3.9375; the same
                // shift on all three channels changes brightness, not hue.
                const double d = ((Bayer8[y & 7][x & 7] + 0.5) / 64.0 - 0.5) * 8.0 * options.strength;
                for (double& v : c) v += d;
            } else if (options.dither == Dither::Diffusion) {
                for (int k = 0; k < 3; ++k) c[k] += err[(x + 1) * 3 + k];
            }
            const int n = nearest(c[0], c[1], c[2]);
            picture.pixels[i] = static_cast<uint8_t>(first + n);
            if (options.dither == Dither::Diffusion) {
                for (int k = 0; k < 3; ++k) {
                    // The limit stops error from piling up across areas whose colour the palette
                    // cannot come near. An error of 16 is shared as 7 right, 3 below left, 5 below
                    // and 1 below right.
                    const double e = std::clamp(c[k] - pal[n * 3 + k], -64.0, 64.0);
                    err[(x + 2) * 3 + k] += e * 7 / 16;
                    errNext[x * 3 + k] += e * 3 / 16;
                    errNext[(x + 1) * 3 + k] += e * 5 / 16;
                    errNext[(x + 2) * 3 + k] += e * 1 / 16;
                }
            }
        }
        // The next row's errors become current; the old buffer is zeroed at the top of the loop.
        std::swap(err, errNext);
    }
    return picture;
}

}  // namespace picture
