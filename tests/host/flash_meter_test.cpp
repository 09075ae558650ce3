#include "host/flash_meter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "host/gentle.h"
#include "platform/host.h"

namespace {

// A DAC with colour 0 black and the given colours at 1 and 2 (6-bit).
std::array<uint8_t, 768> dacOf(std::array<uint8_t, 3> one, std::array<uint8_t, 3> two)
{
    std::array<uint8_t, 768> dac{};
    std::memcpy(&dac[3], one.data(), 3);
    std::memcpy(&dac[6], two.data(), 3);
    return dac;
}

// A share of the screen's rows that switches between colours 1 and 2 every
// `half` refreshes, the rest black.
struct Planted {
    double share;
    int half;
    std::array<uint8_t, 3> one, two;
    std::vector<uint8_t> frame(int refresh) const
    {
        std::vector<uint8_t> screen(platform::ScreenBytes, 0);
        const auto pixels = static_cast<size_t>(share * static_cast<double>(platform::ScreenBytes));
        std::fill_n(screen.begin(), pixels, (refresh / half) % 2 ? 2 : 1);
        return screen;
    }
};

constexpr std::array<uint8_t, 3> Black{0, 0, 0}, White{63, 63, 63}, Red{63, 0, 0};
// About the luminance of saturated red, and grey.
constexpr std::array<uint8_t, 3> Grey{31, 31, 31};
constexpr std::array<uint8_t, 3> Pale{58, 58, 58}, Paler{63, 63, 63};
constexpr std::array<uint8_t, 3> Dim{20, 20, 20}, LessDim{22, 22, 22};

struct Case {
    const char* what;
    Planted planted;
    bool general;  // the general rule breaks
    bool red;      // the red rule breaks
};

// Two seconds of each; whether any refresh breaks the rule.
TEST(FlashMeter, FindsPlantedFlashesAndOnlyThose)
{
    const Case cases[] = {
        {"half the screen, 7 flashes a second", {0.5, 5, Black, White}, true, false},
        {"the whole screen, 4 flashes a second", {1.0, 9, Black, White}, true, false},
        {"the whole screen, 3 flashes a second", {1.0, 12, Black, White}, false, false},
        {"a fifth of the screen, 7 flashes a second", {0.2, 5, Black, White}, false, false},
        {"a quarter of the screen, 7 flashes a second", {0.25, 5, Black, White}, true, false},
        {"both sides brighter than 0.8", {1.0, 5, Pale, Paler}, false, false},
        {"a swing under 10 %", {1.0, 5, Dim, LessDim}, false, false},
        {"red and grey of one brightness", {1.0, 5, Red, Grey}, false, true},
    };
    for (const Case& c : cases) {
        host::FlashMeter meter;
        const auto dac = dacOf(c.planted.one, c.planted.two);
        bool general = false, red = false;
        for (int t = 0; t < 140; ++t) {
            const auto screen = c.planted.frame(t);
            const host::FlashMeter::Step step = meter.add(screen.data(), dac.data());
            general = general || step.generalPixels * 4 >= platform::ScreenBytes;
            red = red || step.redPixels * 4 >= platform::ScreenBytes;
        }
        EXPECT_EQ(general, c.general) << c.what;
        EXPECT_EQ(red, c.red) << c.what;
    }
}

// A flash made by the palette (the screen's indices stay) and one made by the
// picture (the indices change), each at 7 a second over the whole screen.
TEST(GentleView, KeepsPlantedFlashesToTheRuleAndLeavesCalmFramesAlone)
{
    struct Source {
        const char* what;
        bool palette;
        int half;
    };
    for (const Source s : {Source{"palette", true, 5}, Source{"picture", false, 5}, Source{"calm", true, 12}}) {
        host::GentleView gentle;
        host::FlashMeter meter;
        bool broke = false;
        uint32_t changed = 0;
        std::vector<uint8_t> screen(platform::ScreenBytes, 1);
        for (uint32_t t = 0; t < 280; ++t) {
            const bool on = (t / s.half) % 2;
            std::array<uint8_t, 768> dac = s.palette ? dacOf(on ? White : Black, Black) : dacOf(Black, White);
            if (!s.palette) std::fill(screen.begin(), screen.end(), on ? 2 : 1);
            const platform::ScanOut shown{screen.data(), dac.data(), t, -1, -1};
            const platform::ScanOut seen = gentle.view(shown);
            changed += std::memcmp(seen.dac, dac.data(), 768) != 0 ||
                       std::memcmp(seen.screen, screen.data(), platform::ScreenBytes) != 0;
            broke = broke || meter.add(seen.screen, seen.dac).breaks;
        }
        EXPECT_FALSE(broke) << s.what;
        EXPECT_EQ(gentle.refreshes(), 280u);
        EXPECT_EQ(gentle.unchanged() + changed, 280u) << s.what;
        if (std::string(s.what) == "calm") EXPECT_EQ(changed, 0u);
        // The first three flashes of the burst are shown as they are.
        else EXPECT_GT(gentle.unchanged(), 6u * s.half) << s.what;
    }
}

}  // namespace
