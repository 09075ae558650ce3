#include "gfx/mapfill.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Texel (row, column) holds row * 7 + column * 13 (mod 256), so a pixel's
// value tells which texel it shows for the pairs used here.
uint8_t texelValue(int row, int column) { return static_cast<uint8_t>(row * 7 + column * 13); }

class MapFillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        texture.resize(65536);
        for (int r = 0; r < 256; ++r)
            for (int c = 0; c < 256; ++c) texture[r * 256 + c] = texelValue(r, c);
        byteMap.resize(64000);
        wordMap.resize(64000);
        for (int p = 0; p < 64000; ++p) {
            byteMap[p] = static_cast<uint8_t>(p * 31);
            wordMap[p] = static_cast<uint16_t>(p * 977);
        }
        std::fill(std::begin(gfx::ColumnShiftTable), std::end(gfx::ColumnShiftTable), 0);
        std::fill(std::begin(gfx::RowShiftTable), std::end(gfx::RowShiftTable), 0);
        out.assign(64000, 0xEE);
    }
    std::vector<uint8_t> texture, byteMap, out;
    std::vector<uint16_t> wordMap;
};

TEST_F(MapFillTest, FillMappedTurnsEachRingByItsColumnShift)
{
    gfx::fillMapped(out.data(), byteMap.data(), wordMap.data(), texture.data());
    for (int p = 0; p < 64000; ++p) ASSERT_EQ(out[p], texelValue(byteMap[p], wordMap[p] >> 8)) << p;

    // One column (256 in 8.8) more on every ring moves every pixel one texel right.
    for (int32_t& e : gfx::ColumnShiftTable) e = 256;
    gfx::fillMapped(out.data(), byteMap.data(), wordMap.data(), texture.data());
    for (int p = 0; p < 64000; ++p) ASSERT_EQ(out[p], texelValue(byteMap[p], ((wordMap[p] >> 8) + 1) & 0xFF)) << p;

    // The column sum is 16 bits: 65408 + 256 wraps to 128, column 0. Pixel 1
    // of the pair checks the second half of the store.
    byteMap[0] = 3;
    byteMap[1] = 4;
    wordMap[0] = 256;
    wordMap[1] = 0xFF00;
    gfx::ColumnShiftTable[3] = 65408;
    gfx::ColumnShiftTable[4] = -256;
    gfx::fillMapped(out.data(), byteMap.data(), wordMap.data(), texture.data());
    EXPECT_EQ(out[0], texelValue(3, 0));
    EXPECT_EQ(out[1], texelValue(4, 0xFE));
}

TEST_F(MapFillTest, FillMappedWarpedTakesItsRowFromTheShiftTables)
{
    for (int i = 0; i < 256; ++i) {
        gfx::ColumnShiftTable[i] = i * 300 - 20000;  // negative entries too
        gfx::RowShiftTable[i] = static_cast<uint8_t>(i * 5);
    }
    const uint32_t k = 0x1F3;  // only the low byte counts
    gfx::fillMappedWarped(out.data(), byteMap.data(), wordMap.data(), texture.data(), k);
    for (int p = 0; p < 64000; ++p) {
        const uint32_t c = static_cast<uint32_t>(gfx::ColumnShiftTable[byteMap[p]]);
        const int row = (((c >> 8) & 0xFF) + gfx::RowShiftTable[wordMap[p] >> 8] + 0xF3) & 0xFF;
        const int column = ((c + wordMap[p]) >> 8) & 0xFF;
        ASSERT_EQ(out[p], texelValue(row, column)) << p;
    }
}

// The warped fill keeps a widened copy of its texture between calls: a texture
// changed in place, or another one at the same address, must still be seen.
TEST_F(MapFillTest, FillMappedWarpedSeesATextureChangedInPlace)
{
    // Zero shift tables: the row is k, the column the word's whole part.
    const uint32_t k = 9;
    gfx::fillMappedWarped(out.data(), byteMap.data(), wordMap.data(), texture.data(), k);
    for (int p = 0; p < 64000; ++p) ASSERT_EQ(out[p], texelValue(k, wordMap[p] >> 8)) << p;

    // One texel only: row k's last column, which the pixel below shows.
    wordMap[5] = 0xFF00;
    texture[k * 256 + 255] = static_cast<uint8_t>(texelValue(k, 255) + 1);
    gfx::fillMappedWarped(out.data(), byteMap.data(), wordMap.data(), texture.data(), k);
    EXPECT_EQ(out[5], texture[k * 256 + 255]);

    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) texture[r * 256 + c] = static_cast<uint8_t>(r * 3 + c * 5);
    gfx::fillMappedWarped(out.data(), byteMap.data(), wordMap.data(), texture.data(), k);
    for (int p = 0; p < 64000; ++p) ASSERT_EQ(out[p], texture[k * 256 + (wordMap[p] >> 8)]) << p;
}

TEST_F(MapFillTest, FillMappedShadedWrapsAndShades)
{
    std::vector<uint8_t> shadeMap(64000, 0), identity(64 * 256), inverted(64 * 256);
    for (int s = 0; s < 64; ++s)
        for (int t = 0; t < 256; ++t) {
            identity[s * 256 + t] = static_cast<uint8_t>(t);
            inverted[s * 256 + t] = static_cast<uint8_t>(255 - t + s);
        }
    for (int p = 0; p < 64000; ++p) shadeMap[p] = static_cast<uint8_t>(p % 64);

    // k = 255 with byte value 1 reads row 0; m = -256 with word value 0 reads column 255.
    byteMap[0] = 1;
    wordMap[0] = 0;
    byteMap[1] = 0;
    wordMap[1] = 0x1280;
    const uint32_t packed = (static_cast<uint32_t>(static_cast<uint16_t>(-256)) << 16) | 255;
    gfx::fillMappedShaded(out.data(), byteMap.data(), wordMap.data(), texture.data(), packed, shadeMap.data(),
                          identity.data());
    EXPECT_EQ(out[0], texelValue(0, 255));
    EXPECT_EQ(out[1], texelValue(255, 0x11));
    for (int p = 2; p < 64000; ++p)
        ASSERT_EQ(out[p], texelValue((byteMap[p] + 255) & 0xFF, ((wordMap[p] - 256) >> 8) & 0xFF)) << p;

    gfx::fillMappedShaded(out.data(), byteMap.data(), wordMap.data(), texture.data(), 0, shadeMap.data(),
                          inverted.data());
    for (int p = 0; p < 64000; ++p)
        ASSERT_EQ(out[p], static_cast<uint8_t>(255 - texelValue(byteMap[p], wordMap[p] >> 8) + p % 64)) << p;
}

}  // namespace
