/*
 * Runs the text tunnel on a made-up archive, font and colour cube, whose values let tunnel, black
 * and white pixels be told apart. analtextLoad reads the texture and builds ShadeTable through the
 * cube; analtextStart clears the screen, sets MergeTable and installs the frame and sync handlers.
 * The tests call those handlers directly: a sync marks a text line as due, and a frame draws the
 * tunnel, merges the text printed so far and then prints the due line.
 */
#include "effects/analtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/precalc.h"
#include "platform/vga.h"
#include "support/effect_frame.h"
#include "support/temp_archive.h"

using testing_support::solidPicture;
using testing_support::TempArchive;

namespace {

// Both values lie above 189, the highest that cubeValue gives other colours, so counting Light
// counts pure white and nothing else.
constexpr uint8_t Dark = 201;
constexpr uint8_t Light = 200;

// A cube that tells the colour it was asked for: (r + 2g + 3b) mod 190, with
// black and white set apart.
uint8_t cubeValue(int r, int g, int b)
{
    if (r == 0 && g == 0 && b == 0) return Dark;
    if (r == 63 && g == 63 && b == 63) return Light;
    return static_cast<uint8_t>((r + 2 * g + 3 * b) % 190);
}

// Red and blue add up to 63 in each entry, so none is white and darkening cannot make it so; the
// tunnel therefore yields no Light pixel.
std::vector<uint8_t> tunnelPalette()
{
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) {
        p[i * 3] = static_cast<uint8_t>(i % 64);
        p[i * 3 + 1] = static_cast<uint8_t>((i * 5) % 64);
        p[i * 3 + 2] = static_cast<uint8_t>(63 - i % 64);
    }
    return p;
}

class AnaltextTest : public testing_support::EffectFrameTest {
protected:
    void SetUp() override
    {
        EffectFrameTest::SetUp();
        effects::analtextReset();
        gfx::textReset();
        std::vector<uint8_t> cube(262144);
        for (int r = 0; r < 64; ++r)
            for (int g = 0; g < 64; ++g)
                for (int b = 0; b < 64; ++b) cube[r * 4096 + g * 64 + b] = cubeValue(r, g, b);
        archive = std::make_unique<TempArchive>(std::vector<data::ArchiveMember>{
            solidPicture("textures\\tunnel.scx", 256, 256, 40, tunnelPalette()),
            {"ccbs\\analtext.pal", std::vector<uint8_t>(768, 0)},
            {"ccbs\\analtext.ccb", cube},
        });
        ASSERT_TRUE(archive->opened());
        savedFont = gfx::FontPicture;
        gfx::FontPicture.width = 320;
        gfx::FontPicture.height = 10;
        // Each font pixel is 2, which merges to white, so a letter of any shape becomes a full
        // block.
        gfx::FontPicture.pixels.assign(3200, 2);
        gfx::FontPicture.palette.assign(768, 0);
    }
    void TearDown() override
    {
        gfx::FontPicture = savedFont;
        effects::analtextReset();
        gfx::textReset();
        archive.reset();
        EffectFrameTest::TearDown();
    }
    std::unique_ptr<TempArchive> archive;
    data::Picture savedFont;
};

TEST_F(AnaltextTest, TunnelFallsBackToTheNameThatFits)
{
    effects::analtextLoad();
    const data::Picture& tunnel = effects::analtextTexture();
    ASSERT_EQ(tunnel.width, 256);
    ASSERT_EQ(tunnel.height, 256);
    EXPECT_EQ(tunnel.palette, tunnelPalette());
}

TEST_F(AnaltextTest, ShadeTableDarkensThroughTheCube)
{
    effects::analtextLoad();
    const std::vector<uint8_t> p = tunnelPalette();
    for (int s : {0, 1, 17, 32, 62, 63}) {
        for (int t : {0, 5, 63, 100, 255}) {
            const int r = p[t * 3] * s / 63, g = p[t * 3 + 1] * s / 63, b = p[t * 3 + 2] * s / 63;
            // For s = 17 and t = 5 the colour (5, 25, 58) scales down to (1, 6, 15), and the cube
            // gives 1 + 12 + 45 = 58.
            EXPECT_EQ(effects::ShadeTable[s * 256 + t], cubeValue(r, g, b)) << s << "," << t;
        }
    }
    EXPECT_EQ(effects::ShadeTable[0 * 256 + 77], Dark);  // level 0 is black
}

