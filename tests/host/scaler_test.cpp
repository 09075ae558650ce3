#include "host/scaler.h"

#include "host/png_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int W = 320;
constexpr int H = 200;

// A screen of 8x8 blocks in four colours, so every edge is a hard step, and a
// DAC where those four colours are far apart.
struct Checker {
    std::vector<uint8_t> screen = std::vector<uint8_t>(W * H);
    std::array<uint8_t, 768> dac{};
    Checker()
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) screen[y * W + x] = static_cast<uint8_t>(((x / 8) + 2 * (y / 8)) % 4);
        const uint8_t colours[4][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 32}, {63, 63, 63}};
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c) dac[i * 3 + c] = colours[i][c];
    }
};

TEST(Scaler, DacLevelsRoundToNearestEightBitValue)
{
    for (int v = 0; v < 64; ++v) EXPECT_EQ(host::dacTo8(static_cast<uint8_t>(v)), std::lround(v * 255.0 / 63.0)) << v;
    EXPECT_EQ(host::dacTo8(63), 255);
}

TEST(Scaler, RawSizeIsTheScreenInDacColours)
{
    Checker c;
    c.dac[3 * 1 + 0] = 40;  // colour 1: red level 40 -> 162
    host::Scaler scaler(W, H);
    const std::vector<uint8_t> rgb = scaler.scale(c.screen.data(), c.dac.data());
    for (int i = 0; i < W * H; ++i) {
        const uint8_t index = c.screen[i];
        for (int k = 0; k < 3; ++k) ASSERT_EQ(rgb[i * 3 + k], host::dacTo8(c.dac[index * 3 + k])) << i;
    }
}

// Whole multiples of the screen are pure pixel replication: no blending at all.
TEST(Scaler, WholeMultiplesReplicatePixels)
{
    Checker c;
    for (auto [w, h] : {std::pair{1600, 1200}, std::pair{640, 400}, std::pair{960, 800}}) {
        host::Scaler scaler(w, h);
        const std::vector<uint8_t> rgb = scaler.scale(c.screen.data(), c.dac.data());
        const int kx = w / W;
        const int ky = h / H;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t index = c.screen[(y / ky) * W + x / kx];
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(rgb[(static_cast<size_t>(y) * w + x) * 3 + k], host::dacTo8(c.dac[index * 3 + k]))
                        << w << "x" << h << " at " << x << "," << y;
            }
    }
}

// Between whole multiples the picture stays sharp: away from the block edges
// the colours are the source's, and across an edge the blend spans at most two
// output pixels (a plain linear upscale would smear it over four or five).
TEST(Scaler, InBetweenSizesBlendOnlyAtEdges)
{
    Checker c;
    for (auto [w, h] : {std::pair{1440, 1080}, std::pair{1280, 960}, std::pair{1024, 768}}) {
        host::Scaler scaler(w, h);
        EXPECT_EQ(scaler.factorX(), w / W);
        EXPECT_EQ(scaler.factorY(), h / H);
        const std::vector<uint8_t> rgb = scaler.scale(c.screen.data(), c.dac.data());
        const int y = h / 2 + 1;
        int blended = 0;
        int runOfBlended = 0;
        int longestRun = 0;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            bool pure = false;
            for (int i = 0; i < 4; ++i)
                pure = pure || (p[0] == host::dacTo8(c.dac[i * 3]) && p[1] == host::dacTo8(c.dac[i * 3 + 1]) &&
                                p[2] == host::dacTo8(c.dac[i * 3 + 2]));
            if (!pure) {
                ++blended;
                longestRun = std::max(longestRun, ++runOfBlended);
            } else {
                runOfBlended = 0;
            }
        }
        EXPECT_LE(longestRun, 2) << w << "x" << h;
        // 40 block edges across a row: at most one or two blended pixels each.
        EXPECT_LE(blended, 80) << w << "x" << h;
    }
}

// A flat screen stays flat, including the outermost rows and columns (no
// darkening from sampling beyond the edge).
TEST(Scaler, FlatScreenStaysFlatToTheBorders)
{
    std::vector<uint8_t> screen(W * H, 7);
    std::array<uint8_t, 768> dac{};
    dac[21] = 10;
    dac[22] = 20;
    dac[23] = 30;
    for (auto [w, h] : {std::pair{1440, 1080}, std::pair{333, 251}, std::pair{160, 100}}) {
        host::Scaler scaler(w, h);
        const std::vector<uint8_t> rgb = scaler.scale(screen.data(), dac.data());
        for (size_t i = 0; i < rgb.size(); i += 3) {
            ASSERT_EQ(rgb[i], host::dacTo8(10)) << w << "x" << h << " at " << i / 3;
            ASSERT_EQ(rgb[i + 1], host::dacTo8(20));
            ASSERT_EQ(rgb[i + 2], host::dacTo8(30));
        }
    }
}

