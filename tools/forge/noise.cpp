/*
 * Builds repeatable pseudo-random values and seamlessly tiling 2D noise from integer hashes. The
 * noise functions keep no state, so equal arguments give equal results. Scatter advances its own
 * state on every draw, so call order matters.
 */
#include "forge/noise.h"

#include <cmath>

namespace forge {

uint32_t hash32(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

double hashUnit(int a, int b, uint32_t seed)
{
    const uint32_t h = hash32(static_cast<uint32_t>(a) * 0x9E3779B1u ^
                              hash32(static_cast<uint32_t>(b) + seed * 0x85EBCA77u));
    return (h >> 8) / 16777215.0;
}

namespace {

int wrap(int v, int period)
{
    // The remainder takes the sign of v: with period 4, -1 gives -1, then 3.
    const int m = v % period;
    return m < 0 ? m + period : m;
}

double smooth(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

}  // namespace

double tileNoise(double x, double y, int period, uint32_t seed)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const int x0 = wrap(static_cast<int>(fx), period), y0 = wrap(static_cast<int>(fy), period);
    // Wrapping the neighbour joins the tile's edges: with period 4, x0 = 3 gives x1 = 0.
    const int x1 = wrap(x0 + 1, period), y1 = wrap(y0 + 1, period);
    const double tx = smooth(x - fx), ty = smooth(y - fy);
    const double a = hashUnit(x0, y0, seed), b = hashUnit(x1, y0, seed);
    const double c = hashUnit(x0, y1, seed), d = hashUnit(x1, y1, seed);
    const double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
    return top + (bottom - top) * ty;
}

double tileFbm(double x, double y, int period, int octaves, uint32_t seed)
{
    double sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += tileNoise(x, y, period, seed + static_cast<uint32_t>(o) * 101u) * weight;
        total += weight;
        x *= 2;
        y *= 2;
        // Growing with the coordinates, this keeps every octave repeating over the original tile.
        period *= 2;
        weight *= 0.5;
    }
    // Three octaves weigh 1.75 in total; dividing keeps the result within 0 to 1.
    return sum / total;
}

uint32_t Scatter::next()
{
    // xorshift32
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // A zero state would stay zero forever.
    return state_;
}

double Scatter::unit() { return (next() >> 8) / 16777215.0; }

// unit() can return exactly 1, so hi is reachable.
double Scatter::range(double lo, double hi) { return lo + (hi - lo) * unit(); }

}  // namespace forge
