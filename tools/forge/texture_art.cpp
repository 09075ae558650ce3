// The four 256x256 textures. Each is a function of (u, v) on the unit torus,
// built from whole-period sines and wrap-around noise, so it tiles both ways.
#include <algorithm>
#include <cmath>

#include "forge/canvas.h"
#include "forge/first_half.h"
#include "forge/noise.h"

namespace forge {

namespace {

constexpr int Size = 256;
constexpr double Tau = 2 * M_PI;

// A palette of the texture's own without dither, then the texture drawn into
// it with an 8x8 ordered dither: the pattern tiles with the texture.
data::Picture tiledReduce(const Canvas& c, double strength)
{
    Reduction r;
    r.dither = 0;
    const std::vector<uint8_t> palette = reduceColours(c, r).palette;
    FixedMapping m;
    m.dither = Dither::Ordered;
    m.strength = strength;
    return mapToPalette(c, palette, m);
}

void shadeTexture(Canvas& c, const std::function<Colour(double u, double v)>& f)
{
    // 2x2 supersampling keeps thin veins from stair-stepping.
    c.shade([&](int x, int y) {
        Colour sum{0, 0, 0, 1};
        for (int sy = 0; sy < 2; ++sy)
            for (int sx = 0; sx < 2; ++sx) {
                const Colour k = f((x + 0.25 + sx * 0.5) / Size, (y + 0.25 + sy * 0.5) / Size);
                sum.r += k.r / 4;
                sum.g += k.g / 4;
                sum.b += k.b / 4;
            }
        return sum;
    });
}

}  // namespace

data::Picture drawSwirlTexture()
{
    Canvas c(Size, Size);
    const Stops marble = {{0, hex(0x08242e)},    {0.2, hex(0x1a7a80)},  {0.36, hex(0x8ad8c8)}, {0.46, hex(0xfff0d8)},
                          {0.56, hex(0xff9ab0)}, {0.74, hex(0xb03a88)}, {0.9, hex(0x4a1258)},  {1, hex(0x1a0624)}};
    shadeTexture(c, [&](double u, double v) {
        const double turb = tileFbm(u * 4, v * 4, 4, 5, 11) - 0.5;
        const double f = std::sin(Tau * (4 * v + u) + turb * 9 + 0.8 * std::sin(Tau * 2 * u));
        Colour col = ramp(marble, 0.5 + 0.5 * f);
        // Dark veins where the bands turn.
        const double vein = std::abs(std::sin(Tau * (4 * v + u) * 0.5 + turb * 4.5 + 0.4 * std::sin(Tau * 2 * u)));
        if (vein < 0.06) col = mix(col, hex(0x12041e), (0.06 - vein) / 0.06 * 0.8);
        return col;
    });
    return tiledReduce(c, 1.0);
}

std::vector<uint8_t> analtextPalette()
{
    // Eight hues, 32 steps each, every step a straight scale of the full
    // colour: darkening a colour by s/63 lands on (or next to) its own ramp.
    const Colour hues[8] = {
        hex(0xff8a3a),  // brick orange
        hex(0xd04a2a),  // burnt red
        hex(0xffd070),  // gold
        hex(0x38e0d0),  // teal
        hex(0x8a6ad8),  // violet
        hex(0xff70b0),  // pink
        hex(0xfff4e8),  // warm white
        hex(0xb0c0d0),  // cold grey
    };
    std::vector<Colour> colours;
    for (const Colour& h : hues)
        for (int k = 1; k <= 32; ++k) colours.push_back(scaled(h, k / 32.0));
    colours[0] = {0, 0, 0, 1};  // entry 0: true black
    return paletteFromColours(colours);
}

data::Picture drawTunnelTexture()
{
    // Bricks, 8 courses of 32 rows, 4 bricks of 64 columns, every other
    // course shifted by half a brick; now and then a teal circuit tile. The
    // joints sit away from the wrap lines, so the seam falls inside bricks.
    Canvas c(Size, Size);
    const Colour mortar = hex(0x4a3a5a);
    c.shade([&](int x, int y) {
        const int yy = (y + 16) & 255;
        const int course = yy / 32;
        const int shift = (course & 1) ? 48 : 16;
        const int bx = ((x + shift) & 255) / 64;
        const int lx = (x + shift) & 63, ly = yy & 31;
        const double grain = tileFbm(x / 16.0, y / 16.0, 16, 3, 5);
        if (lx < 3 || ly < 3) return scaled(mortar, 0.6 + grain * 0.5);
        const double pick = hashUnit(bx, course, 77);
        Colour face;
        if (pick < 0.16) {
            face = hex(0x1a8a84);  // circuit tile
            const bool trace = (ly == 16 || ly == 17) || ((lx == 20 || lx == 21) && ly > 16) ||
                               ((lx == 44 || lx == 45) && ly < 17);
            const double pad = std::hypot(lx - 20.5, (ly - 26.5) * 1.2);
            if (trace) face = hex(0xffd070);
            if (pad < 3.2) face = hex(0xfff0b0);
        } else if (pick < 0.3) {
            face = hex(0xc84a3a);
        } else if (pick < 0.4) {
            face = hex(0xb070c0);
        } else {
            face = mix(hex(0xe07a3a), hex(0xffa050), hashUnit(bx, course, 78));
        }
        // Bevel: lit from the top left, shaded to the bottom right.
        double light = 0.62 + grain * 0.6;
        if (lx < 6 || ly < 6) light += 0.28;
        if (lx > 60 || ly > 28) light -= 0.32;
        return scaled(face, std::clamp(light, 0.0, 1.2));
    });
    FixedMapping m;
    m.dither = Dither::Ordered;
    m.strength = 1.0;
    return mapToPalette(c, analtextPalette(), m);
}

data::Picture drawCoolTexture()
{
    Canvas c(Size, Size);
    const Stops cycle = {{0, hex(0x2a0a4a)},    {0.18, hex(0x8a2a8a)}, {0.34, hex(0xff6a8a)}, {0.5, hex(0xffb870)},
                         {0.62, hex(0xffe8a8)}, {0.78, hex(0x3ab0b0)}, {0.9, hex(0x1a4a7a)},  {1, hex(0x2a0a4a)}};
    shadeTexture(c, [&](double u, double v) {
        const double p = std::sin(Tau * 2 * u + 1.3 * std::sin(Tau * v)) +
                         std::sin(Tau * 3 * v + 1.1 * std::sin(Tau * 2 * u)) + std::sin(Tau * (u + v) * 2) +
                         1.5 * (tileFbm(u * 3, v * 3, 3, 3, 21) - 0.5);
        const double t = p / 8 + 0.5;
        return ramp(cycle, t - std::floor(t));
    });
    return tiledReduce(c, 0.8);
}

data::Picture drawChromeTexture()
{
    Canvas c(Size, Size);
    // Sky above, a warm ground, a black crease between: the way chrome was
    // drawn on every airbrushed logo.
    const Stops chrome = {{0, hex(0x000000)},   {0.12, hex(0x0a1430)}, {0.32, hex(0x4a78b8)}, {0.46, hex(0xd8ecff)},
                          {0.5, hex(0xffffff)}, {0.53, hex(0x302018)}, {0.62, hex(0x8a5a3a)}, {0.78, hex(0xf0c890)},
                          {0.9, hex(0x6a4a3a)}, {1, hex(0x000000)}};
    auto height = [](double u, double v) {
        return tileFbm(u * 2, v * 2, 2, 3, 31) * 1.5 + 0.3 * std::sin(Tau * (u + 2 * v));
    };
    shadeTexture(c, [&](double u, double v) {
        const double e = 1.0 / 512;
        const double h = height(u, v);
        const double dx = (height(u + e, v) - height(u - e, v)) / (2 * e);
        const double dy = (height(u, v + e) - height(u, v - e)) / (2 * e);
        const double t = h * 2.2 + dy * 0.05 + dx * 0.02;
        Colour col = ramp(chrome, t - std::floor(t));
        // Hot specular glints on the steepest rises toward the light.
        const double glint = -dx * 0.6 - dy * 0.8;
        if (glint > 4.0) col = mix(col, hex(0xffffff), std::min(1.0, (glint - 4.0) / 0.8));
        return col;
    });
    return tiledReduce(c, 0.7);
}

}  // namespace forge
