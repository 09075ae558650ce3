// The real window under a private Xvfb display. Skipped where Xvfb, xwd or
// xdotool is missing.
#include "host/window/window_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/scaler.h"
#include "host/settings.h"
#include "host/window_state.h"
#include "platform/pc.h"
#include "support/ci.h"
// Last, for Xlib's macros.
#include "host/window/x11_support.h"

namespace {

using namespace x11_support;
namespace fs = std::filesystem;

// A frame with hard edges everywhere: 10x10 blocks in four colours.
struct TestFrame {
    std::array<uint8_t, platform::ScreenBytes> screen{};
    std::array<uint8_t, platform::DacBytes> dac{};
    TestFrame()
    {
        for (int y = 0; y < platform::ScreenHeight; ++y)
            for (int x = 0; x < platform::ScreenWidth; ++x)
                screen[y * platform::ScreenWidth + x] = uint8_t(1 + (x / 10 + 3 * (y / 10)) % 4);
        const uint8_t colours[5][3] = {{0, 0, 0}, {63, 10, 0}, {0, 50, 20}, {10, 20, 63}, {60, 60, 60}};
        for (int i = 0; i < 5; ++i)
            for (int c = 0; c < 3; ++c) dac[i * 3 + c] = colours[i][c];
    }
    platform::ScanOut scanOut(uint32_t refresh) const { return {screen.data(), dac.data(), refresh, -1, -1}; }
};

class WindowHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!Xvfb::instance().running()) SKIP_OUTSIDE_CI("Xvfb not available");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        shots_ = fs::temp_directory_path() / ("dadado-shots-" + std::to_string(getpid()));
        fs::create_directories(shots_);
    }
    void TearDown() override
    {
        if (!shots_.empty()) fs::remove_all(shots_);
    }
    std::unique_ptr<host::WindowHost>
    openHost(host::WindowOptions::Scaling scaling = host::WindowOptions::Scaling::Automatic)
    {
        host::WindowOptions options;
        options.scaling = scaling;
        options.screenshotDir = shots_.string();
        std::string error;
        auto window = host::WindowHost::open(options, error);
        EXPECT_TRUE(window) << error;
        return window;
    }
    // The window in mode 13h, open on its first frame.
    std::unique_ptr<host::WindowHost> openShowing(const TestFrame& frame, uint32_t& refresh)
    {
        auto window = openHost();
        if (!window) return window;
        window->setVideoMode(0x13);
        window->retrace(frame.scanOut(refresh++));
        return window;
    }
    // Runs refreshes (in real time) so the window draws and reads its events.
    static void refreshes(host::WindowHost& window, const TestFrame& frame, uint32_t& refresh, int count)
    {
        for (int i = 0; i < count; ++i) window.retrace(frame.scanOut(refresh++));
    }
    // Types `keys` into the window, then a last "z", and runs refreshes until
    // the "z" has come through: X delivers a window's events in order, so by
    // then every key before it has been handled. Returns the show's keys
    // that came before the "z".
    static std::vector<int> keysAfter(host::WindowHost& window, const TestFrame& frame, uint32_t& refresh,
                                      const std::string& keys)
    {
        const std::string id = std::to_string(window.nativeWindowId());
        std::system(("xdotool windowfocus --sync " + id + " key --delay 20 " + keys + " z >/dev/null 2>&1").c_str());
        std::vector<int> got;
        // A minute of refreshes at most: the sentinel is lost only when X is.
        for (int i = 0; i < 70 * 60 && (got.empty() || got.back() != 'z'); ++i) {
            window.retrace(frame.scanOut(refresh++));
            int key = 0;
            while (window.nextKey(key)) got.push_back(key);
        }
        EXPECT_FALSE(got.empty() || got.back() != 'z') << "the keys never arrived: " << keys;
        if (!got.empty() && got.back() == 'z') got.pop_back();
        return got;
    }
    // Runs refreshes until the window shows what `good` accepts, or for half
    // a minute; the last grab either way. The X server draws when it gets to
    // it, later on a busy machine.
    static Grab grabWhen(host::WindowHost& window, const TestFrame& frame, uint32_t& refresh,
                         const std::function<bool(const Grab&)>& good)
    {
        Grab grab;
        const auto start = std::chrono::steady_clock::now();
        do {
            refreshes(window, frame, refresh, 2);
            grab = grabWindow(window.nativeWindowId());
        } while (!good(grab) && std::chrono::steady_clock::now() - start < std::chrono::seconds(30));
        return grab;
    }
    fs::path shots_;
    HeavyTestLock lock_;
};

