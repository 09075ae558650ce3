// The whole program in a fullscreen window on a 1920x1080 display of its own,
// with and without a window manager: the window covers the display from its
// first frame, shows the start-up text screen (held by the refresh warning,
// which waits for a key in the window), plays the show, and leaves the closing
// text on the text screen until a key.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/startup.h"
#include "host/scaler.h"
#include "host/window/text_render.h"
#include "platform/textmode.h"
#include "show/run_program.h"
#include "support/ci.h"
// Last, for Xlib's macros.
#include "host/window/x11_support.h"

extern char** environ;

namespace {

using testing_support::runProgram;
using testing_support::TempDir;
using namespace x11_support;

const std::string Data = std::string("--data '") + DADADO_DATA_DIR + "'";
constexpr int DisplayWidth = 1920;
constexpr int DisplayHeight = 1080;

// A display of the test's own, with openbox on it when asked.
class Display1080 {
public:
    explicit Display1080(bool windowManager)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        const std::string screen = std::to_string(DisplayWidth) + "x" + std::to_string(DisplayHeight) + "x24";
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) server_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (server_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return;
        name_ = ":" + number;
        if (!windowManager) return;
        const std::string command = "DISPLAY=" + name_ + " exec openbox >/dev/null 2>&1";
        const char* wmArgv[] = {"sh", "-c", command.c_str(), nullptr};
        if (posix_spawnp(&manager_, "sh", nullptr, nullptr, const_cast<char**>(wmArgv), environ) != 0) manager_ = 0;
        // The manager is there once it has claimed the screen.
        for (int i = 0; i < 100 && !managed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Display1080()
    {
        for (pid_t pid : {manager_, server_})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
    const std::string& name() const { return name_; }
    bool managed() const
    {
        return run("DISPLAY=" + name_ + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") !=
               std::string::npos;
    }

private:
    pid_t server_ = 0;
    pid_t manager_ = 0;
    std::string name_;
};

struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
};

Geometry geometryOf(const std::string& display, const std::string& id)
{
    const std::string info = run("DISPLAY=" + display + " xwininfo -id " + id + " 2>/dev/null");
    auto field = [&](const std::string& label) {
        const size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size());
    };
    return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:")};
}

// The text screen as the console leaves it after writing `text` on a blank one.
platform::TextScreen screenAfter(std::string_view text)
{
    platform::textClear();
    platform::textWrite(text);
    return platform::textScreen();
}

// The part of a display grab that holds exactly the text screen, scaled to
// width x height at (x, y). The blinking cursor may differ.
double textMatch(const Grab& grab, const platform::TextScreen& text, int x, int y, int width, int height)
{
    std::vector<uint8_t> pixels(host::TextScreenWidth * host::TextScreenHeight);
    host::renderTextScreen(text, false, pixels.data());
    host::Scaler scaler(width, height, host::TextScreenWidth, host::TextScreenHeight);
    const std::vector<uint8_t> expected = scaler.scale(pixels.data(), host::textModeDac());
    size_t same = 0;
    for (int row = 0; row < height; ++row)
        for (int i = 0; i < width * 3; ++i)
            same += grab.rgb[(size_t(row + y) * grab.width + x) * 3 + i] == expected[size_t(row) * width * 3 + i];
    return double(same) / expected.size();
}

bool anyInk(const Grab& grab, int fromRow, int toRow)
{
    for (size_t i = size_t(fromRow) * grab.width * 3; i < size_t(toRow) * grab.width * 3; ++i)
        if (grab.rgb[i] > 40) return true;
    return false;
}

class WindowScreens : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(std::filesystem::path(DADADO_DATA_DIR) / "dadado"))
            SKIP_OUTSIDE_CI("default data not built");
        for (const char* tool : {"Xvfb", "xwd", "xwininfo", "xdotool", "xprop", "ffmpeg"})
            if (!have(tool)) SKIP_OUTSIDE_CI(std::string(tool) + " not installed");
        if (GetParam() && !have("openbox")) SKIP_OUTSIDE_CI("openbox not installed");
        if (const char* d = std::getenv("DISPLAY")) savedDisplay_ = d;
    }
    void TearDown() override
    {
        if (savedDisplay_.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", savedDisplay_.c_str(), 1);
    }
    std::string savedDisplay_;
    HeavyTestLock lock_;
};

