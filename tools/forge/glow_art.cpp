// The glow sprites and the palette they are drawn in.
#include <algorithm>
#include <cmath>

#include "forge/canvas.h"
#include "forge/first_half.h"

namespace forge {

namespace {

// The edges may be given in falling order, which turns the ramp round: smoothstep(1.0, 0.86, x) is
// 1 up to 0.86, 0.5 at 0.93 and 0 from 1.0 on. Equal edges would divide by zero.
double smoothstep(double a, double b, double x)
{
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

struct Glow {
    int width;
    Colour hue;    // the halo
    Colour heart;  // the core, towards white
    // (nx, ny): -1..1 across the width, the same scale upwards (round on a
    // 4:3 screen); returns (halo, core) strengths.
    std::pair<double, double> (*shape)(double nx, double ny);
};

std::pair<double, double> orb(double nx, double ny)
{
    const double r = std::hypot(nx, ny);
    return {std::exp(-r * r * 5.0) * 1.1, 1 - smoothstep(0.12, 0.3, r)};
}

// Both strengths depend only on the distance from a circle of radius 0.58. On it the halo sums to
// 1.35, which drawGlow caps at 1.
std::pair<double, double> ring(double nx, double ny)
{
    const double d = std::abs(std::hypot(nx, ny) - 0.58);
    return {std::exp(-(d / 0.1) * (d / 0.1)) + 0.35 * std::exp(-(d / 0.3) * (d / 0.3)),
            std::exp(-(d / 0.035) * (d / 0.035))};
}

std::pair<double, double> star(double nx, double ny)
{
    const double ax = std::abs(nx), ay = std::abs(ny);
    const double r = std::hypot(nx, ny);
    const double arms = std::exp(-ay * 22) * std::exp(-ax * 2.4) + std::exp(-ax * 22) * std::exp(-ay * 2.4);
    // u runs along the diagonal and w across it; the absolute values fold all four quadrants into
    // one, so one formula gives four rays.
    const double u = (ax + ay) / std::sqrt(2.0), w = std::abs(ax - ay) / std::sqrt(2.0);
    const double diagonal = 0.45 * (std::exp(-w * 30) * std::exp(-u * 5));
    return {arms + diagonal + std::exp(-r * r * 14), 1 - smoothstep(0.04, 0.16, r) + 0.5 * arms * std::exp(-r * 3)};
}

std::pair<double, double> flower(double nx, double ny)
{
    const double r = std::hypot(nx, ny);
    const double a = std::atan2(ny, nx);
    // The cosine's magnitude peaks six times a turn, so there are six petals, reaching 0.84 at
    // their tips. The 0.22 floor keeps the division below away from zero.
    const double petal = 0.22 + 0.62 * std::pow(std::abs(std::cos(3 * a)), 1.4);
    const double f = r / petal;
    const double edge = std::exp(-(f - 0.8) * (f - 0.8) * 18);  // bright petal rims
    return {std::exp(-f * f * 2.2) * 0.8 + 0.5 * edge, 1 - smoothstep(0.06, 0.2, r)};
}

const Glow Glows[4] = {
    {240, hex(0xff8a1a), hex(0xfff2b0), orb},
    {300, hex(0x20d8ff), hex(0xe0ffff), ring},
    {372, hex(0xff40c0), hex(0xffe0ff), star},
    {280, hex(0x9a4aff), hex(0xe8ff60), flower},
};

}  // namespace

std::vector<uint8_t> kivoPalette()
{
    std::vector<Colour> colours;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 7; ++g)
            for (int b = 0; b < 6; ++b) colours.push_back({r / 5.0, g / 6.0, b / 5.0, 1});
    // The lattice takes 6 * 7 * 6 = 252 entries, so these four fill the table to 256. Its red and
    // green steps meet only at black and white, hence the separate greys.
    for (const int grey : {13, 26, 38, 50}) colours.push_back({grey / 63.0, grey / 63.0, grey / 63.0, 1});
    return paletteFromColours(colours);
}

data::Picture drawGlow(int n)
{
    const Glow& g = Glows[std::clamp(n, 1, 4) - 1];
    const int w = g.width;
    const int h = static_cast<int>(std::lround(w / PixelAspect));
    Canvas c(w, h);
    c.shade([&](int x, int y) {
        const double nx = (x + 0.5 - w / 2.0) / (w / 2.0);
        // Dividing by half the width, not the height, keeps one scale both ways: in the 240x200
        // orb the bottom row gets 99.5 / 120 * 1.2 = 0.995.
        const double ny = (y + 0.5 - h / 2.0) / (w / 2.0) * PixelAspect;
        auto [halo, core] = g.shape(nx, ny);
        // Fade to true black before the frame's edge.
        const double fade = smoothstep(1.0, 0.86, std::max(std::abs(nx), std::abs(ny) * w / (h * PixelAspect)));
        halo *= fade;
        // Clamped before the fade because a shape may exceed 1: the star's core is 2 at its exact
        // centre.
        core = std::clamp(core, 0.0, 1.0) * fade;
        Colour col = scaled(g.hue, std::min(halo, 1.0));
        col = mix(col, g.heart, core);
        col.a = 1;
        return col;
    });
    FixedMapping m;
    m.dither = Dither::Ordered;
    m.strength = 5.0;  // under half a green step, so black stays black
    return mapToPalette(c, kivoPalette(), m);
}

}  // namespace forge
