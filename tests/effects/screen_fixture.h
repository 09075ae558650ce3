// The effect fixture with what the first half of the show looks at: the screen,
// the DAC and CurrentPalette, and a BackBuffer that starts black.
#pragma once

#include <string>
#include <vector>

#include "platform/vga.h"
#include "support/effect_frame.h"
#include "support/temp_archive.h"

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

// SCX bytes for a picture given pixel by pixel, with the pattern palette.
template <typename PixelFn>
data::ArchiveMember pictureMember(const std::string& name, int width, int height, PixelFn pixel)
{
    const std::vector<uint8_t> palette = patternPalette();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(pixel(x, y));
    return {name, data::encodeScx(width, height, palette.data(), pixels.data())};
}

}  // namespace testing_support
