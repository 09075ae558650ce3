/*
 * Checks that a palette file and a colour cube file end up back to back in one buffer, and what is
 * left there when a file is missing. The fixture builds both in memory, a temporary archive serves
 * them as members, and the loaded bytes are compared with the originals. The failure test first
 * fills the buffer with a marker byte, so anything the loader did not write can be told apart.
 */
#include "data/colourset.h"

#include <gtest/gtest.h>

#include "support/temp_archive.h"

namespace {

using testing_support::TempArchive;

// A palette of greys and blues, and a cube that holds the nearest palette
// colour for every 6-bit colour.
struct Fixture {
    std::vector<uint8_t> palette = std::vector<uint8_t>(768);
    std::vector<uint8_t> cube = std::vector<uint8_t>(262144);
    Fixture()
    {
        // Entries 0 to 63 are the greys and 64 to 255 step through blue, three entries to a level:
        // entry 255 gives (255 - 64) / 3 = 63. Black therefore stands at 0 and again at 64 to 66.
        for (int i = 0; i < 256; ++i) {
            palette[i * 3] = static_cast<uint8_t>(i < 64 ? i : 0);
            palette[i * 3 + 1] = static_cast<uint8_t>(i < 64 ? i : 0);
            palette[i * 3 + 2] = static_cast<uint8_t>(i < 64 ? i : (i - 64) / 3);
        }
        for (int r = 0; r < 64; ++r)
            for (int g = 0; g < 64; ++g)
                for (int b = 0; b < 64; ++b)
                    cube[r * 4096 + g * 64 + b] = static_cast<uint8_t>(
                        data::nearestPaletteColour(palette.data(), r, g, b));
    }
};

TEST(ColourSet, LoadsPaletteAndCubeIntoOneBuffer)
{
    const Fixture f;
    TempArchive archive({{"kivo.pal", f.palette}, {"kivo.ccb", f.cube}});
    ASSERT_TRUE(archive.opened());
    data::ColourSet set;
    EXPECT_TRUE(data::loadColourSet(set, "kivo.pal", "kivo.ccb"));
    EXPECT_TRUE(std::equal(f.palette.begin(), f.palette.end(), set.palette()));
    EXPECT_TRUE(std::equal(f.cube.begin(), f.cube.end(), set.cube()));
    EXPECT_EQ(set.bytes[768], 0);                              // black
    // The last byte of the cube: 63 * 4096 + 63 * 64 + 63 = 262143, counted from where the 768
    // palette bytes end.
    EXPECT_EQ(set.bytes[768 + 63 * 4096 + 63 * 64 + 63], 63);  // white
    EXPECT_EQ(set.indexFor(63, 63, 63), 63);
}

TEST(ColourSet, MissingMembersReportFalseAndKeepWhatWasNotRead)
{
    const Fixture f;
    TempArchive archive({{"kivo.pal", f.palette}});
    ASSERT_TRUE(archive.opened());
    data::ColourSet set;
    // No palette byte exceeds 63, so 0xAB there can only be the filler.
    std::fill(set.bytes.begin(), set.bytes.end(), 0xAB);
    EXPECT_FALSE(data::loadColourSet(set, "kivo.pal", "kivo.ccb"));
    EXPECT_TRUE(std::equal(f.palette.begin(), f.palette.end(), set.palette()));
    EXPECT_EQ(set.bytes[768], 0xAB);
    EXPECT_EQ(set.bytes.back(), 0xAB);

    std::fill(set.bytes.begin(), set.bytes.end(), 0xAB);
    EXPECT_FALSE(data::loadColourSet(set, "nothere.pal", "kivo.ccb"));
    EXPECT_EQ(std::count(set.bytes.begin(), set.bytes.end(), 0xAB), static_cast<long>(data::ColourSetBytes));
}

}  // namespace
