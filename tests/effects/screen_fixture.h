// The effect fixture with what the first half of the show looks at: the screen,
// the DAC and CurrentPalette, and a BackBuffer that starts black.
#pragma once

#include <string>
#include <vector>

#include "platform/vga.h"
#include "support/effect_frame.h"

namespace testing_support {

class ScreenEffectTest : public EffectFrameTest {
protected:
    void SetUp() override
    {
        EffectFrameTest::SetUp();
        back.assign(64000, 0);
        gfx::BackBuffer = back.data();
        gfx::DrawTarget = back.data();
    }

    static std::vector<uint8_t> screen() { return {platform::VideoMemory, platform::VideoMemory + 64000}; }
    static std::vector<uint8_t> dac() { return {platform::dacEntries(), platform::dacEntries() + 768}; }
    static std::vector<uint8_t> currentPalette() { return {gfx::CurrentPalette, gfx::CurrentPalette + 768}; }
};

// SCX bytes for a picture given pixel by pixel, with the palette entry i = (i, i/2, i/4) in 6 bits.
template <typename PixelFn>
data::ArchiveMember pictureMember(const std::string& name, int width, int height, PixelFn pixel)
{
    std::vector<uint8_t> palette(768), pixels(static_cast<size_t>(width) * height);
    for (int i = 0; i < 256; ++i) {
        palette[i * 3] = static_cast<uint8_t>(i & 63);
        palette[i * 3 + 1] = static_cast<uint8_t>((i / 2) & 63);
        palette[i * 3 + 2] = static_cast<uint8_t>((i / 4) & 63);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(pixel(x, y));
    return {name, data::encodeScx(width, height, palette.data(), pixels.data())};
}

}  // namespace testing_support