TEST(Scaler, FourThreeFitsInsideAndKeepsSidesEven)
{
    struct Case {
        int w, h, ew, eh;
    };
    for (const Case& k : {Case{1920, 1080, 1440, 1080}, Case{1280, 1024, 1280, 960}, Case{1366, 768, 1024, 768},
                          Case{1000, 1000, 1000, 750}, Case{3, 3, 8, 6}}) {
        const host::FrameSize s = host::fitFourThree(k.w, k.h);
        EXPECT_EQ(s.width, k.ew) << k.w << "x" << k.h;
        EXPECT_EQ(s.height, k.eh) << k.w << "x" << k.h;
    }
}

}  // namespace

namespace {

// The window's 32-bit pixels are the very RGB the recorder and screenshots get,
// at whole multiples, in-between and odd window sizes, with a padded stride.
TEST(Scaler, XrgbPixelsAreTheRgbPixels)
{
    Checker c;
    for (int i = 0; i < W * H; i += 7) c.screen[i] = static_cast<uint8_t>(i % 4);
    for (auto [w, h] : {std::pair{1280, 960}, std::pair{1600, 1200}, std::pair{1066, 799}, std::pair{333, 250}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        host::Scaler scaler(w, h);
        const std::vector<uint8_t> rgb = scaler.scale(c.screen.data(), c.dac.data());
        const size_t stride = static_cast<size_t>(w) * 4 + 64;
        std::vector<uint32_t> xrgb(stride / 4 * h, 0xDEADBEEFu);
        scaler.scaleXrgb(c.screen.data(), c.dac.data(), xrgb.data(), stride);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * w + x) * 3;
                ASSERT_EQ(xrgb[y * stride / 4 + x], uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) << x << "," << y;
            }
        EXPECT_EQ(xrgb[stride / 4 - 1], 0xDEADBEEFu) << "the padding stays untouched";
    }
}

}  // namespace

// Straight to YUV, the picture is the one converted from the true-colour scale,
// at sizes with and without blended rows and columns, frame after frame (the
// rows kept within a frame must not outlive it).
TEST(Scaler, YuvStraightFromTheScreenEqualsTheConvertedPicture)
{
    std::vector<uint8_t> screen(W * H);
    std::array<uint8_t, 768> dac{};
    uint32_t seed = 1;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (auto [w, h] :
         {std::pair{1440, 1080}, std::pair{640, 400}, std::pair{1280, 960}, std::pair{800, 600}, std::pair{322, 202}}) {
        host::Scaler scaler(w, h);
        const int strides[3] = {w + 16, w / 2 + 8, w / 2 + 8};
        for (int frame = 0; frame < 3; ++frame) {
            for (auto& p : screen) p = static_cast<uint8_t>(next() >> 24);
            for (auto& d : dac) d = static_cast<uint8_t>((next() >> 24) & 63);
            if (frame == 2) std::fill(screen.begin(), screen.begin() + W * 50, uint8_t{7});  // long runs too
            std::vector<uint8_t> want[3], got[3];
            uint8_t* wantPlanes[3];
            uint8_t* gotPlanes[3];
            for (int p = 0; p < 3; ++p) {
                const size_t size = static_cast<size_t>(strides[p]) * (p == 0 ? h : h / 2);
                want[p].assign(size, 0xAA);
                got[p].assign(size, 0xAA);
                wantPlanes[p] = want[p].data();
                gotPlanes[p] = got[p].data();
            }
            const std::vector<uint8_t> rgb = scaler.scale(screen.data(), dac.data());
            host::rgbToYuv420(rgb.data(), w, h, wantPlanes, strides);
            scaler.scaleYuv420(screen.data(), dac.data(), gotPlanes, strides);
            for (int p = 0; p < 3; ++p)
                ASSERT_EQ(got[p], want[p]) << w << "x" << h << " frame " << frame << " plane " << p;
        }
    }
}
