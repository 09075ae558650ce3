#include "gfx/scaled.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "data/picture.h"
#include "gfx/screen.h"

namespace {

// A 320x200 image whose pixel holds its column (mod 256) or its row.
std::vector<uint8_t> columnImage()
{
    std::vector<uint8_t> image(64000);
    for (int i = 0; i < 64000; ++i) image[i] = static_cast<uint8_t>(i % 320);
    return image;
}
std::vector<uint8_t> rowImage()
{
    std::vector<uint8_t> image(64000);
    for (int i = 0; i < 64000; ++i) image[i] = static_cast<uint8_t>(i / 320);
    return image;
}

int expectedSource(int centre, int at, uint32_t factor)
{
    return centre + static_cast<int>(std::floor(((at - centre) * static_cast<double>(factor) + 32768.0) / 65536.0));
}

TEST(ZoomFromCentre, MapsColumnsAndRowsAboutTheCentre)
{
    const auto columns = columnImage();
    const auto rows = rowImage();
    std::vector<uint8_t> out(64000);
    for (uint32_t factor : {0x10000u, 0xFC00u, 0xC000u, 0x8000u}) {
        SCOPED_TRACE(factor);
        gfx::zoomFromCentre(columns.data(), factor, out.data());
        for (int y : {0, 57, 199})
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(out[y * 320 + x], static_cast<uint8_t>(expectedSource(160, x, factor))) << x << "," << y;
        gfx::zoomFromCentre(rows.data(), factor, out.data());
        for (int y = 0; y < 200; ++y)
            for (int x : {0, 160, 319}) ASSERT_EQ(out[y * 320 + x], expectedSource(100, y, factor)) << x << "," << y;
        EXPECT_EQ(out[100 * 320 + 160], 100);
    }

    gfx::zoomFromCentre(columns.data(), 0xC000, out.data());
    EXPECT_EQ(out[0], 40);
    EXPECT_EQ(out[319], 279 - 256);
    gfx::zoomFromCentre(rows.data(), 0xC000, out.data());
    EXPECT_EQ(out[0], 25);
    EXPECT_EQ(out[199 * 320], 174);

    gfx::zoomFromCentre(columns.data(), 0x8000, out.data());
    const int firstColumns[] = {80, 81, 81, 82, 82};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(out[x], firstColumns[x]);
    EXPECT_EQ(out[318], 239);
    EXPECT_EQ(out[319], 240);
    gfx::zoomFromCentre(rows.data(), 0x8000, out.data());
    EXPECT_EQ(out[0], 50);
    EXPECT_EQ(out[199 * 320], 150);
}

TEST(ZoomFromCentre, FactorOneCopiesAndLargerFactorsAreClamped)
{
    std::vector<uint8_t> source(64000);
    for (int i = 0; i < 64000; ++i) source[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
    std::vector<uint8_t> out(64000, 0);
    gfx::zoomFromCentre(source.data(), 0x10000, out.data());
    EXPECT_EQ(out, source);
    // Above 1.0 the zoom would read outside the picture; it shows the 1:1 copy.
    std::fill(out.begin(), out.end(), 0);
    gfx::zoomFromCentre(source.data(), 0x20000, out.data());
    EXPECT_EQ(out, source);
}

TEST(SpanScaledKeyed, StepsThroughTheSourceAndSkipsZeros)
{
    const uint8_t source[8] = {1, 2, 0, 4, 5, 6, 7, 8};
    std::vector<uint8_t> out(8, 0xEE);
    gfx::spanScaledKeyed(out.data(), 8, source, 0x8000, 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 2, 2, 0xEE, 0xEE, 4, 4}));
    out.assign(8, 0xEE);
    gfx::spanScaledKeyed(out.data(), 4, source, 0x20000, 0x10000);
    EXPECT_EQ(out, (std::vector<uint8_t>{2, 4, 6, 8, 0xEE, 0xEE, 0xEE, 0xEE}));
    out.assign(8, 0xEE);
    gfx::spanScaledKeyed(out.data(), 0, source, 0x10000, 0);
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0xEE));

    // Full size over a long row (the vector path), from a fractional start,
    // and a run whose source position wraps at 16 bits as the pixel loop's does.
    std::vector<uint8_t> row(65536 + 300);
    for (size_t i = 0; i < row.size(); ++i) row[i] = i % 7 == 0 ? 0 : static_cast<uint8_t>(i * 37);
    for (const uint32_t start : {0x38000u, 0xFF000000u, 0xFFF08000u}) {
        std::vector<uint8_t> shown(300), expected(300);
        for (size_t i = 0; i < shown.size(); ++i) shown[i] = expected[i] = static_cast<uint8_t>(i);
        for (uint32_t i = 0, p = start; i < expected.size(); ++i, p += 0x10000)
            if (row[p >> 16] != 0) expected[i] = row[p >> 16];
        gfx::spanScaledKeyed(shown.data(), 300, row.data(), 0x10000, start);
        EXPECT_EQ(shown, expected) << std::hex << start;
    }
}

