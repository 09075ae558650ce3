/*
 * Checks still pictures that are copied straight to video memory and two animated slides in which
 * a sprite jumps across a background on each beat. Before each test the fixture builds an archive
 * of tiny synthetic pictures and loads the slides from it, so the archive has to be open before
 * the load. The tests then play the main loop's part: they call a start function, a frame function
 * and the sync function by hand, in that order. Results are read from the BackBuffer with at() and
 * count(), and from the screen and the DAC through the platform layer.
 */
#include "effects/slides.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/vga.h"
#include "support/effect_frame.h"
#include "support/temp_archive.h"

using testing_support::solidPicture;
using testing_support::TempArchive;

namespace {

constexpr uint8_t Background = 10;

// opas2 is all colour 10 on a palette of distinct greys, except entry 3 (a
// pure red) and entry 20 (a pure green). The 8 x 6 sprite holds 0 in its top
// row, 1 (green in its own palette) elsewhere, and 2 (red) in its last column.
std::vector<uint8_t> backgroundPalette()
{
    std::vector<uint8_t> p(768);
    // Dividing by 4 keeps the components in the DAC's 0 to 63 range: entry 255 gives 63 and entry
    // 20 would give 5. The red and green entries are copied in afterwards, because this loop
    // writes all 256 entries.
    for (int i = 0; i < 256; ++i) p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = static_cast<uint8_t>(i / 4);
    const uint8_t red[3] = {63, 0, 0}, green[3] = {0, 63, 0};
    std::memcpy(&p[3 * 3], red, 3);
    std::memcpy(&p[20 * 3], green, 3);
    return p;
}

// Green is entry 1 here but entry 20 in the background's palette, and red is 2 here but 3 there,
// so a remap can only succeed by comparing colours, not indices.
data::ArchiveMember spriteMember()
{
    std::vector<uint8_t> palette(768, 0), pixels(8 * 6, 1);
    palette[1 * 3 + 1] = 63;
    palette[2 * 3] = 63;
    for (int x = 0; x < 8; ++x) pixels[x] = 0;
    // Starting at row 1 leaves the top row all 0. Five rows of seven green pixels remain, the 35
    // that the hopping test counts.
    for (int y = 1; y < 6; ++y) pixels[y * 8 + 7] = 2;
    return {"graffa\\kivosp.scx", data::encodeScx(8, 6, palette.data(), pixels.data())};
}

class SlidesTest : public testing_support::EffectFrameTest {
protected:
    void SetUp() override
    {
        EffectFrameTest::SetUp();
        effects::slidesReset();
        archive = std::make_unique<TempArchive>(std::vector<data::ArchiveMember>{
            solidPicture("graffa\\opas1.scx", 320, 200, 11),
            solidPicture("graffa\\opas2.scx", 320, 200, Background, backgroundPalette()),
            spriteMember(),
            solidPicture("graffa\\solmu.scx", 320, 200, 12, backgroundPalette()),
        });
        // A fatal failure here leaves SetUp at once, so slidesLoad does not run on an archive that
        // failed to open.
        ASSERT_TRUE(archive->opened());
        effects::slidesLoad();
    }
    void TearDown() override
    {
        effects::slidesReset();
        archive.reset();
        EffectFrameTest::TearDown();
    }
    std::unique_ptr<TempArchive> archive;
};

TEST_F(SlidesTest, StillPictureGoesStraightToTheScreen)
{
    // The hook is set first so that the null check below shows that the still picture removes it.
    core::setSyncHook(effects::slidesOnSync);
    effects::slidesShowOpas1();
    EXPECT_EQ(core::syncHook, nullptr);
    EXPECT_EQ(core::frameHandler, nullptr);
    EXPECT_EQ(std::count(platform::VideoMemory, platform::VideoMemory + 64000, 11), 64000);
    EXPECT_EQ(platform::dacEntries()[11 * 3], 11);
    EXPECT_EQ(count(0xEE), 64000);  // the BackBuffer is not touched
}

TEST_F(SlidesTest, SmallStillPictureGivesOnlyTheBytesItHas)
{
    // The old archive is destroyed first. With make_unique alone, the new one would be built while
    // the old one still existed.
    archive.reset();
    archive = std::make_unique<TempArchive>(
        std::vector<data::ArchiveMember>{solidPicture("graffa\\homeboy.scx", 10, 10, 13)});
    effects::slidesReset();
    effects::slidesLoad();
    effects::slidesShowHomeboy();
    // The 10 x 10 picture lands as one run of 100 bytes at the start of video memory, not as ten
    // rows 320 apart.
    EXPECT_EQ(std::count(platform::VideoMemory, platform::VideoMemory + 100, 13), 100);
    EXPECT_EQ(std::count(platform::VideoMemory + 100, platform::VideoMemory + 64000, 0), 63900);
}

TEST_F(SlidesTest, RemapTurnsTheSpriteIntoTheBackgroundsColours)
{
    effects::slidesStartOpas2();
    const data::Picture& sprite = effects::slidesSprite();
    EXPECT_EQ(sprite.pixels[0], effects::SpriteHole);      // 0 becomes the hole
    EXPECT_EQ(sprite.pixels[8], 20);                       // green
    // Index 15 is the last pixel of row 1, stored as 2. It ends up as a hole too, which is why
    // only seven pixels of each row are drawn.
    EXPECT_EQ(sprite.pixels[8 + 7], effects::SpriteHole);  // red found at index 3
    EXPECT_EQ(core::frameHandler, &effects::slidesOpas2Frame);
    EXPECT_EQ(core::syncHook, &effects::slidesOnSync);
    EXPECT_EQ(count(Background), 64000);
}

TEST_F(SlidesTest, SpriteHopsThroughEightSpotsAndLeavesHolesUndrawn)
{
    effects::slidesStartOpas2();
    // Seventeen beats are two full rounds of the eight spots plus one, so the wrap back to the
    // first spot happens twice.
    for (int beat = 0; beat < 17; ++beat) {
        effects::slidesOpas2Frame();
        const effects::SpriteSpot spot = effects::SpriteSpots[beat % 8];
        // The exact count also shows that the sprite of the previous beat is gone from the frame.
        EXPECT_EQ(count(20), 5 * 7) << beat;  // 5 rows of 7 drawn pixels
        EXPECT_EQ(at(spot.x, spot.y + 1), 20) << beat;
        EXPECT_EQ(at(spot.x, spot.y), Background) << "top row is a hole, beat " << beat;
        EXPECT_EQ(at(spot.x + 7, spot.y + 1), Background) << "remapped to 3, beat " << beat;
        // The sync call moves on to the next beat, so it comes after the checks on the spot of the
        // current one.
        effects::slidesOnSync();
        EXPECT_EQ(gfx::Fade.toWhite, 1u);
    }
    EXPECT_EQ(effects::slidesBeat(), 17);
    EXPECT_EQ(effects::SpriteSpots[0].x, effects::SpriteSpots[6].x);
    EXPECT_EQ(effects::SpriteSpots[1].y, effects::SpriteSpots[7].y);

    // Solmu carries on from the beat reached, without a second remap, and its
    // first frame shows it without the sprite.
    effects::slidesDropOpas2();
    effects::slidesStartSolmu();
    EXPECT_EQ(count(12), 64000);
    effects::slidesSolmuFrame();
    const effects::SpriteSpot spot = effects::SpriteSpots[17 % 8];
    EXPECT_EQ(at(spot.x, spot.y + 1), 20);
    EXPECT_EQ(std::count(platform::VideoMemory, platform::VideoMemory + 64000, 12), 64000);
}

TEST_F(SlidesTest, SpriteClipsToTheFrameAndReadsOnlyItsPixels)
{
    data::Picture sprite;
    sprite.width = 8;
    sprite.height = 40;  // claims more rows than it holds
    // The 8 x 40 size claims 320 pixels but only 48 are stored, so reading has to stop after row
    // 5.
    sprite.pixels.assign(8 * 6, 9);
    sprite.palette.assign(768, 0);
    // The 4096 bytes after the frame catch writes past its end, since the count below covers the
    // whole buffer.
    std::vector<uint8_t> guarded(64000 + 4096, 0);
    gfx::BackBuffer = guarded.data();
    effects::drawSprite(sprite, 316, 197);  // 4 x 3 visible
    // Two columns remain of 8 - 6 and two rows of 6 - 4, the stored rows 4 and 5. The claimed rows
    // after them would begin on screen row 2, which is checked to be empty.
    effects::drawSprite(sprite, -6, -4);    // 2 x 2 visible
    effects::drawSprite(sprite, 320, 0);
    effects::drawSprite(sprite, 0, 200);
    EXPECT_EQ(std::count(guarded.begin(), guarded.end(), 9), 4 * 3 + 2 * 2);
    EXPECT_EQ(guarded[199 * 320 + 319], 9);
    EXPECT_EQ(guarded[1 * 320 + 1], 9);
    EXPECT_EQ(guarded[2 * 320], 0);
    // The local buffer dies with this test, so BackBuffer must point at the fixture's frame again
    // before TearDown runs.
    gfx::BackBuffer = back.data();
}

}  // namespace
