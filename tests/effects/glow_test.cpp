#include "effects/glow.h"

#include <cmath>

#include "data/colourset.h"
#include "screen_fixture.h"
#include "support/temp_archive.h"

namespace {

using testing_support::TempArchive;

// Palette: 0 black, 1 (20, 30, 40), 2 (19, 29, 41), 3 (62, 62, 63), 4 (64, 64, 63)
// (out of 6-bit range, as a damaged file may hold), the rest (63, 0, 0).
std::vector<uint8_t> glowPalette()
{
    std::vector<uint8_t> p(768);
    const uint8_t first[5][3] = {{0, 0, 0}, {20, 30, 40}, {19, 29, 41}, {62, 62, 63}, {64, 64, 63}};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) p[i * 3 + c] = i < 5 ? first[i][c] : (c == 0 ? 63 : 0);
    return p;
}

// Cube byte k holds k mod 251, so every lookup shows where it looked.
std::vector<uint8_t> markedCube()
{
    std::vector<uint8_t> cube(262144);
    for (size_t k = 0; k < cube.size(); ++k) cube[k] = static_cast<uint8_t>(k % 251);
    return cube;
}

// A cube that holds the nearest palette colour for every colour.
std::vector<uint8_t> nearestCube(const std::vector<uint8_t>& palette)
{
    std::vector<uint8_t> cube(262144);
    for (int r = 0; r < 64; ++r)
        for (int g = 0; g < 64; ++g)
            for (int b = 0; b < 64; ++b)
                cube[r * 4096 + g * 64 + b] = static_cast<uint8_t>(data::nearestPaletteColour(palette.data(), r, g, b));
    return cube;
}

data::ArchiveMember frameMember(int number, int w, int h, uint8_t colour)
{
    std::vector<uint8_t> palette(768, 0), pixels(static_cast<size_t>(w) * h, colour);
    return {"kivot\\kivo" + std::to_string(number) + ".scx", data::encodeScx(w, h, palette.data(), pixels.data())};
}

class GlowTest : public testing_support::ScreenEffectTest {
protected:
    void SetUp() override
    {
        ScreenEffectTest::SetUp();
        effects::glowReset();
    }
    void TearDown() override
    {
        effects::glowReset();
        ScreenEffectTest::TearDown();
    }
    // The box a sprite of w x h covers at scale s about (cx, cy).
    struct Box {
        int left, right, top, bottom;
    };
    static Box boxOf(float cx, float cy, float s, int w, int h)
    {
        const double hw = w * static_cast<double>(s) * 0.5, hh = h * static_cast<double>(s) * 0.5;
        return {static_cast<int>(cx - hw), static_cast<int>(cx + hw), static_cast<int>(cy - hh),
                static_cast<int>(cy + hh)};
    }
};

TEST_F(GlowTest, StartShowsThePaletteAndBuildsTheAdditiveTable)
{
    const auto palette = glowPalette();
    const auto cube = nearestCube(palette);
    TempArchive archive({{"kivo.pal", palette}, {"kivo.ccb", cube}});
    effects::glowLoad();
    back.assign(64000, 9);
    effects::glowStart();
    std::vector<uint8_t> sixBit(palette);
    for (uint8_t& v : sixBit) v &= 63;  // the DAC keeps six bits
    EXPECT_EQ(dac(), sixBit);
    EXPECT_EQ(currentPalette(), std::vector<uint8_t>(768, 0));
    EXPECT_EQ(back, std::vector<uint8_t>(64000, cube[0]));
    EXPECT_EQ(core::frameHandler, &effects::glowFrame);

    const uint8_t* blend = effects::glowBlendTable();
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend[0 * 256 + 1], 1);  // black adds nothing
    EXPECT_EQ(blend[1 * 256 + 0], 1);
    // (20, 30, 40) + (62, 62, 63) saturates to (63, 63, 63), nearest to entry 3.
    EXPECT_EQ(blend[1 * 256 + 3], 3);
    EXPECT_EQ(blend[3 * 256 + 3], cube[63 * 4096 + 63 * 64 + 63]);
    // (20, 30, 40) + (19, 29, 41) = (39, 59, 63).
    EXPECT_EQ(blend[2 * 256 + 1], cube[39 * 4096 + 59 * 64 + 63]);

    effects::glowStop();
    EXPECT_EQ(effects::glowBlendTable(), nullptr);
    EXPECT_EQ(core::frameHandler, nullptr);
}

TEST_F(GlowTest, RemapDarkensAndStaysInsideTheCube)
{
    const auto cube = markedCube();
    TempArchive archive({{"kivo.pal", glowPalette()}, {"kivo.ccb", cube}});
    effects::glowLoad();
    const float full = 1.05f;  // just under 1.05: a - 0.05 is a hair below 1
    effects::buildGlowRemap(full);
    auto at = [&](int r, int g, int b) { return cube[static_cast<size_t>(r) * 4096 + g * 64 + b]; };
    EXPECT_EQ(effects::GlowRemap[0], at(0, 0, 0));
    EXPECT_EQ(effects::GlowRemap[1], at(19, 29, 41));
    // Blue 63 at full brightness is 66: three cells into the next green row.
    EXPECT_EQ(effects::GlowRemap[3], at(61, 62, 2));
    // Red and green 63 with blue above 63 would fall past the cube: its last entry.
    EXPECT_EQ(effects::GlowRemap[4], cube.back());
    // Nearly dark: everything on black.
    effects::buildGlowRemap(0.0500001f);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(effects::GlowRemap[i], at(0, 0, 0)) << i;
}

