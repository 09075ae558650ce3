/*
 * Checks the life of a picture: loading it from an archive member, drawing it to the back buffer,
 * staging or uploading its palette, and releasing it. Members are mostly generated patterns whose
 * pixel values follow from their position, so a misplaced pixel shows up as a wrong value.
 * Malformed sizes and short files are built by hand to pin down which are loaded and which are
 * refused. The last tests need no screen: they cover the nearest colour search and the encoder
 * against the decoder.
 */
#include "data/picture.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    // The machine and screen state are global, so each test starts by resetting them. The frame is
    // filled with 0xEE to show which pixels a draw left alone.
    void SetUp() override
    {
        platform::pcReset();
        gfx::screenReset();
        back.assign(64000, 0xEE);
        gfx::BackBuffer = back.data();
    }
    // BackBuffer only borrows memory owned by the test, so it is cleared before that memory can be
    // reached through a stale pointer by a later test.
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
    EXPECT_TRUE(std::equal(back.begin(), back.end(), p.pixels.begin(), p.pixels.end()));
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
            // The pattern runs from 1 to 251 and never yields 0. Pixel (99, 49) is (99 + 147) %
            // 251 + 1 = 247.
            const uint8_t expected = (x < 100 && y < 50) ? static_cast<uint8_t>((x + 3 * y) % 251 + 1) : 0xEE;
            ASSERT_EQ(back[y * 320 + x], expected) << x << "," << y;
        }
}

TEST_F(PictureTest, MissingMemberLeavesThePictureAlone)
{
    TempArchive archive({patternPicture("small.scx", 4, 3)});
    Picture p;
    // Sizes no member here has, so a loader that touched them before finding the member would be
    // caught.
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
    // Only the buffers go; the sizes stay as loaded.
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.height, 3);
    // The width and height still say that (1, 1) is inside, so the read has to notice the missing
    // pixels and give 0. Drawing has to do the same, or it would read an empty buffer by the old
    // sizes.
    EXPECT_EQ(p.at(1, 1), 0);
    drawPicture(p);
    uploadPicturePalette(p);
    usePicturePalette(p);
    EXPECT_EQ(back, std::vector<uint8_t>(64000, 0xEE));
    loadPicture(p, "small.scx");
    EXPECT_EQ(p.pixels.size(), 12u);
}

TEST_F(PictureTest, WidePicturesSpillIntoTheRowsBelowButNeverPastTheFrame)
{
    // The 64 bytes after the frame are guards: a copy that runs past offset 63999 changes them.
    std::vector<uint8_t> guarded(64000 + 64, 0x55);
    gfx::BackBuffer = guarded.data();
    auto pixel = [](int x, int y) { return static_cast<uint8_t>((x + 3 * y) % 251 + 1); };
    TempArchive archive({patternPicture("wide.scx", 400, 10), patternPicture("big.scx", 400, 250)});
    Picture p;
    loadPicture(p, "wide.scx");
    ASSERT_EQ(p.width, 400);
    drawPicture(p);
    // Row y goes to offsets y * 320 to y * 320 + 399; each row overwrites the
    // 80 bytes the row before it spilled.
    EXPECT_EQ(guarded[3200], pixel(320, 9));
    EXPECT_EQ(guarded[2880], pixel(0, 9));
    EXPECT_EQ(guarded[3279], pixel(399, 9));
    // Row 0 writes pixel (320, 0), value 70, at this offset first; row 1 then puts its own first
    // pixel, value 4, over it. Only the last row's spill survives, at 3200 to 3279.
    EXPECT_EQ(guarded[320], pixel(0, 1));
    EXPECT_EQ(guarded[319], pixel(319, 0));
    EXPECT_EQ(guarded[3280], 0x55);

    // Taller and wider than the screen: every row that starts inside the frame
    // is copied up to the frame's end, nothing past it.
    std::vector<uint8_t> expected(64000, 0x55);
    // Rows must go from top to bottom here too, since later rows overwrite earlier spill. Row 199
    // starts at 63680, which leaves room for 320 of its 400 pixels.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400 && y * 320 + x < 64000; ++x) expected[y * 320 + x] = pixel(x, y);
    loadPicture(p, "big.scx");
    drawPicture(p);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), guarded.begin()));
    for (size_t i = 64000; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0x55);
}