// How much of a grab holds exactly the scaler's pixels, and the worst miss.
struct Match {
    double exact = 0.0;
    int worst = 0;
};
Match compare(const Grab& grab, const TestFrame& frame)
{
    host::Scaler scaler(grab.width, grab.height);
    const std::vector<uint8_t> expected = scaler.scale(frame.screen.data(), frame.dac.data());
    Match m;
    if (grab.rgb.size() != expected.size()) return m;
    size_t exact = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const int d = std::abs(int(grab.rgb[i]) - int(expected[i]));
        exact += d == 0;
        m.worst = std::max(m.worst, d);
    }
    m.exact = double(exact) / expected.size();
    return m;
}

TEST_F(WindowHostTest, OpensOnlyAtTheFirstRetraceAndShowsTheFrameScaledFourThree)
{
    if (!have("xwd")) SKIP_OUTSIDE_CI("xwd not installed");
    using Scaling = host::WindowOptions::Scaling;
    for (const Scaling scaling : {Scaling::Renderer, Scaling::Cpu, Scaling::Automatic}) {
        SCOPED_TRACE(int(scaling));
        auto window = openHost(scaling);
        ASSERT_TRUE(window);
        // The refresh measurement: into mode 13h and out again, with no retrace.
        window->setVideoMode(0x13);
        window->setVideoMode(0x03);
        EXPECT_FALSE(window->windowOpen());

        window->setVideoMode(0x13);
        TestFrame frame;
        uint32_t refresh = 0;
        window->retrace(frame.scanOut(refresh++));
        ASSERT_TRUE(window->windowOpen());
        // Xvfb has no graphics card: the automatic choice scales on the CPU.
        EXPECT_EQ(window->scalesOnCpu(), scaling != Scaling::Renderer);

        const Grab grab = grabWhen(*window, frame, refresh, [&](const Grab& g) {
            return g.width == 1280 && g.height == 960 && compare(g, frame).exact > 0.95;
        });
        ASSERT_EQ(grab.width, 1280);
        ASSERT_EQ(grab.height, 960);
        const Match m = compare(grab, frame);
        if (window->scalesOnCpu()) {
            // Scaled by our own scaler: exactly its pixels.
            EXPECT_EQ(m.exact, 1.0);
        } else {
            // The renderer's linear filter may round differently from ours at
            // the block edges; everywhere else the window must hold exactly our
            // pixels.
            EXPECT_GT(m.exact, 0.95);
            EXPECT_LE(m.worst, 40);
        }

        // Back to text mode, and its blank screen: black.
        window->setVideoMode(0x03);
        window->showText(platform::TextScreen{});
        const Grab black = grabWindow(window->nativeWindowId());
        ASSERT_EQ(black.rgb.size(), grab.rgb.size());
        EXPECT_TRUE(std::all_of(black.rgb.begin(), black.rgb.end(), [](uint8_t v) { return v == 0; }));
    }
}

// Xvfb runs with no window manager: SDL itself moves and sizes the window for
// fullscreen, and the picture must follow it there and back.
TEST_F(WindowHostTest, FullscreenAndBackWithoutAWindowManager)
{
    if (!have("xwd") || !have("xdotool")) SKIP_OUTSIDE_CI("xwd or xdotool not installed");
    using Scaling = host::WindowOptions::Scaling;
    for (const Scaling scaling : {Scaling::Renderer, Scaling::Cpu}) {
        SCOPED_TRACE(int(scaling));
        auto window = openHost(scaling);
        ASSERT_TRUE(window);
        window->setVideoMode(0x13);
        TestFrame frame;
        uint32_t refresh = 0;
        grabWhen(*window, frame, refresh, [](const Grab& g) { return g.width == 1280; });
        for (const auto& [width, height] :
             {std::pair{1600, 1200}, std::pair{1280, 960}, std::pair{1600, 1200}, std::pair{1280, 960}}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
            EXPECT_EQ(keysAfter(*window, frame, refresh, "F11"), std::vector<int>{});
            const Grab grab = grabWhen(*window, frame, refresh, [&, w = width, h = height](const Grab& g) {
                return g.width == w && g.height == h && compare(g, frame).exact > 0.95;
            });
            ASSERT_EQ(grab.width, width);
            ASSERT_EQ(grab.height, height);
            const Match m = compare(grab, frame);
            EXPECT_GT(m.exact, 0.95);
            EXPECT_LE(m.worst, 40);
        }
    }
}

