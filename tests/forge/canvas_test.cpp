/*
 * Tests the colour side of the forge: 6-bit and 8-bit conversion, the nearest-colour cube, and the
 * two ways a canvas becomes an indexed picture, with a given palette or with one made for it. The
 * cube is compared with a plain search over all 256 entries. Pictures are checked on exact
 * colours, on the key entry 0 and on giving the same result twice. A last test checks that tiling
 * noise repeats.
 */
#include "forge/canvas.h"

#include <gtest/gtest.h>

#include "forge/noise.h"

namespace {

int bruteNearest(const std::vector<uint8_t>& pal, int r, int g, int b)
{
    int best = 0, bestD = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        const int dr = pal[i * 3] - r, dg = pal[i * 3 + 1] - g, db = pal[i * 3 + 2] - b;
        const int d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first of equal entries, which is the tie rule the cube
        // must follow.
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

TEST(ForgeCanvas, SixBitValuesSurviveTheTripThroughEightBits)
{
    for (int v = 0; v < 64; ++v) EXPECT_EQ(forge::to6(forge::to8(static_cast<uint8_t>(v))), v) << v;
    EXPECT_EQ(forge::to8(63), 255);
    EXPECT_EQ(forge::to8(0), 0);
    EXPECT_EQ(forge::to6(255), 63);
}

// The forge's pictures must look as the screen will show them.
TEST(ForgeCanvas, SixToEightBitsIsTheScanOutRule)
{
    // Adding 31, about half of 63, rounds to nearest: 32 gives 8191 / 63 = 130, where plain
    // division gives 129.
    for (int v = 0; v < 64; ++v) EXPECT_EQ(forge::to8(static_cast<uint8_t>(v)), (v * 255 + 31) / 63) << v;
}

TEST(ForgeCanvas, CubeMatchesBruteForceNearestWithLowestIndexOnTies)
{
    // Few distinct colours, many repeats: ties everywhere.
    std::vector<uint8_t> pal(768);
    forge::Scatter s(7);
    // Eight levels from 0 to 63 per component, so some cube points lie equally far from several
    // entries.
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) pal[i * 3 + k] = static_cast<uint8_t>((s.next() % 8) * 9);
    const std::vector<uint8_t> cube = forge::buildColourCube(pal);
    ASSERT_EQ(cube.size(), 262144u);
    // Steps of 3, 5 and 7 give 22 * 13 * 10 = 2860 points instead of 262144.
    for (int r = 0; r < 64; r += 3)
        for (int g = 0; g < 64; g += 5)
            for (int b = 0; b < 64; b += 7)
                ASSERT_EQ(cube[r * 4096 + g * 64 + b], bruteNearest(pal, r, g, b)) << r << "," << g << "," << b;
}

TEST(ForgeCanvas, FixedPaletteMappingHitsExactColoursAndKeepsTheKey)
{
    std::vector<uint8_t> pal(768, 0);
    const uint8_t colours[4][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {10, 20, 30}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) pal[i * 3 + k] = colours[i][k];
    // White is an exact match for the opaque pixels of the last rows, so an index below 4 there
    // shows that the count is respected.
    for (int i = 4; i < 256; ++i) pal[i * 3] = pal[i * 3 + 1] = pal[i * 3 + 2] = 63;  // white, unused below
    forge::Canvas c(16, 8);
    c.shade([](int x, int y) -> forge::Colour {
        if (y < 2) return forge::hex(0xFF0000);
        if (y < 4) return forge::hex(0x00FF00);
        // Goes through to8 so that the colour equals entry 3 exactly. An exact match leaves no
        // error to diffuse, so these rows must come out even.
        if (y < 6) return {forge::to8(10) / 255.0, forge::to8(20) / 255.0, forge::to8(30) / 255.0, 1};
        return {1, 1, 1, x < 8 ? 0.0 : 1.0};
    });
    forge::FixedMapping m;
    m.dither = forge::Dither::Diffusion;
    m.count = 4;
    m.keyed = true;
    const data::Picture p = forge::mapToPalette(c, pal, m);
    ASSERT_EQ(p.pixels.size(), 128u);
    EXPECT_EQ(p.palette, pal);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(p.at(x, 0), 1);
        EXPECT_EQ(p.at(x, 2), 2);
        EXPECT_EQ(p.at(x, 4), 3);
        if (x < 8) EXPECT_EQ(p.at(x, 6), 0);  // clear pixels are the key
        else EXPECT_LT(p.at(x, 6), 4);        // only the allowed entries
    }
}

TEST(ForgeCanvas, ReductionIsRepeatableAndKeepsEntryZeroForTheKey)
{
    forge::Canvas c(64, 48);
    c.clear({0, 0, 0, 0});
    c.screenCircle(32, 24, 20);
    c.fillRadial(26, 18, 1, 26, {{0, forge::hex(0xFFE0A0)}, {1, forge::hex(0x803020)}});
    forge::Reduction r;
    r.keyed = true;
    const data::Picture a = forge::reduceColours(c, r);
    const data::Picture b = forge::reduceColours(c, r);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.palette, b.palette);
    // The corner lies outside the circle of radius 20, so it is still clear and must become the
    // key. The centre must not.
    EXPECT_EQ(a.at(0, 0), 0);
    EXPECT_NE(a.at(32, 24), 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(a.palette[k], 0);
    for (uint8_t v : a.palette) EXPECT_LE(v, 63);
    EXPECT_GT(forge::coloursUsed(a), 16);
}

TEST(ForgeNoise, TileNoiseRepeatsWithItsPeriod)
{
    // The steps fall between lattice points, and y - 8 also covers negative coordinates. The
    // tolerance is for rounding in x + 8.
    for (double x = 0; x < 8; x += 0.37)
        for (double y = 0; y < 8; y += 0.53)
            EXPECT_NEAR(forge::tileFbm(x, y, 8, 4, 3), forge::tileFbm(x + 8, y - 8, 8, 4, 3), 1e-12);
}