TEST_F(GlowTest, SpriteAStartsBrightestBelowTheCentre)
{
    const auto palette = glowPalette();
    const auto cube = nearestCube(palette);
    // Frame 4 (sprite A's first) is solid colour 1; frame 3 (sprite B's) is missing.
    TempArchive archive({{"kivo.pal", palette},
                         {"kivo.ccb", cube},
                         frameMember(4, 40, 40, 1),
                         frameMember(2, 40, 40, 1),
                         frameMember(1, 40, 40, 1)});
    effects::glowLoad();
    effects::glowStart();
    core::tickCountC = 0;
    effects::glowFrame();

    const effects::GlowSprite& a = effects::glowSprites().a;
    EXPECT_EQ(a.brightness, 1.05f);
    EXPECT_EQ(a.cx, 160.0f);
    EXPECT_EQ(a.cy, 110.0f);
    EXPECT_EQ(a.frameNumber, 4);
    EXPECT_EQ(effects::glowSprites().b.frameNumber, 3);
    EXPECT_FLOAT_EQ(a.scale, 1.05f / 1.3f);

    // Colour 1 darkened to (19, 29, 41) is entry 2; added onto black it stays 2.
    const Box box = boxOf(a.cx, a.cy, a.scale, 40, 40);
    EXPECT_EQ(box.left, 143);
    EXPECT_EQ(box.right, 176);
    EXPECT_EQ(box.top, 93);
    EXPECT_EQ(box.bottom, 126);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            ASSERT_EQ(back[y * 320 + x], inside ? 2 : cube[0]) << x << "," << y;
        }
}

TEST_F(GlowTest, FramesChangeOnlyWhenDarkAndAfterFiftyRefreshes)
{
    TempArchive archive({{"kivo.pal", glowPalette()}, {"kivo.ccb", markedCube()}});
    effects::glowLoad();
    effects::glowStart();
    // Refresh 59: phase 0.3127, brightness cos(3.127) -> 0.05, dark.
    core::tickCountC = 59;
    core::tickCountA = 50;
    effects::glowFrame();
    EXPECT_LT(effects::glowSprites().a.brightness, 0.2f);
    EXPECT_EQ(effects::glowSprites().a.frameNumber, 4);
    EXPECT_EQ(core::tickCountA, 50u);

    core::tickCountA = 51;
    effects::glowFrame();
    EXPECT_EQ(effects::glowSprites().a.frameNumber, 2);
    EXPECT_EQ(core::tickCountA, 0u);
    core::tickCountA = 51;
    effects::glowFrame();
    EXPECT_EQ(effects::glowSprites().a.frameNumber, 4);

    // Bright: no change however long it has been.
    core::tickCountC = 0;
    core::tickCountA = 1000;
    effects::glowFrame();
    EXPECT_EQ(effects::glowSprites().a.frameNumber, 4);

    // Sprite B pulses 3 radians ahead: dark at refresh 3, where A is bright.
    core::tickCountC = 3;
    core::tickCountB = 51;
    effects::glowFrame();
    EXPECT_GT(effects::glowSprites().a.brightness, 1.0f);
    EXPECT_LT(effects::glowSprites().b.brightness, 0.2f);
    EXPECT_EQ(effects::glowSprites().b.frameNumber, 1);
}

TEST_F(GlowTest, BigSpritesNearTheEdgeStayInsideFrameAndPicture)
{
    const auto palette = glowPalette();
    TempArchive archive({{"kivo.pal", palette}, {"kivo.ccb", nearestCube(palette)}});
    effects::glowLoad();
    effects::glowStart();
    // The frame in the middle of guard bytes that must stay untouched.
    std::vector<uint8_t> memory(3 * 64000, 0xEE);
    gfx::BackBuffer = memory.data() + 64000;
    std::fill(gfx::BackBuffer, gfx::BackBuffer + 64000, 0);
    effects::buildGlowRemap(1.05f);
    data::Picture frame;
    frame.width = 600;
    frame.height = 400;
    frame.pixels.assign(600 * 400, 1);
    for (const auto& [cx, cy] : {std::pair{160.0f, 100.0f}, {0.0f, 0.0f}, {319.0f, 199.0f}, {-200.0f, 300.0f}})
        effects::drawGlowSprite(cx, cy, 0.81f, frame);
    EXPECT_TRUE(std::all_of(memory.begin(), memory.begin() + 64000, [](uint8_t v) { return v == 0xEE; }));
    EXPECT_TRUE(std::all_of(memory.begin() + 128000, memory.end(), [](uint8_t v) { return v == 0xEE; }));
    EXPECT_GT(std::count(gfx::BackBuffer, gfx::BackBuffer + 64000, 2), 0);

    // At half size each pixel steps two source columns from column 2. The
    // box's last column reads column 40, which is the next row's column 0 in
    // the pixel buffer; its last row would read row 40, past the buffer, and
    // is not drawn.
    std::fill(gfx::BackBuffer, gfx::BackBuffer + 64000, 0);
    data::Picture small;
    small.width = 40;
    small.height = 40;
    small.pixels.assign(40 * 40, 1);
    effects::drawGlowSprite(100.0f, 100.0f, 0.5f, small);
    for (int y = 85; y < 115; ++y)
        for (int x = 85; x < 115; ++x) {
            const bool drawn = x >= 90 && x < 110 && y >= 90 && y < 109;
            ASSERT_EQ(gfx::BackBuffer[y * 320 + x], drawn ? 2 : 0) << x << "," << y;
        }
}

TEST_F(GlowTest, MissingFilesNeverCrash)
{
    TempArchive archive({{"other", {1}}});
    effects::glowLoad();
    effects::glowStart();
    for (uint32_t t = 0; t < 300; t += 7) {
        core::tickCountC = t;
        core::tickCountA = 60;
        core::tickCountB = 60;
        effects::glowFrame();
    }
    EXPECT_EQ(back, std::vector<uint8_t>(64000, 0));
    effects::glowStop();
}

}  // namespace
