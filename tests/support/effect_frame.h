// A fresh PC for an effect test: screen, fades, clocks and hook slots at
// program start, and a BackBuffer of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/show_state.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "data/archive.h"
#include "data/picture.h"
#include "gfx/screen.h"
#include "platform/pc.h"

namespace testing_support {

// A w x h SCX member of one colour;
// palette entry i is (i, 63 - i, i / 2) in 6 bits unless the caller gives one.
inline data::ArchiveMember solidPicture(const std::string& name, int w, int h, uint8_t colour,
                                        std::vector<uint8_t> palette = {})
{
    if (palette.empty()) {
        palette.resize(768);
        for (int i = 0; i < 256; ++i) {
            palette[i * 3] = static_cast<uint8_t>(i & 63);
            palette[i * 3 + 1] = static_cast<uint8_t>(63 - (i & 63));
            palette[i * 3 + 2] = static_cast<uint8_t>((i / 2) & 63);
        }
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, colour);
    return {name, data::encodeScx(w, h, palette.data(), pixels.data())};
}

class EffectFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core::resetShowState();
        back.assign(64000, 0xEE);
        savedBack = gfx::BackBuffer;
        savedTarget = gfx::DrawTarget;
        gfx::BackBuffer = back.data();
        gfx::DrawTarget = back.data();
    }
    void TearDown() override
    {
        gfx::BackBuffer = savedBack;
        gfx::DrawTarget = savedTarget;
        core::resetShowState();
    }

    uint8_t at(int x, int y) const { return back[static_cast<size_t>(y) * 320 + x]; }
    long count(uint8_t colour) const { return std::count(back.begin(), back.end(), colour); }
    // Leftmost column of row y holding colour, or -1.
    int leftmost(int y, uint8_t colour) const
    {
        for (int x = 0; x < 320; ++x)
            if (at(x, y) == colour) return x;
        return -1;
    }

    std::vector<uint8_t> back;
    uint8_t* savedBack = nullptr;
    uint8_t* savedTarget = nullptr;
};

}  // namespace testing_support
