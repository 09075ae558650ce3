// Wrap-around noise for textures that tile: every function here repeats with
// the period it is given, so column 255 meets column 0 without a seam.
#pragma once

#include <cstdint>

namespace forge {

// A well-mixed 32-bit hash (the forge's only source of "randomness").
uint32_t hash32(uint32_t v);
// Uniform 0..1 from a hash of (a, b, seed).
double hashUnit(int a, int b, uint32_t seed);

// Smooth value noise in 0..1 on a lattice of period x period cells; x and y
// are in lattice units, so the noise repeats every `period` units.
double tileNoise(double x, double y, int period, uint32_t seed);
// Octaves of tileNoise, each twice as fine and half as strong; 0..1.
// x and y in units of the first octave's cells (period cells per tile).
double tileFbm(double x, double y, int period, int octaves, uint32_t seed);

// A small deterministic generator for placing things (stars, grass blades).
class Scatter {
public:
    explicit Scatter(uint32_t seed) : state_(seed ? seed : 1) {}
    uint32_t next();
    double unit();                       // 0..1
    double range(double lo, double hi);  // lo..hi
private:
    uint32_t state_;
};

}  // namespace forge