TEST_F(WindowHostTest, KeysGoToTheShowExceptTheHostsOwn)
{
    if (!have("xdotool") || !have("ffmpeg")) SKIP_OUTSIDE_CI("xdotool or ffmpeg not installed");
    TestFrame frame;
    uint32_t refresh = 0;
    auto window = openShowing(frame, refresh);
    ASSERT_TRUE(window);
    ASSERT_NE(window->nativeWindowId(), 0u);

    // Host keys, and Shift alone, are no key for the show.
    EXPECT_EQ(keysAfter(*window, frame, refresh, "F12 F11 F11 alt+Return alt+Return shift"), std::vector<int>{});
    EXPECT_EQ(keysAfter(*window, frame, refresh, "space"), std::vector<int>{' '});
    EXPECT_EQ(keysAfter(*window, frame, refresh, "Escape a"), (std::vector<int>{27, 'a'}));

    // F12 saved the frame shown, 1600x1200.
    std::vector<fs::path> shots;
    for (const auto& e : fs::directory_iterator(shots_)) shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].extension(), ".png");
    const std::string png = run("ffmpeg -v error -i '" + shots[0].string() + "' -f rawvideo -pix_fmt rgb24 -");
    host::Scaler scaler(1600, 1200);
    const std::vector<uint8_t> expected = scaler.scale(frame.screen.data(), frame.dac.data());
    ASSERT_EQ(png.size(), expected.size());
    EXPECT_EQ(0, std::memcmp(png.data(), expected.data(), expected.size()));

    // The close button ends the show like a key: one key, however long it
    // takes to arrive.
    ASSERT_TRUE(pressCloseButton(window->nativeWindowId()));
    int key = 0;
    bool closed = false;
    for (int i = 0; i < 70 * 60 && !closed; ++i) {
        window->retrace(frame.scanOut(refresh++));
        closed = window->nextKey(key);
    }
    EXPECT_TRUE(closed);
    refreshes(*window, frame, refresh, 2);
    EXPECT_FALSE(window->nextKey(key));
}

