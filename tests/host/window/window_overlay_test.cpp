// The window's notes: what Pause, the volume keys and F12 did shows over the
// window and fades, and never reaches the screenshot. The pointer hides.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/scaler.h"
#include "host/window/window_host.h"
#include "platform/pc.h"
#include "support/ci.h"
// Last, for Xlib's macros.
#include "host/window/x11_support.h"

namespace {

using namespace x11_support;
namespace fs = std::filesystem;

// Stripes in three colours: none of them the note's white.
struct Stripes {
    std::array<uint8_t, platform::ScreenBytes> screen{};
    std::array<uint8_t, platform::DacBytes> dac{};
    Stripes()
    {
        for (size_t i = 0; i < screen.size(); ++i) screen[i] = uint8_t(1 + (i % 320) / 40 % 3);
        const uint8_t colours[4][3] = {{0, 0, 0}, {40, 0, 0}, {0, 30, 0}, {0, 0, 50}};
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c) dac[i * 3 + c] = colours[i][c];
    }
};

// Pixels of the grab that are not the stripes as the scaler draws them.
size_t differing(const Grab& grab, const Stripes& frame)
{
    host::Scaler scaler(grab.width, grab.height);
    const std::vector<uint8_t> expected = scaler.scale(frame.screen.data(), frame.dac.data());
    if (expected.size() != grab.rgb.size()) return SIZE_MAX;
    size_t n = 0;
    for (size_t i = 0; i < expected.size(); i += 3)
        n += grab.rgb[i] != expected[i] || grab.rgb[i + 1] != expected[i + 1];
    return n;
}

class WindowOverlay : public testing::Test {
protected:
    void SetUp() override
    {
        if (!Xvfb::instance().running()) SKIP_OUTSIDE_CI("Xvfb not available");
        if (!have("xwd") || !have("xdotool") || !have("ffmpeg")) SKIP_OUTSIDE_CI("xwd, xdotool or ffmpeg missing");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        shots_ = fs::temp_directory_path() / ("dadado-overlay-" + std::to_string(getpid()));
        fs::create_directories(shots_);
    }
    void TearDown() override
    {
        if (!shots_.empty()) fs::remove_all(shots_);
    }
    void refreshes(host::WindowHost& window, int count)
    {
        for (int i = 0; i < count; ++i) window.retrace({frame_.screen.data(), frame_.dac.data(), refresh_++, -1, -1});
    }
    Stripes frame_;
    uint32_t refresh_ = 0;
    fs::path shots_;
    HeavyTestLock lock_;
};

TEST_F(WindowOverlay, NotesShowOverTheWindowFadeAndStayOutOfScreenshots)
{
    host::WindowOptions options;
    options.scaling = host::WindowOptions::Scaling::Cpu;  // the grab is then exactly the scaler's
    options.screenshotDir = shots_.string();
    std::string error;
    auto window = host::WindowHost::open(options, error);
    ASSERT_TRUE(window) << error;
    window->setVideoMode(0x13);
    refreshes(*window, 10);
    const unsigned long id = window->nativeWindowId();
    ASSERT_NE(id, 0u);
    const std::string keys = "xdotool windowfocus --sync " + std::to_string(id) + " key --delay 20 ";
    EXPECT_EQ(differing(grabWindow(id), frame_), 0u);

    std::system((keys + "XF86AudioLowerVolume XF86AudioLowerVolume XF86AudioLowerVolume >/dev/null 2>&1").c_str());
    refreshes(*window, 5);
    EXPECT_EQ(window->overlayText(), "Volume 70 %");
    const size_t noted = differing(grabWindow(id), frame_);
    EXPECT_GT(noted, 200u);
    EXPECT_LT(noted, 1280u * 960 / 20) << "a small note, not a cover";

    std::system((keys + "XF86AudioMute >/dev/null 2>&1").c_str());
    refreshes(*window, 5);
    EXPECT_EQ(window->overlayText(), "Muted");

    std::system((keys + "F12 >/dev/null 2>&1").c_str());
    refreshes(*window, 5);
    std::vector<fs::path> shots;
    for (const auto& e : fs::directory_iterator(shots_)) shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(window->overlayText(), "Screenshot saved: " + shots[0].filename().string());
    EXPECT_GT(differing(grabWindow(id), frame_), 200u);
    // The file holds the screen alone.
    const std::string png = run("ffmpeg -v error -i '" + shots[0].string() + "' -f rawvideo -pix_fmt rgb24 -");
    host::Scaler scaler(1600, 1200);
    const std::vector<uint8_t> expected = scaler.scale(frame_.screen.data(), frame_.dac.data());
    ASSERT_EQ(png.size(), expected.size());
    EXPECT_EQ(0, std::memcmp(png.data(), expected.data(), expected.size()));

    // About two seconds later the note has gone.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2100)) refreshes(*window, 1);
    EXPECT_EQ(window->overlayText(), "");
    EXPECT_EQ(differing(grabWindow(id), frame_), 0u);

    // Pause holds the picture with "Paused" over it; a grab taken meanwhile
    // shows it. Once the note has faded a small mark in the picture's top
    // right corner stays, and Pause again goes on.
    const fs::path paused = shots_ / "paused.xwd";
    const fs::path stillPaused = shots_ / "still-paused.xwd";
    const std::string grabId = "xwd -silent -id " + std::to_string(id) + " >'";
    std::system((keys + "Pause >/dev/null 2>&1; (sleep 0.5; " + grabId + paused.string() + "'; sleep 2.2; " + grabId +
                 stillPaused.string() + "'; " + keys + "Pause) >/dev/null 2>&1 &")
                    .c_str());
    refreshes(*window, 3);
    auto grabOf = [](const fs::path& file) {
        const std::string xwd = run("ffmpeg -v error -i '" + file.string() + "' -f rawvideo -pix_fmt rgb24 -");
        Grab grab;
        grab.width = 1280;
        grab.height = 960;
        grab.rgb.assign(xwd.begin(), xwd.end());
        return grab;
    };
    EXPECT_GT(differing(grabOf(paused), frame_), 200u);
    const Grab mark = grabOf(stillPaused);
    const size_t marked = differing(mark, frame_);
    EXPECT_GT(marked, 100u) << "no pause mark";
    EXPECT_LT(marked, 1280u * 960 / 100) << "a small mark, not a cover";
    // Every pixel of the mark lies in the top right corner.
    host::Scaler markScaler(mark.width, mark.height);
    const std::vector<uint8_t> unmarked = markScaler.scale(frame_.screen.data(), frame_.dac.data());
    ASSERT_EQ(unmarked.size(), mark.rgb.size());
    size_t outside = 0;
    for (size_t i = 0; i < unmarked.size(); i += 3) {
        const size_t x = i / 3 % 1280, y = i / 3 / 1280;
        if (mark.rgb[i] != unmarked[i] || mark.rgb[i + 1] != unmarked[i + 1])
            outside += x < 1280 * 3 / 4 || y > 960 / 4;
    }
    EXPECT_EQ(outside, 0u);
    refreshes(*window, 30);
    EXPECT_EQ(differing(grabWindow(id), frame_), 0u) << "the mark stays after the pause";
}

}  // namespace
