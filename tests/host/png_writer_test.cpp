// The capture PNG: each pixel in the true colour of its DAC entry.
#include "host/png_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "pack/png_io.h"
#include "support/temp_archive.h"

namespace {

TEST(PngWriter, CaptureHoldsEachChannelOfTheDacAtEveryLevel)
{
    // Entry e is (e, e + 21, e + 42) modulo 64: every channel takes all 64
    // levels, and no entry has two channels alike.
    std::array<uint8_t, 768> dac{};
    for (int e = 0; e < 256; ++e)
        for (int k = 0; k < 3; ++k) dac[e * 3 + k] = static_cast<uint8_t>((e + 21 * k) % 64);
    std::vector<uint8_t> screen(320 * 200);
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint8_t>(i * 7 + i / 320);

    const auto path = testing_support::tempPath("capture.png");
    std::string error;
    ASSERT_TRUE(host::writeScreenPng(path.string(), screen.data(), dac.data(), error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    std::filesystem::remove(path);

    pack::PngImage image;
    ASSERT_TRUE(pack::decodePng(file, image, error)) << error;
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    ASSERT_FALSE(image.indexed);
    ASSERT_EQ(image.pixels.size(), screen.size() * 4);
    const char* channel[] = {"red", "green", "blue"};
    for (size_t i = 0; i < screen.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const int level = dac[screen[i] * 3 + k];
            ASSERT_EQ(image.pixels[i * 4 + k], (level * 255 + 31) / 63)
                << channel[k] << " of pixel " << i << " (entry " << int(screen[i]) << ", level " << level << ")";
        }
        ASSERT_EQ(image.pixels[i * 4 + 3], 255) << i;
    }
}

}  // namespace
