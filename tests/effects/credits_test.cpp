/*
 * Checks the credits: text lines printed into a layer and merged over the warped second texture of
 * the cool effect. A sync only marks that a line is due, and the next frame prints it and merges
 * the layer into the picture. The texture has one colour and the font two flat bands, so each
 * expected pixel can be named exactly. The setup follows the order the effect depends on: texture
 * loaded and switched, tables computed, font in place, then start.
 */
#include "effects/credits.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/precalc.h"
#include "effects/cool.h"
#include "platform/vga.h"
#include "support/effect_frame.h"
#include "support/temp_archive.h"

using testing_support::solidPicture;
using testing_support::TempArchive;

namespace {

constexpr uint8_t Texel = 9;

// The second cool texture, solid colour 9, on a palette whose white sits at
// 250 and black at 4 (and again at 5, which loses the tie).
std::vector<uint8_t> creditsPalette()
{
    std::vector<uint8_t> p(768);
    // The greys run from 10 to 49, so none of them is as near to black or white as the entries set
    // below.
    for (int i = 0; i < 256; ++i) p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = static_cast<uint8_t>(10 + i % 40);
    std::memset(&p[250 * 3], 63, 3);
    std::memset(&p[4 * 3], 0, 3);
    std::memset(&p[5 * 3], 0, 3);
    return p;
}

class CreditsTest : public testing_support::EffectFrameTest {
protected:
    void SetUp() override
    {
        EffectFrameTest::SetUp();
        effects::coolReset();
        gfx::textReset();
        // The texture must be the shared one before creditsStart runs, as the start takes its
        // palette to find black and white. The archive holds only the second texture, the one
        // coolSwitch selects.
        archive = std::make_unique<TempArchive>(
            std::vector<data::ArchiveMember>{solidPicture("textures\\cool2.scx", 256, 256, Texel, creditsPalette())});
        ASSERT_TRUE(archive->opened());
        effects::coolLoad();
        effects::coolSwitch();
        core::precalcTables();
        // The font is global, so it is copied here and put back in TearDown.
        savedFont = gfx::FontPicture;
        gfx::FontPicture.width = 320;
        gfx::FontPicture.height = 10;
        gfx::FontPicture.pixels.assign(3200, 0);
        // Every glyph becomes five rows of 1 above five rows of 2, so text shows black over white
        // wherever a character is printed.
        for (int y = 0; y < 10; ++y) std::memset(&gfx::FontPicture.pixels[y * 320], y < 5 ? 1 : 2, 320);
        gfx::FontPicture.palette.assign(768, 0);
        // Left over from the text tunnel.
        gfx::TextPrinter.index = 36;
        gfx::TextPrinter.cursor = 180;
        effects::creditsStart();
    }
    void TearDown() override
    {
        gfx::FontPicture = savedFont;
        effects::coolReset();
        gfx::textReset();
        archive.reset();
        EffectFrameTest::TearDown();
    }
    std::unique_ptr<TempArchive> archive;
    data::Picture savedFont;
};

TEST_F(CreditsTest, StartResetsThePrinterAndFindsBlackAndWhite)
{
    EXPECT_EQ(gfx::TextPrinter.index, 0u);
    EXPECT_EQ(gfx::TextPrinter.cursor, 0u);
    // The table has a block of 256 for each layer value: 0 keeps the background, 1 gives black and
    // 2 gives white. Background 77 under a 1 is looked up at 256 + 77 and gives 4, the first of
    // the two black entries.
    EXPECT_EQ(gfx::MergeTable[256 + 77], 4);
    EXPECT_EQ(gfx::MergeTable[512 + 77], 250);
    EXPECT_EQ(gfx::MergeTable[77], 77);
    EXPECT_EQ(std::memcmp(platform::dacEntries(), creditsPalette().data(), 768), 0);
    EXPECT_EQ(std::memcmp(gfx::CurrentPalette, creditsPalette().data(), 768), 0);
    EXPECT_EQ(count(0), 64000);
    EXPECT_EQ(core::frameHandler, &effects::creditsFrame);
    EXPECT_EQ(core::syncHook, &effects::creditsOnSync);
}

TEST_F(CreditsTest, TwoSyncsBetweenFramesPrintOneLine)
{
    effects::creditsFrame();
    EXPECT_EQ(count(Texel), 64000);  // the warp alone
    // The second sync finds the line already due, so the two do not add up.
    effects::creditsOnSync();
    effects::creditsOnSync();
    effects::creditsFrame();  // prints before it merges: visible at once
    EXPECT_EQ(gfx::TextPrinter.index, 1u);
    // Six leading spaces of ten columns each leave the first 60 columns clear. Rows 10 to 14 come
    // from the font's upper band and rows 15 to 19 from the lower one.
    EXPECT_EQ(at(60, 10), 4);  // "      dadado..." starts at column 60
    EXPECT_EQ(at(60, 15), 250);
    EXPECT_EQ(at(59, 10), Texel);
    EXPECT_EQ(at(60, 20), Texel);  // no second line
}

TEST_F(CreditsTest, WarpRunsOnAfterTheLastPage)
{
    // One sync and one frame print one line, so 45 rounds use up the text.
    for (int i = 0; i < 45; ++i) {
        effects::creditsOnSync();
        effects::creditsFrame();
    }
    EXPECT_EQ(gfx::TextPrinter.index, 45u);
    for (int i = 0; i < 3; ++i) {
        effects::creditsOnSync();
        effects::creditsFrame();
        // Later syncs bring no more text, and nothing of the last page stays on screen.
        EXPECT_EQ(count(Texel), 64000);
    }

    effects::creditsStop();
    EXPECT_EQ(core::frameHandler, nullptr);
    EXPECT_EQ(core::syncHook, &effects::creditsOnSync);  // left in, it only sets the flag
    EXPECT_EQ(gfx::TextPrinter.layer, nullptr);
}

}  // namespace