TEST_F(PictureTest, SizesAreTakenAsTheyStandUpToTheBufferLimit)
{
    // Builds a ten byte header with both sizes as little-endian 16-bit values, then 768 palette
    // bytes of 3, then the body. Negative sizes keep their two's complement form: -3 is stored as
    // FD FF.
    auto header = [](int w, int h, size_t body) {
        std::vector<uint8_t> b{'R',
                               'I',
                               'X',
                               '3',
                               static_cast<uint8_t>(w),
                               static_cast<uint8_t>(w >> 8),
                               static_cast<uint8_t>(h),
                               static_cast<uint8_t>(h >> 8),
                               0xAF,
                               0};
        b.resize(b.size() + 768, 3);
        for (size_t i = 0; i < body; ++i) b.push_back(static_cast<uint8_t>(1 + i % 200));
        return b;
    };
    struct Case {
        const char* what;
        int w, h;
        size_t body;
        bool loads;
    };
    // The product of the sizes decides, not their signs: -3 x -5 gives 15 pixels and loads, while
    // -3 x 5 gives -15 and is refused. The limit itself, 4096 * 4096 = 16777216, still loads; one
    // more column does not. A product of zero loads with a palette and no pixels.
    const Case cases[] = {
        {"5000 x 2", 5000, 2, 10000, true},
        {"body cut short", 40, 30, 500, true},
        {"palette cut short", 8, 8, 0, true},
        {"-1 x -1: one pixel", -1, -1, 4, true},
        {"-3 x -5: fifteen pixels", -3, -5, 15, true},
        {"4096 x 4096, the limit", 4096, 4096, 16, true},
        {"0 x 200", 0, 200, 0, true},
        {"-3 x 5: a negative count", -3, 5, 15, false},
        {"4097 x 4096, past the limit", 4097, 4096, 16, false},
        {"32767 x 32767", 32767, 32767, 16, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> file = header(c.w, c.h, c.body);
        // Leaves the header and the first 500 of the 768 palette bytes.
        if (std::string(c.what) == "palette cut short") file.resize(10 + 500);
        TempArchive archive({{"p.scx", file}});
        Picture p;
        // A refused file must leave the old sizes in place, so they start at a value no case uses.
        p.width = p.height = -7;
        loadPicture(p, "p.scx");
        if (!c.loads) {
            EXPECT_EQ(p.width, -7);
            EXPECT_TRUE(p.empty() && !p.hasPalette());
            continue;
        }
        EXPECT_EQ(p.width, c.w);
        EXPECT_EQ(p.height, c.h);
        // Refused cases have left the loop by now, so the product is not negative and the cast to
        // size_t keeps its value.
        const size_t count = static_cast<size_t>(static_cast<int64_t>(c.w) * c.h);
        ASSERT_EQ(p.pixels.size(), count);
        ASSERT_TRUE(p.hasPalette());
        // What the file holds, then zeros; the archive's own directory follows
        // a member in the file, so a short read takes in those bytes first.
        const size_t fromMember = std::min(count, c.body);
        for (size_t i = 0; i < fromMember; ++i) ASSERT_EQ(p.pixels[i], 1 + i % 200) << i;
        // Bytes up to this distance behind the member may come from the directory and are not
        // checked. Only the 4096 x 4096 case is long enough to get here; 40 x 30 has 1200 pixels,
        // short of 500 + 1124.
        if (count > fromMember + 1124) {
            EXPECT_EQ(p.pixels[fromMember + 1124], 0);
            EXPECT_EQ(p.pixels.back(), 0);
        }
        // A whole header and palette take 10 + 768 = 778 bytes, so only the cut palette gets in.
        if (file.size() < 778) {
            EXPECT_EQ(p.palette[499], 3);
            EXPECT_EQ(p.palette[500], 'p');  // then the directory that follows the member
        }
        back.assign(64000, 0xEE);
        gfx::BackBuffer = back.data();
        drawPicture(p);
        // Even -1 x -1, which did load one pixel, draws nothing.
        if (c.w <= 0 || c.h <= 0) {
            EXPECT_EQ(back, std::vector<uint8_t>(64000, 0xEE));
        }
    }
}

TEST_F(PictureTest, PalettesGoToTheDacOrAreStaged)
{
    TempArchive archive({patternPicture("small.scx", 4, 3)});
    Picture p;
    loadPicture(p, "small.scx");
    // Staging fills CurrentPalette alone. The DAC is checked before the upload, while it still
    // holds the zero left by the reset.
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
    // Entry 7 is written before entry 3, so the answer 3 shows that the lowest index wins, not the
    // first one written.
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
    // Entry 3 is off by 2, 1 and 1, the entries of 40 by 28, 19 and 11.
    EXPECT_EQ(nearestColour(p, 12, 21, 29), 3);
}

TEST(Scx, EncodeDecodeRoundTrip)
{
    const data::ArchiveMember m = patternPicture("x.scx", 5, 4);
    Picture p;
    std::string error;
    ASSERT_TRUE(decodeScx(m.bytes, p, error)) << error;
    EXPECT_EQ(encodeScx(p.width, p.height, p.palette.data(), p.pixels.data()), m.bytes);
    // One missing byte is enough for decodeScx to refuse the file, whereas loadPicture accepts a
    // short body.
    std::vector<uint8_t> cut(m.bytes.begin(), m.bytes.end() - 1);
    EXPECT_FALSE(decodeScx(cut, p, error));
}