TEST(SpanScaledBlend, RemapsAndBlendsOverTheDestination)
{
    std::vector<uint8_t> remap(256);
    std::iota(remap.begin(), remap.end(), 0);
    std::vector<uint8_t> takeSource(65536), keepDestination(65536);
    for (int d = 0; d < 256; ++d)
        for (int v = 0; v < 256; ++v) {
            takeSource[d * 256 + v] = static_cast<uint8_t>(v);
            keepDestination[d * 256 + v] = static_cast<uint8_t>(d);
        }
    const uint8_t source[4] = {10, 0, 30, 40};
    std::vector<uint8_t> out = {7, 7, 7, 7, 7, 7};
    gfx::spanScaledBlend(out.data(), 6, source, 0xA000, remap.data(), takeSource.data(), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{10, 10, 0, 0, 30, 40}));  // positions 0, .625, 1.25, 1.875, 2.5, 3.125
    out.assign(6, 7);
    gfx::spanScaledBlend(out.data(), 6, source, 0xA000, remap.data(), keepDestination.data(), 0);
    EXPECT_EQ(out, std::vector<uint8_t>(6, 7));

    // The remapped colour, not the source colour, indexes the blend table.
    std::vector<uint8_t> plusOne(256);
    for (int i = 0; i < 256; ++i) plusOne[i] = static_cast<uint8_t>(i + 1);
    out.assign(2, 7);
    gfx::spanScaledBlend(out.data(), 2, source, 0x10000, plusOne.data(), takeSource.data(), 0);
    EXPECT_EQ(out, (std::vector<uint8_t>{11, 1}));
}