// The desktop's keys are no key for the show; Pause stops picture and clock
// until it is pressed again, and the refreshes after it keep their pace.
TEST_F(WindowHostTest, DesktopKeysAreIgnoredAndPausePauses)
{
    if (!have("xdotool")) SKIP_OUTSIDE_CI("xdotool not installed");
    TestFrame frame;
    uint32_t refresh = 0;
    auto window = openShowing(frame, refresh);
    ASSERT_TRUE(window);
    const std::string id = std::to_string(window->nativeWindowId());
    ASSERT_NE(id, "0");
    EXPECT_EQ(keysAfter(*window, frame, refresh,
                        "XF86AudioRaiseVolume XF86AudioLowerVolume XF86AudioMute XF86AudioMute "
                        "XF86MonBrightnessUp XF86Mail super+a Print"),
              std::vector<int>{});

    // Pause, and once the title says the show is paused, hold it a while and
    // press Pause again. The refresh that met the first Pause lasts at least
    // as long as the pause was held.
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> done{false};
    bool sawPause = false;
    Clock::duration held{};
    std::thread presser([&] {
        const std::string xdotool = "xdotool windowfocus --sync " + id + " key Pause >/dev/null 2>&1";
        std::system(xdotool.c_str());
        const auto start = Clock::now();
        while (!sawPause && Clock::now() - start < std::chrono::seconds(30)) {
            sawPause = run("xdotool getwindowname " + id + " 2>/dev/null").find("(paused)") != std::string::npos;
            if (!sawPause) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const auto pausedAt = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        held = Clock::now() - pausedAt;
        std::system(xdotool.c_str());
        done = true;
    });
    Clock::duration longest{};
    for (int i = 0; i < 70 * 60 && !done; ++i) {
        const auto before = Clock::now();
        window->retrace(frame.scanOut(refresh++));
        longest = std::max(longest, Clock::now() - before);
    }
    presser.join();
    ASSERT_TRUE(sawPause) << "the title never said paused";
    // The pause may end only while the presser's last xdotool runs: let it.
    for (int i = 0; i < 70 * 60 && longest < held; ++i) {
        const auto before = Clock::now();
        window->retrace(frame.scanOut(refresh++));
        longest = std::max(longest, Clock::now() - before);
    }
    EXPECT_GE(longest, held) << "the pause did not hold the refresh";
    // The clock moved on by the pause: the next half second is not run at once
    // to catch up.
    const auto after = Clock::now();
    refreshes(*window, frame, refresh, 35);
    EXPECT_GE(Clock::now() - after, std::chrono::milliseconds(350));
    int key = 0;
    EXPECT_FALSE(window->nextKey(key)) << key;
}

// The volume keys set the host's own level in steps of ten, from 0 to 100;
// mute goes to 0 and back to the level before. Each change is told on stderr.
TEST_F(WindowHostTest, VolumeKeysSetTheLevelTheyName)
{
    if (!have("xdotool")) SKIP_OUTSIDE_CI("xdotool not installed");
    TestFrame frame;
    uint32_t refresh = 0;
    auto window = openShowing(frame, refresh);
    ASSERT_TRUE(window);
    std::string keys;
    for (const char* k :
         {"XF86AudioLowerVolume", "XF86AudioLowerVolume", "XF86AudioLowerVolume", "XF86AudioRaiseVolume",
          "XF86AudioMute", "XF86AudioMute", "XF86AudioRaiseVolume", "XF86AudioRaiseVolume", "XF86AudioRaiseVolume"})
        keys += std::string(k) + " ";
    for (int i = 0; i < 11; ++i) keys += "XF86AudioLowerVolume ";
    ::testing::internal::CaptureStderr();
    const std::vector<int> got = keysAfter(*window, frame, refresh, keys);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, std::vector<int>{});
    // In the note's words: mute says "muted", not a volume of 0.
    std::vector<std::string> told;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("dadado: volume ", 0) == 0 || line == "dadado: muted") told.push_back(line.substr(8));
    std::vector<std::string> expected;
    for (int level : {90, 80, 70, 80, -1, 80, 90, 100, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0, 0})
        expected.push_back(level < 0 ? "muted" : "volume " + std::to_string(level) + " %");
    EXPECT_EQ(told, expected) << said;
}

// Without a sound device the window still opens; the kit then finds no card.
TEST_F(WindowHostTest, NoAudioDeviceMeansNoAudioOutput)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto window = openHost();
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->hasAudioOutput());
    std::vector<int16_t> samples(2 * 685, 0);
    window->setVideoMode(0x13);
    TestFrame frame;
    window->retrace(frame.scanOut(0));
    window->audio(samples.data(), 685);  // taken calmly, and dropped
    EXPECT_TRUE(window->windowOpen());
}

