#include "data/picture.h"

#include <gtest/gtest.h>

#include "gfx/screen.h"
#include "platform/pc.h"
#include "platform/vga.h"
#include "support/temp_archive.h"

using namespace data;
using testing_support::patternPicture;
using testing_support::TempArchive;

namespace {

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::pcReset();
        gfx::screenReset();
        back.assign(64000, 0xEE);
        gfx::BackBuffer = back.data();
    }
    void TearDown() override { gfx::BackBuffer = nullptr; }
    std::vector<uint8_t> back;
};

}  // namespace

TEST_F(PictureTest, FullScreenPictureFillsTheBackBuffer)
{
    TempArchive archive({patternPicture("full.scx", 320, 200)});
    Picture p;
    loadPicture(p, "full.scx");
    ASSERT_EQ(p.pixels.size(), 64000u);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 200);
    drawPicture(p);
    EXPECT_EQ(back, p.pixels);
    EXPECT_EQ(p.palette[5 * 3 + 1], 2);
}

TEST_F(PictureTest, SmallPictureCoversOnlyItsCorner)
{
    TempArchive archive({patternPicture("small.scx", 100, 50)});
    Picture p;
    loadPicture(p, "small.scx");
    drawPicture(p);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t expected = (x < 100 && y < 50) ? static_cast<uint8_t>((x + 3 * y) % 251 + 1) : 0xEE;
            ASSERT_EQ(back[y * 320 + x], expected) << x << "," << y;
        }
}

TEST_F(PictureTest, MissingMemberLeavesThePictureAlone)
{
    TempArchive archive({patternPicture("small.scx", 4, 3)});
    Picture p;
    p.width = 7;
    p.height = 9;
    loadPicture(p, "absent.scx");
    EXPECT_EQ(p.width, 7);
    EXPECT_EQ(p.height, 9);
    EXPECT_TRUE(p.pixels.empty());
    EXPECT_TRUE(p.palette.empty());
}

TEST_F(PictureTest, ReleasedPictureIsEmptyAndDrawsNothing)
{
    TempArchive archive({patternPicture("small.scx", 4, 3)});
    Picture p;
    loadPicture(p, "small.scx");
    loadPicture(p, "small.scx");  // loading twice replaces, never leaks
    ASSERT_EQ(p.pixels.size(), 12u);
    releasePicture(p);
    EXPECT_TRUE(p.empty());
    EXPECT_FALSE(p.hasPalette());
    drawPicture(p);
    uploadPicturePalette(p);
    usePicturePalette(p);
    EXPECT_EQ(back, std::vector<uint8_t>(64000, 0xEE));
    loadPicture(p, "small.scx");
    EXPECT_EQ(p.pixels.size(), 12u);
}

TEST_F(PictureTest, OversizedPictureNeverWritesOutsideTheFrame)
{
    std::vector<uint8_t> guarded(64000 + 64, 0x55);
    gfx::BackBuffer = guarded.data();
    TempArchive archive({patternPicture("wide.scx", 400, 250)});
    Picture p;
    loadPicture(p, "wide.scx");
    ASSERT_EQ(p.width, 400);
    drawPicture(p);
    for (size_t i = 64000; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0x55);
    EXPECT_EQ(guarded[199 * 320 + 319], static_cast<uint8_t>((319 + 3 * 199) % 251 + 1));
}

TEST_F(PictureTest, SizesTheFileCannotBackAreRefused)
{
    auto header = [](int w, int h) {
        std::vector<uint8_t> b{'R', 'I', 'X', '3', static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                               static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), 0xAF, 0};
        b.resize(b.size() + 768 + 16, 1);
        return b;
    };
    TempArchive archive({{"huge.scx", header(65535, 65535)}, {"big.scx", header(4000, 4000)},
                         {"zero.scx", header(0, 200)}});
    Picture p;
    loadPicture(p, "huge.scx");  // -1 x -1
    EXPECT_TRUE(p.empty());
    EXPECT_EQ(p.width, 0);
    loadPicture(p, "big.scx");   // 16 MB promised, a few bytes present
    EXPECT_TRUE(p.empty());
    loadPicture(p, "zero.scx");
    EXPECT_EQ(p.height, 200);
    EXPECT_TRUE(p.pixels.empty());
    drawPicture(p);
    EXPECT_EQ(back, std::vector<uint8_t>(64000, 0xEE));
}

TEST_F(PictureTest, PalettesGoToTheDacOrAreStaged)
{
    TempArchive archive({patternPicture("small.scx", 4, 3)});
    Picture p;
    loadPicture(p, "small.scx");
    usePicturePalette(p);
    EXPECT_EQ(gfx::CurrentPalette[10 * 3], 10);
    EXPECT_EQ(platform::dacEntries()[10 * 3], 0);
    uploadPicturePalette(p);
    EXPECT_EQ(platform::dacEntries()[10 * 3], 10);
}

TEST(NearestColour, FirstOfEqualEntriesWins)
{
    Picture p;
    p.palette.assign(768, 0);
    for (int i = 0; i < 768; ++i) p.palette[i] = 40;
    const uint8_t want[3] = {10, 20, 30};
    for (int entry : {7, 3}) {
        p.palette[entry * 3] = 10;
        p.palette[entry * 3 + 1] = 20;
        p.palette[entry * 3 + 2] = 30;
    }
    EXPECT_EQ(nearestColour(p, want), 3);
    p.palette[0] = 63;
    p.palette[1] = 63;
    p.palette[2] = 63;
    EXPECT_EQ(nearestColour(p, 63, 63, 63), 0);
    EXPECT_EQ(nearestColour(p, 12, 21, 29), 3);
}

TEST(Scx, EncodeDecodeRoundTrip)
{
    const data::ArchiveMember m = patternPicture("x.scx", 5, 4);
    Picture p;
    std::string error;
    ASSERT_TRUE(decodeScx(m.bytes, p, error)) << error;
    EXPECT_EQ(encodeScx(p.width, p.height, p.palette.data(), p.pixels.data()), m.bytes);
    std::vector<uint8_t> cut(m.bytes.begin(), m.bytes.end() - 1);
    EXPECT_FALSE(decodeScx(cut, p, error));
}