TEST_F(AnaltextTest, PaletteBytesAboveSixtyThreeStayInsideTheCube)
{
    std::vector<uint8_t> bright(768, 255);
    // Dropped first because the assignment below would otherwise build the new archive before
    // destroying the old one.
    archive.reset();
    std::vector<uint8_t> cube(262144, 1);
    // Just the last cube entry is Light, so Light in the table means all three parts were held at
    // 63.
    cube[262143] = Light;
    archive = std::make_unique<TempArchive>(std::vector<data::ArchiveMember>{
        solidPicture("textures\\tunnel.scx", 256, 256, 40, bright),
        {"ccbs\\analtext.pal", std::vector<uint8_t>(768, 0)},
        {"ccbs\\analtext.ccb", cube},
    });
    effects::analtextLoad();
    EXPECT_EQ(effects::ShadeTable[63 * 256 + 7], Light);
    EXPECT_EQ(effects::ShadeTable[16 * 256 + 7], Light);  // 255 * 16 / 63 = 64, held at 63
    EXPECT_EQ(effects::ShadeTable[15 * 256 + 7], 1);      // 255 * 15 / 63 = 60
}

TEST_F(AnaltextTest, SwayFollowsTickCountA)
{
    const struct {
        uint32_t a;
        int32_t m;
    } cases[] = {{0, 0}, {50, 2999}, {100, 49}, {151, -2999}};
    for (auto c : cases) {
        // The cast cuts towards zero: a = 50 gives 2999.9 and so 2999, and a = 151 gives -2999,
        // not -3000.
        EXPECT_EQ(effects::analtextSway(c.a), static_cast<int32_t>(3000.0 * std::sin(8.0 * c.a / 256.0))) << c.a;
        EXPECT_EQ(effects::analtextSway(c.a), c.m) << c.a;
    }
}

TEST_F(AnaltextTest, StartsOnABlackScreenWithTheCubesBlackAndWhite)
{
    effects::analtextLoad();
    std::memset(platform::VideoMemory, 7, 64000);
    core::tickCountC = 55;
    effects::analtextStart();
    EXPECT_EQ(count(0), 64000);
    EXPECT_EQ(std::count(platform::VideoMemory, platform::VideoMemory + 64000, 0), 64000);
    // The DAC stays black while the tunnel's palette waits in CurrentPalette.
    EXPECT_EQ(std::count(platform::dacEntries(), platform::dacEntries() + 768, 0), 768);
    EXPECT_EQ(std::memcmp(gfx::CurrentPalette, tunnelPalette().data(), 768), 0);
    EXPECT_EQ(gfx::MergeTable[256 + 9], Dark);
    EXPECT_EQ(gfx::MergeTable[512 + 9], Light);
    EXPECT_EQ(gfx::MergeTable[9], 9);
    EXPECT_EQ(core::tickCountC, 0u);
    EXPECT_EQ(core::frameHandler, &effects::analtextFrame);
    EXPECT_EQ(core::syncHook, &effects::analtextOnSync);

    effects::analtextOnSync();
    EXPECT_EQ(gfx::TextPrinter.lineDue, 1u);
    EXPECT_EQ(gfx::Fade.toWhite, 1u);
    EXPECT_EQ(gfx::Fade.step, 32);
}

TEST_F(AnaltextTest, ALinePrintedInOneFrameIsMergedFromTheNext)
{
    core::precalcTables();
    effects::analtextLoad();
    effects::analtextStart();
    effects::analtextFrame();
    EXPECT_EQ(count(Light), 0);  // the tunnel alone
    for (int i = 0; i < 5; ++i) {
        effects::analtextOnSync();
        // Each frame merges what earlier frames printed, so the four lines before the fifth hold
        // no letters, or Light would appear within the loop.
        effects::analtextFrame();
        EXPECT_EQ(count(Light), 0) << i;  // printed after the merge
    }
    effects::analtextFrame();
    // Two leading spaces of ten pixels put the first letter at column 20.
    EXPECT_EQ(at(20, 70), Light);
    EXPECT_NE(at(19, 70), Light);
    EXPECT_NE(at(20, 69), Light);
    EXPECT_EQ(count(Light), 8 * 10 * 10);  // "  if le main": eight letters

    effects::analtextStop();
    EXPECT_EQ(core::frameHandler, nullptr);
    EXPECT_EQ(core::syncHook, nullptr);
    EXPECT_TRUE(effects::analtextTexture().empty());
}

}  // namespace