// Ten seconds of real time with music going to SDL's dummy driver: the count of
// refreshes keeps to 70.086 Hz of the wall clock.
TEST_F(WindowHostTest, RealTimeRefreshesKeepTheNativeRate)
{
    auto window = openHost();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->hasAudioOutput());
    window->setVideoMode(0x13);
    TestFrame frame;
    std::vector<int16_t> samples(2 * 700, 0);
    uint64_t carry = 0;
    // Half a second to settle (the window's first draws are slow), then ten
    // seconds counted.
    auto play = [&](uint32_t refresh) {
        window->retrace(frame.scanOut(refresh));
        carry += uint64_t{48000} * platform::RefreshRateDenominator;
        const size_t n = carry / platform::RefreshRateNumerator;
        carry %= platform::RefreshRateNumerator;
        window->audio(samples.data(), n);
    };
    uint32_t refresh = 0;
    for (; refresh < 35; ++refresh) play(refresh);
    // Each refresh's lead over the wall clock: refreshes done minus 70.086 Hz
    // times the time taken. Drawing a frame (slow under Xvfb) makes single
    // readings jitter, so the first and the last second are each taken by
    // their median; between them, over ten seconds, the lead may not move by
    // more than two refreshes.
    const auto start = std::chrono::steady_clock::now();
    const uint32_t first = refresh;
    const double rate = double(platform::RefreshRateNumerator) / platform::RefreshRateDenominator;
    std::vector<double> early, late;
    double latency = 0.0;
    double worstLatency = 0.0;
    double elapsed = 0.0;
    for (; elapsed < 11.0; ++refresh) {
        play(refresh);
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double lead = double(refresh + 1 - first) - rate * elapsed;
        if (elapsed < 1.0) early.push_back(lead);
        if (elapsed >= 10.0) late.push_back(lead);
        const double ms = window->audioLatencyMilliseconds();
        latency += ms;
        worstLatency = std::max(worstLatency, ms);
    }
    latency /= refresh - first;
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    ASSERT_FALSE(early.empty());
    ASSERT_FALSE(late.empty());
    EXPECT_NEAR(median(late), median(early), 2.0) << "refreshes ahead of the wall clock, after ten seconds";
    // SDL's dummy driver plays a few percent slower than real time; the picture
    // keeps to the wall clock and the sound's backlog is capped instead of
    // growing with it (on a real device the lag stays at 20 to 30 ms).
    EXPECT_LT(worstLatency, 130.0) << "mean " << latency << " ms";
}

}  // namespace

// The window kept as it was left, through the state file and the settings,
// opens again so; and its sound device going away leaves the show going.
TEST_F(WindowHostTest, ReopensAsItWasLeftAndGoesOnWhenItsSoundDeviceGoes)
{
    TestFrame frame;
    host::WindowState left;
    {
        host::WindowOptions options;
        options.screenshotDir = shots_.string();
        options.width = 800;
        options.height = 600;
        options.volume = 40;
        options.muted = true;
        options.leftAt = &left;
        std::string error;
        auto window = host::WindowHost::open(options, error);
        ASSERT_TRUE(window) << error;
        ASSERT_TRUE(window->hasAudioOutput());
        window->setVideoMode(0x13);
        uint32_t refresh = 0;
        refreshes(*window, frame, refresh, 3);
        ::testing::internal::CaptureStderr();
        window->audioDeviceRemoved(window->audioDeviceId() + 1, false);  // another device: nothing
        EXPECT_EQ(window->overlayText(), "");
        window->audioDeviceRemoved(window->audioDeviceId(), false);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("Sound device gone: playing on the default device"), std::string::npos) << said;
        EXPECT_EQ(window->overlayText(), "Sound device gone: playing on the default device");
        EXPECT_TRUE(window->hasAudioOutput());
        std::vector<int16_t> samples(2 * 685, 1000);
        window->audio(samples.data(), 685);
        refreshes(*window, frame, refresh, 3);
    }
    ASSERT_TRUE(left.known);
    EXPECT_EQ(left.width, 800);
    EXPECT_EQ(left.height, 600);
    EXPECT_FALSE(left.fullscreen);
    EXPECT_EQ(left.volume, 40);
    EXPECT_TRUE(left.muted);

    const std::string path = (shots_ / "state" / "dadado" / "state").string();
    std::string error, warning;
    ASSERT_TRUE(host::saveWindowState(path, left, error)) << error;
    const host::RememberedWindow remembered = host::loadWindowState(path, warning);
    EXPECT_EQ(warning, "");
    host::WindowOptions again;
    platform::SoundkitSettings sound;
    host::ViewSettings view;
    host::applySettings(
        {}, {}, remembered, [](const char*) -> const char* { return nullptr; }, shots_.string(), again, sound, view);
    EXPECT_EQ(again.width, 800);
    EXPECT_EQ(again.height, 600);
    EXPECT_EQ(again.volume, 40);
    EXPECT_TRUE(again.muted);
    EXPECT_TRUE(again.placed);
    EXPECT_EQ(again.x, left.x);
    EXPECT_EQ(again.y, left.y);
}