TEST(ForEachScaledRun, ReadsOnPastRowEndsAndStopsOnlyAtTheBufferAndTheFrame)
{
    struct Run {
        int x, count;
        long offset;  // of the run's row pointer in the buffer
        uint32_t position;
        bool operator==(const Run&) const = default;
    };
    struct Case {
        const char* what;
        int x, count;
        uint32_t position, step;
        long size, rowOffset;
        std::vector<Run> runs;
    };
    const Case cases[] = {
        {"nothing to cut", 10, 20, 0, 0x10000, 1000, 0, {{10, 20, 0, 0}}},
        {"left edge", -5, 20, 0, 0x10000, 1000, 0, {{0, 15, 5, 0}}},
        {"right edge", 310, 20, 0, 0x10000, 1000, 0, {{310, 10, 0, 0}}},
        {"past the row's end into the next row", 0, 20, 0, 0x10000, 100, 50, {{0, 20, 50, 0}}},
        {"last row: stops at the buffer's end", 0, 20, 0x8000, 0x10000, 100, 90, {{0, 10, 90, 0x8000}}},
        {"magnified, 4 bytes give 8 pixels", 0, 20, 0, 0x8000, 4, 0, {{0, 8, 0, 0}}},
        {"row above the buffer reads in from its column 3", 0, 10, 0, 0x10000, 100, -3, {{3, 7, 0, 0}}},
        {"starts past the buffer", 0, 5, 0xA0000, 0x10000, 10, 0, {}},
        {"row below the buffer", 0, 5, 0, 0x10000, 100, 100, {}},
        {"past the frame's right edge", 320, 5, 0, 0x10000, 10, 0, {}},
        {"wholly left", -30, 20, 0, 0x10000, 100, 0, {}},
        {"position wraps at 32 bits", 0, 4, 0xFFFF0000u, 0x10000, 100, 0, {{1, 3, 0, 0}}},
        {"step 0 repeats one pixel", 2, 5, 0x38000, 0, 10, 0, {{2, 5, 3, 0x8000}}},
    };
    std::vector<uint8_t> buffer(1000);
    for (const Case& c : cases) {
        std::vector<Run> runs;
        gfx::forEachScaledRun(c.x, c.count, c.position, c.step, buffer.data(), c.size, c.rowOffset,
                              [&](int32_t x, int32_t count, const uint8_t* row, uint32_t position) {
                                  runs.push_back({x, count, row - buffer.data(), position});
                              });
        EXPECT_EQ(runs, c.runs) << c.what;
        for (const Run& r : runs) {
            // Every read of the run lies inside the buffer.
            const uint64_t last = r.offset + ((r.position + static_cast<uint64_t>(r.count - 1) * c.step) >> 16);
            EXPECT_GE(r.offset, 0) << c.what;
            EXPECT_LT(last, static_cast<uint64_t>(c.size)) << c.what;
        }
    }
}

class ZoomedPictureTest : public ::testing::Test {
protected:
    // The frame sits in the middle of a larger buffer so that writes past it
    // would show in the guard bytes.
    void SetUp() override
    {
        memory.assign(3 * 64000, 0xEE);
        saved = gfx::BackBuffer;
        gfx::BackBuffer = memory.data() + 64000;
    }
    void TearDown() override { gfx::BackBuffer = saved; }
    uint8_t* frame() { return memory.data() + 64000; }
    bool guardsIntact() const
    {
        for (int i = 0; i < 64000; ++i)
            if (memory[i] != 0xEE || memory[128000 + i] != 0xEE) return false;
        return true;
    }
    static data::Picture solid(int w, int h, uint8_t value)
    {
        data::Picture p;
        p.width = w;
        p.height = h;
        p.pixels.assign(static_cast<size_t>(w) * h, value);
        return p;
    }
    std::vector<uint8_t> memory;
    uint8_t* saved = nullptr;
};

TEST_F(ZoomedPictureTest, HalfScaleBoxSkipsColourZeroAndStaysInsideThePicture)
{
    // Pixel (x, y) is 1 + x, except column 10, which is the colour key.
    data::Picture p = solid(100, 40, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) p.pixels[y * 100 + x] = x == 10 ? 0 : static_cast<uint8_t>(1 + x);
    gfx::drawZoomedPicture(100.0f, 100.0f, 0x8000, p);
    // Box columns 75..124 and rows 90..109, the last row left out. Each pixel
    // steps two source columns from column 2; column 124 reads column 100, one
    // past the row, which is column 0 of the next row in the pixel buffer.
    for (int y = 80; y < 120; ++y)
        for (int x = 60; x < 140; ++x) {
            const int k = x - 75;
            const bool drawn = y >= 90 && y <= 108 && k >= 0 && k <= 49 && 2 + 2 * k != 10;
            ASSERT_EQ(frame()[y * 320 + x], !drawn ? 0xEE : k == 49 ? 1 : 3 + 2 * k) << x << "," << y;
        }
    EXPECT_TRUE(guardsIntact());

    // The same box at the bottom of the picture: the last row's column 100
    // would lie past the pixels and is the one pixel left out.
    std::fill(memory.begin(), memory.end(), 0xEE);
    data::Picture q = solid(100, 40, 5);
    gfx::drawZoomedPicture(100.0f, 100.0f, 0x8000, q);
    // Row 108 reads source row 38; source row 39 is never reached.
    for (int y = 90; y <= 108; ++y) EXPECT_EQ(frame()[y * 320 + 124], 5) << y;
    q.pixels.resize(39 * 100);  // a buffer that ends with row 38
    std::fill(memory.begin(), memory.end(), 0xEE);
    gfx::drawZoomedPicture(100.0f, 100.0f, 0x8000, q);
    EXPECT_EQ(frame()[107 * 320 + 124], 5);
    EXPECT_EQ(frame()[108 * 320 + 123], 5);
    EXPECT_EQ(frame()[108 * 320 + 124], 0xEE);
    EXPECT_TRUE(guardsIntact());
}