TEST_P(WindowScreens, FullscreenFromTheFirstFrameWithTheTextScreensAtStartAndEnd)
{
    Display1080 display(GetParam());
    ASSERT_FALSE(display.name().empty()) << "no Xvfb";
    ASSERT_EQ(display.managed(), GetParam());
    // The grabs below (x11_support) ask the display in DISPLAY.
    setenv("DISPLAY", display.name().c_str(), 1);

    TempDir dir;
    testing_support::ProgramRun result;
    std::atomic<bool> ended = false;
    std::thread program([&] {
        result = runProgram(dir.path(), Data + " --fullscreen --no-refresh-sync --sound none --to 1s", "",
                            "timeout 120 env HOME='" + dir.path().string() +
                                "' XDG_CONFIG_HOME= SDL_AUDIODRIVER=dummy DISPLAY=" + display.name());
        ended = true;
    });
    // The window shown: SDL may make its window anew while it sets it up, so
    // it is looked for again at each step.
    auto shownWindow = [] {
        std::string id = run("xdotool search --onlyvisible --name '^dadado$' 2>/dev/null | tail -1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        return id;
    };
    auto grabShown = [&] {
        const std::string id = shownWindow();
        return id.empty() ? Grab{} : grabWindow(std::stoul(id));
    };
    std::string id;
    for (int i = 0; i < 200 && id.empty() && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        id = shownWindow();
    }
    ASSERT_FALSE(id.empty()) << "no window";

    // The warning waits for a key: the start-up text screen, over the whole
    // display, the 720x400 screen at 4:3 in the middle.
    const platform::TextScreen warning = screenAfter(
        "Warning! Unable to synchronize to display refresh!\n"
        "This can lead to problems in music output and flickering.\n"
        "This usually happens only when running under Windows 95 - please consider\n"
        "running DOS programs in DOS instead.\n"
        "Press Esc to quit or any other key to continue\n");
    double match = 0;
    Grab grab;
    for (int i = 0; i < 100 && match < 0.999; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        grab = grabShown();
        if (grab.width == DisplayWidth && grab.height == DisplayHeight)
            match = textMatch(grab, warning, 240, 0, 1440, 1080);
    }
    EXPECT_GT(match, 0.999);
    id = shownWindow();
    const Geometry at = geometryOf(display.name(), id);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    EXPECT_EQ(at.width, DisplayWidth);
    EXPECT_EQ(at.height, DisplayHeight);
    const Grab whole = grabWindow(
        std::stoul(run("xwininfo -root | sed -n 's/.*Window id: \\([0-9a-fx]*\\).*/\\1/p'"), nullptr, 0));
    ASSERT_EQ(whole.width, DisplayWidth);
    EXPECT_GT(textMatch(whole, warning, 240, 0, 1440, 1080), 0.999) << "the window does not cover the display";
    size_t lit = 0;  // in the black bands left and right of the screen
    for (int y = 0; y < DisplayHeight; ++y)
        for (int x = 0; x < DisplayWidth; x += x == 239 ? 1441 : 1)
            lit += whole.rgb[(size_t(y) * DisplayWidth + x) * 3] != 0;
    EXPECT_EQ(lit, 0u);

    // Any key: the show runs to 1 s, then the closing text stays, with the
    // hint on the line below the screen, until the next key.
    run("xdotool windowfocus --sync " + id + " key space >/dev/null 2>&1");
    bool hint = false;
    for (int i = 0; i < 400 && !hint && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        grab = grabShown();
        hint = grab.height == DisplayHeight && anyInk(grab, DisplayHeight - 20, DisplayHeight);
    }
    ASSERT_TRUE(hint) << result.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(ended) << "the window closed on its own";
    // How much room the hint takes is the window's business; above it, the
    // closing text fills the rest of the height at 4:3, centred.
    const platform::TextScreen closing = screenAfter(core::ClosingText);
    grab = grabShown();
    double best = 0;
    for (int height = DisplayHeight - 1; height >= DisplayHeight - 80 && best < 0.999; --height) {
        const int width = (height * 4 + 1) / 3;
        best = std::max(best, textMatch(grab, closing, (DisplayWidth - width) / 2, 0, width, height));
    }
    EXPECT_GT(best, 0.999);

    // F12 on the text screen saves it, 4:3 at 1600x1200, without the hint.
    id = shownWindow();
    run("xdotool windowfocus --sync " + id + " key F12 >/dev/null 2>&1");
    std::filesystem::path shot;
    for (int i = 0; i < 40 && shot.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().extension() == ".png") shot = e.path();
    }
    ASSERT_FALSE(shot.empty()) << result.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string png = run("ffmpeg -v error -i '" + shot.string() + "' -f rawvideo -pix_fmt rgb24 -");
    bool same = false;
    for (const bool cursor : {false, true}) {
        std::vector<uint8_t> pixels(host::TextScreenWidth * host::TextScreenHeight);
        host::renderTextScreen(closing, cursor, pixels.data());
        host::Scaler scaler(1600, 1200, host::TextScreenWidth, host::TextScreenHeight);
        const std::vector<uint8_t> expected = scaler.scale(pixels.data(), host::textModeDac());
        same = same || (png.size() == expected.size() && std::equal(expected.begin(), expected.end(), png.begin(),
                                                                    [](uint8_t a, char b) { return a == uint8_t(b); }));
    }
    EXPECT_TRUE(same) << shot;

    for (int i = 0; i < 20 && !ended; ++i) {
        run("xdotool windowfocus --sync " + shownWindow() + " key space >/dev/null 2>&1");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    program.join();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Warning! Unable"), std::string::npos);
    EXPECT_NE(result.out.find("Q: "), std::string::npos);
}

// --loop plays the whole show again, from the start, until a key during the
// show; with --exit-at-end too, it starts again as soon as the closing text
// is printed.
TEST(WindowLoop, PlaysTheShowAgainUntilAKey)
{
    if (!std::filesystem::exists(std::filesystem::path(DADADO_DATA_DIR) / "dadado"))
        SKIP_OUTSIDE_CI("default data not built");
    for (const char* tool : {"Xvfb", "xdotool", "timeout"})
        if (!have(tool)) SKIP_OUTSIDE_CI(std::string(tool) + " not installed");
    HeavyTestLock lock;
    Display1080 display(false);
    ASSERT_FALSE(display.name().empty()) << "no Xvfb";
    TempDir dir;
    testing_support::ProgramRun result;
    std::atomic<bool> ended = false;
    std::thread program([&] {
        result = runProgram(dir.path(), Data + " --loop --exit-at-end --sound none --to 1s", "",
                            "timeout 120 env HOME='" + dir.path().string() +
                                "' XDG_CONFIG_HOME= SDL_AUDIODRIVER=dummy DISPLAY=" + display.name());
        ended = true;
    });
    // Two rounds at least, then keys until one lands in a show.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    EXPECT_FALSE(ended) << result.err;
    for (int i = 0; i < 30 && !ended; ++i) {
        run("DISPLAY=" + display.name() + " xdotool search --onlyvisible --name '^dadado$' key space >/dev/null 2>&1");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    program.join();
    EXPECT_EQ(result.status, 0) << result.err;
    size_t rounds = 0;
    for (size_t at = 0; (at = result.out.find("breeding more..", at)) != std::string::npos; ++at) ++rounds;
    size_t closings = 0;
    for (size_t at = 0; (at = result.out.find("Q: What was that?", at)) != std::string::npos; ++at) ++closings;
    EXPECT_GE(rounds, 2u);
    EXPECT_EQ(closings, rounds) << "every round ends with the closing text";
}

// --frame-log, --capture and --key-at work in a window as they do headless:
// the same log, the same pictures, the key at the same refresh.
TEST(WindowOutputs, FrameLogCapturesAndKeysAsHeadless)
{
    if (!std::filesystem::exists(std::filesystem::path(DADADO_DATA_DIR) / "dadado"))
        SKIP_OUTSIDE_CI("default data not built");
    for (const char* tool : {"Xvfb", "timeout"})
        if (!have(tool)) SKIP_OUTSIDE_CI(std::string(tool) + " not installed");
    HeavyTestLock lock;
    Display1080 display(false);
    ASSERT_FALSE(display.name().empty()) << "no Xvfb";
    TempDir window, headless;
    const std::string outputs = " --sound none --key-at 400 --frame-log log.txt --capture 5,390";
    const auto shown = runProgram(window.path(), Data + " --exit-at-end" + outputs, "",
                                  "timeout 120 env HOME='" + window.path().string() +
                                      "' XDG_CONFIG_HOME= SDL_AUDIODRIVER=dummy DISPLAY=" + display.name());
    ASSERT_EQ(shown.status, 0) << shown.err;
    const auto unseen = runProgram(headless.path(), Data + " --headless" + outputs);
    ASSERT_EQ(unseen.status, 0) << unseen.err;
    const std::string log = testing_support::readAll(window.path() / "log.txt");
    const auto lines = std::count(log.begin(), log.end(), '\n');
    EXPECT_GT(lines, 400);
    EXPECT_LT(lines, 420) << "the key at refresh 400 ends the show";
    EXPECT_EQ(log, testing_support::readAll(headless.path() / "log.txt"));
    for (const char* name : {"frame-000005.png", "frame-000390.png"}) {
        EXPECT_TRUE(std::filesystem::exists(window.path() / name)) << name;
        EXPECT_EQ(testing_support::readAll(window.path() / name), testing_support::readAll(headless.path() / name))
            << name;
    }
}

// Started in a folder without the archive (a desktop launcher pointed at the
// wrong place): the text screen keeps the show's own message, and the strip
// beneath it says what stderr says, in the notes' white above the grey hint.
TEST(WindowEmptyFolder, TheHintStripExplainsTheMissingArchive)
{
    for (const char* tool : {"Xvfb", "xwd", "xdotool", "ffmpeg", "timeout"})
        if (!have(tool)) SKIP_OUTSIDE_CI(std::string(tool) + " not installed");
    HeavyTestLock lock;
    Display1080 display(false);
    ASSERT_FALSE(display.name().empty()) << "no Xvfb";
    std::string saved;
    if (const char* d = std::getenv("DISPLAY")) saved = d;
    setenv("DISPLAY", display.name().c_str(), 1);
    TempDir dir;
    testing_support::ProgramRun result;
    std::atomic<bool> ended = false;
    std::thread program([&] {
        result = runProgram(dir.path(), "", "",
                            "timeout 60 env HOME='" + dir.path().string() +
                                "' XDG_CONFIG_HOME= SDL_AUDIODRIVER=dummy DISPLAY=" + display.name());
        ended = true;
    });
    std::string id;
    Grab grab;
    // The strip's two lines of the explanation above the hint, 48 pixels each
    // at this size: the explanation's white on black.
    auto explained = [](const Grab& g) {
        if (g.width != 1280 || g.height != 960) return false;
        bool white = false, black = false;
        for (size_t i = size_t(960 - 48 * 3) * 1280 * 3; i + 2 < size_t(960 - 48) * 1280 * 3; i += 3) {
            white = white || (g.rgb[i] == 255 && g.rgb[i + 1] == 255 && g.rgb[i + 2] == 255);
            black = black || (g.rgb[i] == 0 && g.rgb[i + 1] == 0 && g.rgb[i + 2] == 0);
        }
        return white && black;
    };
    for (int i = 0; i < 200 && !ended && !explained(grab); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        id = run("xdotool search --onlyvisible --name '^dadado$' 2>/dev/null | tail -1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        if (!id.empty()) grab = grabWindow(std::stoul(id));
    }
    EXPECT_TRUE(explained(grab)) << "no explanation in the window";
    for (int i = 0; i < 20 && !ended; ++i) {
        run("DISPLAY=" + display.name() + " xdotool search --onlyvisible --name '^dadado$' key space >/dev/null 2>&1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    program.join();
    if (saved.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "\nCouldn't locate DAT file! Please, check your head.");
    EXPECT_NE(result.err.find("cannot open the archive"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(WindowManager, WindowScreens, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "None"; });

}  // namespace