TEST_F(ZoomedPictureTest, LeftPartIsClippedAtColumnZero)
{
    data::Picture p = solid(100, 40, 0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) p.pixels[y * 100 + x] = static_cast<uint8_t>(1 + x);
    // Centre -20: the box runs from -45 to 5; the run starts at column 0 with
    // the source advanced by 45 pixels of 2 columns each.
    gfx::drawZoomedPicture(-20.0f, 100.0f, 0x8000, p);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(frame()[95 * 320 + x], 1 + 92 + 2 * x) << x;
    EXPECT_EQ(frame()[95 * 320 + 4], 1);  // column 100: the next row's column 0
    // Centre -24: the one visible pixel of each row reads the next row's column 0.
    for (int y = 0; y < 40; ++y) p.pixels[y * 100] = static_cast<uint8_t>(200 + y);
    std::fill(memory.begin(), memory.end(), 0xEE);
    gfx::drawZoomedPicture(-24.0f, 100.0f, 0x8000, p);
    for (int y = 90; y <= 108; ++y) {
        const int sourceRow = 2 + 2 * (y - 90);
        EXPECT_EQ(frame()[y * 320], 200 + sourceRow + 1) << y;
    }
    EXPECT_EQ(std::count(memory.begin(), memory.end(), 0xEE), 3 * 64000 - 19);
}

TEST_F(ZoomedPictureTest, NeverWritesOutsideTheFrame)
{
    const data::Picture big = solid(400, 300, 9);
    const struct {
        float cx, cy;
        int32_t scale;
    } cases[] = {{160.0f, 100.0f, 0x10000},  {300.0f, 190.0f, 0x10000}, {20.0f, 5.0f, 0xC000},
                 {-100.0f, -50.0f, 0x10000}, {160.0f, 100.0f, 0x1000},  {1000.0f, 100.0f, 0x10000}};
    for (const auto& c : cases) {
        std::fill(memory.begin(), memory.end(), 0xEE);
        gfx::drawZoomedPicture(c.cx, c.cy, c.scale, big);
        EXPECT_TRUE(guardsIntact()) << c.cx << "," << c.cy;
    }
    // A full-size picture at 1:1 covers every row but the box's last.
    std::fill(memory.begin(), memory.end(), 0xEE);
    gfx::drawZoomedPicture(160.0f, 100.0f, 0x10000, big);
    EXPECT_EQ(frame()[0], 9);
    EXPECT_EQ(frame()[199 * 320 + 319], 9);

    // A header that claims more rows than the pixels hold: rows 1 to 9 are
    // read, row 9 up to the buffer's last byte, nothing past it.
    data::Picture shortOne = solid(10, 10, 4);
    shortOne.height = 20;
    std::fill(memory.begin(), memory.end(), 0xEE);
    gfx::drawZoomedPicture(160.0f, 100.0f, 0x10000, shortOne);
    EXPECT_EQ(std::count(memory.begin(), memory.end(), 4), 8 * 10 + 9);
    EXPECT_TRUE(guardsIntact());

    // An empty picture draws nothing.
    std::fill(memory.begin(), memory.end(), 0xEE);
    gfx::drawZoomedPicture(160.0f, 100.0f, 0x10000, data::Picture{});
    EXPECT_EQ(std::count(memory.begin(), memory.end(), 0xEE), 3 * 64000);
}

}  // namespace
