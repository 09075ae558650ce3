// The whole program on its hosts: the options of the window and the recorder,
// a recording of the default show checked against its --capture frames, and
// the real window under a private X server, driven by xdotool.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "host/record/gif_recorder.h"
#include "host/png_writer.h"
#include "host/scaler.h"
#include "host/window_state.h"
#include "platform/soundkit/soundkit.h"
#include "show/run_program.h"
#include "support/ci.h"
// Last, for Xlib's macros.
#include "host/window/x11_support.h"

namespace {

using testing_support::runProgram;
using testing_support::TempDir;

const std::string Data = std::string("--data '") + DADADO_DATA_DIR + "'";

// A recording's closing text: 5 s at 125875/1796 Hz, the last refresh taking
// the rest.
constexpr uint32_t ClosingTextRefreshes = 351;

bool haveDefaultData()
{
    return std::filesystem::exists(std::filesystem::path(DADADO_DATA_DIR) / "dadado") &&
           std::filesystem::exists(std::filesystem::path(DADADO_DATA_DIR) / "module.xm");
}

// A PNG (or any picture ffmpeg reads) as RGB24.
std::string decodeRgb(const std::filesystem::path& file, const std::string& extra = "")
{
    return x11_support::run("ffmpeg -v error -i '" + file.string() + "' " + extra + " -f rawvideo -pix_fmt rgb24 -");
}

// The 320x200 capture PNG back into indices and a DAC: each distinct colour
// becomes an entry, with the 8-bit value mapped back to its 6-bit level.
struct IndexedFrame {
    std::vector<uint8_t> screen = std::vector<uint8_t>(64000);
    std::vector<uint8_t> dac = std::vector<uint8_t>(768);
    bool ok = false;
};
IndexedFrame fromCapture(const std::filesystem::path& png)
{
    IndexedFrame f;
    const std::string rgb = decodeRgb(png);
    if (rgb.size() != 64000 * 3) return f;
    uint8_t back[256];
    for (int v = 0; v < 64; ++v) back[host::dacTo8(static_cast<uint8_t>(v))] = static_cast<uint8_t>(v);
    std::map<uint32_t, uint8_t> index;
    for (size_t i = 0; i < 64000; ++i) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(rgb.data()) + i * 3;
        const uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        auto it = index.find(key);
        if (it == index.end()) {
            if (index.size() == 256) return f;
            const uint8_t n = static_cast<uint8_t>(index.size());
            it = index.emplace(key, n).first;
            for (int c = 0; c < 3; ++c) f.dac[n * 3 + c] = back[p[c]];
        }
        f.screen[i] = it->second;
    }
    f.ok = true;
    return f;
}

// "<refresh> <position> <row> <hash>" lines.
struct LogLine {
    uint32_t refresh;
    int position;
    int row;
};
std::vector<LogLine> readFrameLog(const std::filesystem::path& file)
{
    std::vector<LogLine> lines;
    std::ifstream in(file);
    std::string refresh, position, row, hash;
    while (in >> refresh >> position >> row >> hash)
        lines.push_back({static_cast<uint32_t>(std::stoul(refresh)), position == "-" ? -1 : std::stoi(position),
                         row == "-" ? -1 : std::stoi(row)});
    return lines;
}

// The whole default show's frame log, run headless in `dir`; empty, with the
// failure reported, when the run fails.
std::vector<LogLine> defaultShowLog(const std::filesystem::path& dir)
{
    const auto logged = runProgram(dir, Data + " --headless --frame-log '" + (dir / "log").string() + "'");
    EXPECT_EQ(logged.status, 0) << logged.err;
    return logged.status == 0 ? readFrameLog(dir / "log") : std::vector<LogLine>{};
}

TEST(HostOptions, HelpAndWrongValues)
{
    TempDir dir;
    const auto help = runProgram(dir.path(), "--help");
    for (const char* option :
         {"--fullscreen", "--screenshot-raw", "--record", "--record-size", "--force", "--quiet", "--from", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    for (const char* args : {"--record-size 641x480", "--record-size big", "--from 3:64", "--from x"}) {
        const auto run = runProgram(dir.path(), args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << args << ": " << run.err;
    }
    const auto version = runProgram(dir.path(), "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("dadado ", 0), 0u) << version.out;
}

TEST(HostOptions, WithoutADisplayOneLineNamesTheWaysOut)
{
    TempDir dir;
    const auto run = runProgram(dir.path(), "", "", "env -u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("--record"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The end of the default show, recorded from position 40:32 on: one frame per
// refresh from there to the end, and the frames are the captures, scaled.
TEST(HostShow, RecordingFromAPositionHoldsTheShowsFramesScaled)
{
    if (!haveDefaultData()) SKIP_OUTSIDE_CI("default data not built");
    if (!x11_support::have("ffprobe")) SKIP_OUTSIDE_CI("ffmpeg not installed");
    x11_support::HeavyTestLock lock;
    TempDir dir;
    const std::vector<LogLine> log = defaultShowLog(dir.path());
    const auto first = std::find_if(log.begin(), log.end(), [](const LogLine& l) {
        return l.position >= 0 && l.position * 64 + l.row >= 40 * 64 + 32;
    });
    ASSERT_NE(first, log.end());
    const uint32_t firstRefresh = first->refresh;
    const uint32_t frames = static_cast<uint32_t>(log.end() - first);
    const uint32_t picks[3] = {firstRefresh, firstRefresh + frames / 2, log.back().refresh};

    const auto captured = runProgram(dir.path(), Data + " --headless --capture-dir '" + dir.path().string() +
                                                     "' --capture " + std::to_string(picks[0]) + "," +
                                                     std::to_string(picks[1]) + "," + std::to_string(picks[2]));
    ASSERT_EQ(captured.status, 0) << captured.err;

    const std::filesystem::path video = dir.path() / "end.mkv";
    const auto recorded = runProgram(dir.path(), Data + " --quiet --record end.mkv --record-size 640x480 --from 40:32");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_NE(recorded.out.find("Q: "), std::string::npos);  // the closing text still comes
    const std::string count = x11_support::run("ffprobe -v error -count_frames -select_streams v "
                                               "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                               video.string() + "'");
    // Then the tail, the last picture held while the sound fades, and the
    // closing text's 5 s.
    const uint32_t tailed = frames + platform::SoundTailRefreshes;
    EXPECT_EQ(std::stoul(count), tailed + ClosingTextRefreshes);

    host::Scaler scaler(640, 480);
    const std::string decoded = decodeRgb(video);
    const size_t frameBytes = 640 * 480 * 3;
    ASSERT_EQ(decoded.size(), frameBytes * (tailed + ClosingTextRefreshes));
    EXPECT_EQ(0, std::memcmp(decoded.data() + (frames - 1) * frameBytes, decoded.data() + (tailed - 1) * frameBytes,
                             frameBytes));
    for (uint32_t refresh : picks) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06u.png", refresh);
        const IndexedFrame capture = fromCapture(dir.path() / name);
        ASSERT_TRUE(capture.ok) << name;
        const std::vector<uint8_t> expected = scaler.scale(capture.screen.data(), capture.dac.data());
        EXPECT_EQ(0, std::memcmp(decoded.data() + (refresh - firstRefresh) * frameBytes, expected.data(), frameBytes))
            << "refresh " << refresh;
    }
}

// Forty seconds of the show at its own size, lossless: small enough to keep
// (25 MB at most), shown at 4:3, and each frame the capture of its refresh.
TEST(HostShow, LosslessRecordingAtTheScreensSizeFitsAndIsExact)
{
    if (!haveDefaultData()) SKIP_OUTSIDE_CI("default data not built");
    if (!x11_support::have("ffprobe")) SKIP_OUTSIDE_CI("ffmpeg not installed");
    x11_support::HeavyTestLock lock;
    TempDir dir;
    const auto recorded = runProgram(dir.path(),
                                     Data + " --quiet --record show.mkv --record-size 320x200 --from title --to 40s");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const std::filesystem::path video = dir.path() / "show.mkv";
    EXPECT_LE(std::filesystem::file_size(video), 25u * 1000 * 1000);
    EXPECT_EQ(x11_support::run(
                  "ffprobe -v error -select_streams v -show_entries stream=codec_name,display_aspect_ratio "
                  "-of csv=p=0 '" +
                  video.string() + "'"),
              "zmbv,4:3\n");
    const std::string decoded = decodeRgb(video);
    const size_t frameBytes = 64000 * 3;
    const size_t frames = decoded.size() / frameBytes;
    ASSERT_GT(frames, 2700u);  // 40 s of refreshes
    // (after the last refresh the recording holds its picture while the sound fades)
    const uint32_t picks[] = {0, 700, 1500, 2222, 2800};
    std::string list;
    for (uint32_t r : picks) list += (list.empty() ? "" : ",") + std::to_string(r);
    const auto captured = runProgram(dir.path(), Data + " --headless --capture-dir '" + dir.path().string() +
                                                     "' --capture " + list + " --to 40s");
    ASSERT_EQ(captured.status, 0) << captured.err;
    for (uint32_t r : picks) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06u.png", r);
        const std::string expected = decodeRgb(dir.path() / name);
        ASSERT_EQ(expected.size(), frameBytes) << name;
        EXPECT_EQ(0, std::memcmp(decoded.data() + size_t{r} * frameBytes, expected.data(), frameBytes))
            << "refresh " << r;
    }
}

// The frames of an animated GIF as a viewer shows them, one a 1/100 s tick:
// each stored frame decoded onto the canvas and repeated for its delay.
std::vector<std::string> gifTicks(const std::filesystem::path& gif, int width, int height)
{
    const std::string durations = x11_support::run("ffprobe -v error -select_streams v -show_entries packet=duration "
                                                   "-of csv=p=0 '" +
                                                   gif.string() + "'");
    const std::string frames = decodeRgb(gif, "-vsync passthrough");
    const size_t frameBytes = size_t(width) * height * 3;
    std::vector<std::string> ticks;
    std::istringstream in(durations);
    size_t n = 0;
    for (std::string line; std::getline(in, line); ++n) {
        if ((n + 1) * frameBytes > frames.size()) return {};
        for (int t = std::stoi(line); t > 0; --t) ticks.push_back(frames.substr(n * frameBytes, frameBytes));
    }
    if (n * frameBytes != frames.size()) return {};
    return ticks;
}

// Each 2/100 s of a GIF at twice the size against the --capture of the
// refresh on screen at its instant, from refresh `first` on. The captures are
// made in a folder of their own and decoded in one go.
void expectCapturesEachTick(const std::vector<std::string>& ticks, uint32_t first)
{
    const size_t frames = ticks.size() / 2;
    std::set<uint32_t> shown;
    for (size_t k = 0; k < frames; ++k) shown.insert(first + static_cast<uint32_t>(host::gifFrameRefresh(k)));
    std::string list;
    for (uint32_t r : shown) {
        if (!list.empty()) list += ',';
        list += std::to_string(r);
    }
    TempDir captures;
    const auto captured = runProgram(captures.path(), Data + " --headless --capture-dir '" + captures.path().string() +
                                                          "' --capture " + list);
    ASSERT_EQ(captured.status, 0) << captured.err;
    // In name order, which is refresh order.
    const std::string rgb = x11_support::run("ffmpeg -v error -pattern_type glob -i '" + captures.path().string() +
                                             "/frame-*.png' -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(rgb.size(), shown.size() * 64000 * 3);
    std::map<uint32_t, std::string> expected;
    size_t n = 0;
    for (uint32_t r : shown) {
        // Twice the size, each pixel repeated.
        std::string& big = expected[r];
        big.resize(640 * 400 * 3);
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 640; ++x)
                std::memcpy(&big[(size_t(y) * 640 + x) * 3], &rgb[n * 192000 + (size_t(y / 2) * 320 + x / 2) * 3], 3);
        ++n;
    }
    for (size_t t = 0; t < frames * 2; ++t) {
        const uint32_t r = first + static_cast<uint32_t>(host::gifFrameRefresh(t / 2));
        ASSERT_TRUE(ticks[t] == expected[r]) << "frame " << t / 2 << " (refresh " << r << ")";
    }
}

// A GIF of a stretch of the show: each 2/100 s shows, exactly at twice the
// size, the capture of the refresh on screen at that instant, unchanged frames
// merged into longer ones.
TEST(HostShow, GifClipHoldsTheCaptureOfTheRefreshAtEachInstant)
{
    if (!haveDefaultData()) SKIP_OUTSIDE_CI("default data not built");
    if (!x11_support::have("ffprobe")) SKIP_OUTSIDE_CI("ffmpeg not installed");
    x11_support::HeavyTestLock lock;
    TempDir dir;
    // From the river scene's first refresh to the rave's, as the scene list
    // tells them.
    const auto scenes = runProgram(dir.path(), Data + " --list-scenes");
    ASSERT_EQ(scenes.status, 0) << scenes.err;
    auto sceneStart = [&](const std::string& name) -> uint32_t {
        std::istringstream in(scenes.out);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string scene, starts, time, refresh;
            if (words >> scene >> starts >> time >> refresh && scene == name) return std::stoul(refresh);
        }
        ADD_FAILURE() << "no scene " << name << " in " << scenes.out;
        return 0;
    };
    const uint32_t first = sceneStart("river");
    const uint32_t end = sceneStart("rave");
    const auto recorded = runProgram(dir.path(), Data + " --quiet --record clip.gif --from river --to rave");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const std::vector<std::string> ticks = gifTicks(dir.path() / "clip.gif", 640, 400);
    // Every 2/100 s whose instant lies within the stretch, up to the refresh
    // before the rave's.
    const size_t frames = ticks.size() / 2;
    ASSERT_GT(frames, 100u);
    EXPECT_LT(host::gifFrameRefresh(frames - 1), end - first);
    EXPECT_GE(host::gifFrameRefresh(frames), end - first);
    // Fewer stored frames than 2/100 s steps: the still ones were merged.
    const std::string stored = x11_support::run("ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
                                                "-of csv=p=0 '" +
                                                (dir.path() / "clip.gif").string() + "'");
    EXPECT_LT(std::stoul(stored), frames);

    expectCapturesEachTick(ticks, first);
}

// The straight paths (YUV for the .mp4, 32-bit pixels for the .mkv and the
// window) make of the show's own frames exactly what the true-colour scale
// and its conversion make: at the recorder's sizes, whole multiples (runs of
// nine columns among them), odd sizes and the smallest, one frame after
// another through the one scaler; with the frames' palettes as they are, with
// every entry the screen does not use at the highest level and stray high
// bits in the rest, and with a palette of random levels.
TEST(HostShow, StraightScalingOfTheShowsFramesEqualsTheTrueColourScale)
{
    if (!haveDefaultData()) SKIP_OUTSIDE_CI("default data not built");
    if (!x11_support::have("ffmpeg")) SKIP_OUTSIDE_CI("ffmpeg not installed");
    x11_support::HeavyTestLock lock;
    TempDir dir;
    const std::vector<LogLine> log = defaultShowLog(dir.path());
    ASSERT_GT(log.size(), 1000u);
    constexpr int Picks = 8;
    std::string list;
    std::vector<uint32_t> picks;
    for (int i = 0; i < Picks; ++i) {
        picks.push_back(log[log.size() * (2 * i + 1) / (2 * Picks)].refresh);
        list += (i ? "," : "") + std::to_string(picks.back());
    }
    const auto captured = runProgram(dir.path(), Data + " --headless --capture-dir '" + dir.path().string() +
                                                     "' --capture " + list);
    ASSERT_EQ(captured.status, 0) << captured.err;
    std::vector<IndexedFrame> frames;
    uint32_t seed = 7;
    for (uint32_t refresh : picks) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06u.png", refresh);
        IndexedFrame frame = fromCapture(dir.path() / name);
        ASSERT_TRUE(frame.ok) << name;
        std::vector<bool> used(256, false);
        for (uint8_t p : frame.screen) used[p] = true;
        IndexedFrame bright = frame;
        for (size_t i = 0; i < 768; ++i)
            bright.dac[i] = static_cast<uint8_t>(used[i / 3] ? bright.dac[i] | 0xC0 : 0xFF);
        IndexedFrame random = frame;
        for (auto& d : random.dac) d = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 26);
        frames.push_back(std::move(frame));
        frames.push_back(std::move(bright));
        frames.push_back(std::move(random));
    }
    // Both forms of the row loops: AVX2 where the processor has it, and plain.
    for (const bool vector : {true, false})
        for (auto [w, h] : {std::pair{1440, 1080}, std::pair{1920, 1440}, std::pair{1280, 960}, std::pair{1024, 768},
                            std::pair{640, 480}, std::pair{320, 200}, std::pair{1066, 800}, std::pair{2880, 2160},
                            std::pair{16, 16}, std::pair{338, 202}}) {
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (vector ? " vector" : " plain"));
            host::scalerUseVectorLoops(vector);
            host::Scaler scaler(w, h);
            const int strides[3] = {w + 32, w / 2 + 16, w / 2 + 16};
            std::vector<uint8_t> want[3], got[3];
            uint8_t* wantPlanes[3];
            uint8_t* gotPlanes[3];
            for (int p = 0; p < 3; ++p) {
                want[p].assign(static_cast<size_t>(strides[p]) * (p == 0 ? h : h / 2), 0);
                got[p] = want[p];
                wantPlanes[p] = want[p].data();
                gotPlanes[p] = got[p].data();
            }
            const size_t stride = static_cast<size_t>(w) * 4 + 16;
            std::vector<uint32_t> xrgb(stride / 4 * h), wantXrgb(xrgb.size());
            for (size_t n = 0; n < frames.size(); ++n) {
                const IndexedFrame& f = frames[n];
                const std::vector<uint8_t> rgb = scaler.scale(f.screen.data(), f.dac.data());
                host::rgbToYuv420(rgb.data(), w, h, wantPlanes, strides);
                scaler.scaleYuv420(f.screen.data(), f.dac.data(), gotPlanes, strides);
                for (int p = 0; p < 3; ++p) ASSERT_EQ(got[p], want[p]) << "frame " << n << " plane " << p;
                scaler.scaleXrgb(f.screen.data(), f.dac.data(), xrgb.data(), stride);
                for (int y = 0; y < h; ++y) {
                    const uint8_t* c = rgb.data() + static_cast<size_t>(y) * w * 3;
                    uint32_t* out = wantXrgb.data() + y * stride / 4;
                    for (int x = 0; x < w; ++x, c += 3) out[x] = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
                }
                ASSERT_EQ(xrgb, wantXrgb) << "frame " << n;
            }
        }
    host::scalerUseVectorLoops(true);
}

// The real window: F12 during the title and during the first effect saves
// the frames shown (the same as --capture of those refreshes, scaled to
// 1600x1200); a key ends the show cleanly, and so does the close button.
//
// The tests wait on what the show does, never on the clock: the window
// appearing, and the screenshots F12 saves, whose names carry the refresh
// shown. A busy machine makes them slower, not wrong.
class WindowShow : public testing::Test {
protected:
    x11_support::HeavyTestLock lock_;
    void SetUp() override
    {
        if (!haveDefaultData()) SKIP_OUTSIDE_CI("default data not built");
        if (!x11_support::Xvfb::instance().running()) SKIP_OUTSIDE_CI("Xvfb not available");
        if (!x11_support::have("xdotool") || !x11_support::have("ffmpeg")) SKIP_OUTSIDE_CI("xdotool/ffmpeg missing");
    }

    // What a test does to the show while it runs.
    class Driver {
    public:
        Driver(const std::atomic<bool>& ended, std::filesystem::path shots) : ended_(ended), shots_(std::move(shots)) {}
        // The window's id now (empty once the show has ended).
        std::string window() const
        {
            return x11_support::findWindow("^dadado$", [this] { return ended_.load(); });
        }
        // Types keys into the window; false when it was gone.
        bool keys(const std::string& keys) const
        {
            // The window may have been replaced between the look-up and the
            // keys (SDL makes it anew while it sets up the renderer, which a
            // slow machine can stretch out): look again for a while.
            for (int attempt = 0; attempt < 100 && !ended_; ++attempt) {
                if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const std::string id = window();
                if (id.empty()) return false;
                if (std::system(("xdotool windowfocus --sync " + id + " key --delay 50 " + keys + " >/dev/null 2>&1")
                                    .c_str()) == 0)
                    return true;
            }
            return false;
        }
        bool close() const
        {
            for (int attempt = 0; attempt < 100 && !ended_; ++attempt) {
                if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const std::string id = window();
                if (id.empty()) return false;
                if (x11_support::pressCloseButton(std::stoul(id))) return true;
            }
            return false;
        }
        // Presses F12 and waits for the screenshot it saves in the folder;
        // the refresh it shows, or -1 when none came.
        long screenshot()
        {
            if (!keys("F12")) return -1;
            const auto start = std::chrono::steady_clock::now();
            while (!ended_ && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
                std::error_code ec;
                for (auto it = std::filesystem::directory_iterator(shots_, ec);
                     !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
                    const std::string name = it->path().filename().string();
                    if (name.rfind("dadado-", 0) != 0 || it->path().extension() != ".png" || seen_.count(name))
                        continue;
                    seen_.insert(name);
                    last_ = it->path();
                    return std::stol(name.substr(7, 6));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return -1;
        }
        // Screenshots until one shows a refresh in [from, to); those before
        // `from` are removed. The refresh of the one kept, or -1 when the
        // show was past `to` (or gone) first.
        long screenshotBetween(long from, long to)
        {
            for (;;) {
                const long refresh = screenshot();
                if (refresh < 0 || refresh >= to) return -1;
                if (refresh >= from) return refresh;
                std::filesystem::remove(last_);
                // A pause between tries, so the show is not kept busy saving.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }

    private:
        const std::atomic<bool>& ended_;
        std::filesystem::path shots_;
        std::set<std::string> seen_;
        std::filesystem::path last_;
    };

    // Runs the show in the window while `drive` acts on it. The home is the
    // run's own folder, so no pictures folder, config file or window state of
    // the machine's user takes part unless `env` brings one. Screenshots are looked for in
    // `shots` (the run's folder unless given).
    testing_support::ProgramRun show(const TempDir& dir, const std::function<void(Driver&)>& drive,
                                     const std::string& env = "", const std::string& args = "",
                                     std::filesystem::path shots = {})
    {
        testing_support::ProgramRun result;
        std::atomic<bool> ended{false};
        // The window's state goes to a folder of its own, out of the shots' way.
        const TempDir state;
        std::thread program([&] {
            result = runProgram(dir.path(), Data + " --exit-at-end " + args, "",
                                "HOME='" + dir.path().string() +
                                    "' XDG_CONFIG_HOME= XDG_PICTURES_DIR= XDG_VIDEOS_DIR= " + "XDG_STATE_HOME='" +
                                    state.path().string() + "' " + "SDL_AUDIODRIVER=dummy " + env +
                                    " DISPLAY=" + x11_support::Xvfb::instance().display());
            ended = true;
        });
        Driver driver(ended, shots.empty() ? dir.path() : shots);
        if (!driver.window().empty()) drive(driver);
        program.join();
        return result;
    }
};

TEST_F(WindowShow, ScreenshotsAreTheShowsFramesAndAKeyEndsIt)
{
    TempDir dir;
    const auto run = show(dir, [](Driver& drive) {
        // The title fades in over refreshes 0 to 127 and out again until 325;
        // a shot from refresh 40 on shows it in colour.
        EXPECT_GE(drive.screenshotBetween(40, 326), 40) << "no screenshot during the title";
        EXPECT_GT(drive.screenshotBetween(327, 1000000), 326) << "no screenshot during the show";
        EXPECT_TRUE(drive.keys("space"));
    });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Q: "), std::string::npos) << "no closing text";

    std::vector<std::filesystem::path> shots;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) shots.push_back(e.path());
    std::sort(shots.begin(), shots.end());
    ASSERT_EQ(shots.size(), 2u) << run.err;
    std::string list;
    std::vector<uint32_t> refreshes;
    for (const auto& s : shots) {
        refreshes.push_back(static_cast<uint32_t>(std::stoul(s.stem().string().substr(7))));
        if (!list.empty()) list += ',';
        list += std::to_string(refreshes.back());
    }
    EXPECT_LT(refreshes[0], 326u);  // during the title
    EXPECT_GT(refreshes[1], 326u);  // during the show
    TempDir captures;
    const auto captured = runProgram(captures.path(), Data + " --headless --capture-dir '" + captures.path().string() +
                                                          "' --capture " + list);
    ASSERT_EQ(captured.status, 0);
    host::Scaler scaler(1600, 1200);
    for (size_t i = 0; i < shots.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06u.png", refreshes[i]);
        const IndexedFrame capture = fromCapture(captures.path() / name);
        ASSERT_TRUE(capture.ok);
        const std::vector<uint8_t> expected = scaler.scale(capture.screen.data(), capture.dac.data());
        const std::string shot = decodeRgb(shots[i]);
        ASSERT_EQ(shot.size(), expected.size());
        EXPECT_EQ(0, std::memcmp(shot.data(), expected.data(), expected.size())) << shots[i];
    }
}

// Started from a launcher on a machine with no sound: no terminal to show the
// set-up on, so the show plays silently. Volume and Pause keys do not end it.
TEST_F(WindowShow, WithNoAudioDeviceAndNoTerminalItPlaysSilently)
{
    TempDir dir;
    const auto run = show(
        dir,
        [](Driver& drive) {
            EXPECT_TRUE(drive.keys("XF86AudioRaiseVolume XF86AudioLowerVolume Pause Pause"));
            // The screenshot after the keys: the show was still running.
            EXPECT_GE(drive.screenshot(), 0);
            EXPECT_TRUE(drive.close());
        },
        "SDL_AUDIODRIVER=no-such-driver");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("runs silently"), std::string::npos) << run.err;
    // The volume keys still set the window's level, which a device would get,
    // and the note says that nothing is heard.
    const size_t up = run.err.find("dadado: volume 100 % (no audio device: the show is silent)\n");
    EXPECT_NE(up, std::string::npos) << run.err;
    EXPECT_NE(run.err.find("dadado: volume 90 % (no audio device: the show is silent)\n", up), std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("Q: "), std::string::npos) << "no closing text";
    size_t shots = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
        shots += e.path().extension() == ".png";
    EXPECT_EQ(shots, 1u) << run.err;
}

// F12 saves into the pictures folder by default, and into the config file's
// folder (made when needed) when it names one.
TEST_F(WindowShow, ScreenshotsGoToThePicturesFolderOrTheConfiguredOne)
{
    TempDir dir;
    const auto pressF12 = [](Driver& drive) {
        EXPECT_GE(drive.screenshot(), 0);
        EXPECT_TRUE(drive.keys("space"));
    };
    auto pngsIn = [](const std::filesystem::path& folder) {
        size_t n = 0;
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(folder, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            n += it->path().extension() == ".png";
        return n;
    };
    std::filesystem::create_directories(dir.path() / "Pictures");
    auto run = show(dir, pressF12, "XDG_PICTURES_DIR='" + (dir.path() / "Pictures").string() + "'", "",
                    dir.path() / "Pictures");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(pngsIn(dir.path() / "Pictures"), 1u) << run.err;
    EXPECT_EQ(pngsIn(dir.path()), 0u);

    std::filesystem::create_directories(dir.path() / ".config" / "dadado");
    std::ofstream(dir.path() / ".config" / "dadado" / "dadado.conf") << "screenshot-dir = shots/dadado\n";
    run = show(dir, pressF12, "XDG_PICTURES_DIR='" + (dir.path() / "Pictures").string() + "'", "",
               dir.path() / "shots" / "dadado");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(pngsIn(dir.path() / "shots" / "dadado"), 1u) << run.err;
    EXPECT_EQ(pngsIn(dir.path() / "Pictures"), 1u);
}

// F9 twice: a clip of the stretch between, made in the background while the
// show goes on, into the videos folder, as a GIF whose every 2/100 s is the
// capture of the refresh on screen then.
TEST_F(WindowShow, TheClipKeySavesAGifOfTheRefreshesBetweenItsPresses)
{
    TempDir dir;
    const std::filesystem::path videos = dir.path() / "Videos";
    std::filesystem::create_directories(videos);
    std::filesystem::path clip;
    auto findClip = [&] {
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(videos, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.size() == 24 && name.rfind("dadado-", 0) == 0 && it->path().extension() == ".gif")
                return it->path();
        }
        return std::filesystem::path();
    };
    const auto run = show(
        dir,
        [&](Driver& drive) {
            // Into the show proper, past the title.
            EXPECT_GT(drive.screenshotBetween(400, 1000000), 0);
            EXPECT_TRUE(drive.keys("F9"));
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            EXPECT_TRUE(drive.keys("F9"));
            const auto start = std::chrono::steady_clock::now();
            while ((clip = findClip()).empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(90))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_TRUE(drive.keys("space"));
        },
        "XDG_VIDEOS_DIR='" + videos.string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_FALSE(clip.empty()) << run.err;
    EXPECT_NE(run.err.find("dadado: clip " + clip.string()), std::string::npos) << run.err;
    const uint32_t first = static_cast<uint32_t>(std::stoul(clip.filename().string().substr(7, 6)));
    const uint32_t last = static_cast<uint32_t>(std::stoul(clip.filename().string().substr(14, 6)));
    ASSERT_GT(last, first + 20);

    const std::vector<std::string> ticks = gifTicks(clip, 640, 400);
    const size_t frames = ticks.size() / 2;
    ASSERT_GT(frames, 0u);
    EXPECT_LE(host::gifFrameRefresh(frames - 1), last - first);
    EXPECT_GT(host::gifFrameRefresh(frames), last - first);
    expectCapturesEachTick(ticks, first);
}

TEST_F(WindowShow, TheCloseButtonEndsItLikeAKey)
{
    TempDir dir;
    // Closed during the show, once a (small) screenshot says it has begun.
    const auto run = show(
        dir,
        [](Driver& drive) {
            EXPECT_GT(drive.screenshotBetween(327, 1000000), 326);
            EXPECT_TRUE(drive.close());
        },
        "", "--screenshot-raw");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Q: "), std::string::npos) << "no closing text";
}

// A damaged state file does no harm: the window opens as by default, says so,
// and leaves a good file. Left at a size and volume, it opens so again.
TEST_F(WindowShow, ReopensAsItWasLeftAndADamagedStateDoesNoHarm)
{
    TempDir dir, state;
    const std::filesystem::path file = state.path() / "dadado" / "state";
    std::filesystem::create_directories(file.parent_path());
    const std::string env = "XDG_STATE_HOME='" + state.path().string() + "'";
    auto end = [](Driver& drive) {
        EXPECT_GT(drive.screenshotBetween(327, 1000000), 326);
        EXPECT_TRUE(drive.keys("space"));
    };
    {
        std::ofstream out(file);
        out << "window-size = 1280x960\nvolume = \x01\x02 loud\n";
    }
    const auto damaged = show(dir, end, env, "--screenshot-raw");
    EXPECT_EQ(damaged.status, 0) << damaged.err;
    EXPECT_NE(damaged.err.find("state:2 cannot be read"), std::string::npos) << damaged.err;
    EXPECT_EQ(damaged.err.find('\x01'), std::string::npos) << "the file's bytes reach the terminal";
    std::string warning;
    const host::RememberedWindow after = host::loadWindowState(file.string(), warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(after.volume, 100);

    {
        std::ofstream out(file);
        out << "window-size = 800x600\nvolume = 30\nmuted = no\n";
    }
    const auto again = show(dir, end, env, "--screenshot-raw");
    EXPECT_EQ(again.status, 0) << again.err;
    const host::RememberedWindow left = host::loadWindowState(file.string(), warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(left.width, 800);
    EXPECT_EQ(left.height, 600);
    EXPECT_EQ(left.volume, 30);
    EXPECT_EQ(left.muted, false);
    EXPECT_TRUE(left.x.has_value());
}

}  // namespace

namespace {

// cmake --install into a fresh prefix: the launcher runs the installed show on
// its own data from any directory.
TEST(Install, TheLauncherRunsTheInstalledShow)
{
    if (!haveDefaultData()) SKIP_OUTSIDE_CI("default data not built");
    const std::filesystem::path build = std::filesystem::path(DADADO_DATA_DIR).parent_path().parent_path();
    TempDir prefix;
    const std::string install = "cmake --install '" + build.string() + "' --prefix '" + prefix.path().string() +
                                "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0);
    for (const char* file : {"bin/dadado", "share/dadado/dadado", "share/dadado/module.xm"})
        EXPECT_TRUE(std::filesystem::exists(prefix.path() / file)) << file;

    TempDir elsewhere;
    const std::string launcher = (prefix.path() / "bin/dadado").string();
    const std::string command = "cd '" + elsewhere.path().string() + "' && '" + launcher +
                                "' --headless --key-at 0 --frame-log log.txt >out.txt 2>err.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << testing_support::readAll(elsewhere.path() / "err.txt");
    EXPECT_NE(testing_support::readAll(elsewhere.path() / "out.txt").find("Q: "), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(elsewhere.path() / "log.txt"));
}

}  // namespace

namespace {

// Ten seconds of the real show in the window, the kit's audio going to SDL's
// dummy driver: the refreshes between two screenshots (their names carry the
// refresh) match 70.086 Hz of the wall clock between them. Each screenshot is
// taken somewhere between the key going out and its file appearing; the check
// allows exactly that much, so a slow machine widens it instead of failing it.
TEST_F(WindowShow, RealTimeShowKeepsTheNativeRate)
{
    TempDir dir;
    using Clock = std::chrono::steady_clock;
    long refreshes[2] = {-1, -1};
    Clock::time_point sent[2], seen[2];
    const auto run = show(
        dir,
        [&](Driver& drive) {
            for (int i = 0; i < 2; ++i) {
                if (i == 1) std::this_thread::sleep_for(std::chrono::seconds(10));
                sent[i] = Clock::now();
                refreshes[i] = drive.screenshot();
                seen[i] = Clock::now();
            }
            EXPECT_TRUE(drive.keys("space"));
        },
        "", "--screenshot-raw");
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_GE(refreshes[0], 0) << run.err;
    ASSERT_GE(refreshes[1], 0) << run.err;
    const double rate = 125875.0 / 1796.0;
    const double shortest = std::chrono::duration<double>(sent[1] - seen[0]).count();
    const double longest = std::chrono::duration<double>(seen[1] - sent[0]).count();
    const double counted = double(refreshes[1] - refreshes[0]);
    // Each screenshot names the refresh last shown when its key was handled,
    // up to a refresh before that moment, and the clock keeps to its deadline
    // within a refresh; on a busy machine of two cores, where the window, the
    // sound and the X server share them, the key waits up to two refreshes
    // more (696 counted against 697.9 seen there). Five refreshes either way:
    // a rate 1 % off is seven in these ten seconds.
    EXPECT_GE(counted, rate * shortest - 5.0) << "between " << shortest << " and " << longest << " s";
    EXPECT_LE(counted, rate * longest + 5.0) << "between " << shortest << " and " << longest << " s";
}

}  // namespace

namespace {

// The samples of a WAV file's data chunk.
std::vector<int16_t> wavSamples(const std::filesystem::path& file)
{
    const std::string bytes = testing_support::readAll(file);
    std::vector<int16_t> samples;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            const size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
            samples.resize(n);
            std::memcpy(samples.data(), bytes.data() + at + 8, n * 2);
            break;
        }
        at += 8 + size;
    }
    return samples;
}

// The recording's sound is the show's own, sample for sample: the lossless
// track of a recording from 40:00 equals what --wav wrote for those refreshes.
TEST(HostShow, RecordedSoundIsTheShowsOwnSampleForSample)
{
    if (!haveDefaultData()) SKIP_OUTSIDE_CI("default data not built");
    if (!x11_support::have("ffprobe")) SKIP_OUTSIDE_CI("ffmpeg not installed");
    x11_support::HeavyTestLock lock;
    TempDir dir;
    const auto whole = runProgram(dir.path(), Data + " --headless --wav all.wav --frame-log log");
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<LogLine> log = readFrameLog(dir.path() / "log");
    const auto first = std::find_if(log.begin(), log.end(), [](const LogLine& l) { return l.position >= 40; });
    ASSERT_NE(first, log.end());
    const uint64_t frames = static_cast<uint64_t>(log.end() - first);

    const auto recorded = runProgram(dir.path(), Data + " --quiet --record end.mkv --record-size 320x240 --from 40");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const std::string pcm = x11_support::run("ffmpeg -v error -i '" + (dir.path() / "end.mkv").string() +
                                             "' -map 0:a -f s16le -");
    std::vector<int16_t> track(pcm.size() / 2);
    std::memcpy(track.data(), pcm.data(), track.size() * 2);
    // As many samples as the refreshes hold, and the closing text's, to within
    // the sample or two the recorder lets the show's own carry run over.
    EXPECT_NEAR(double(track.size() / 2), double((frames + ClosingTextRefreshes) * 48000 * 1796 / 125875), 2.0);

    const std::vector<int16_t> all = wavSamples(dir.path() / "all.wav");
    const size_t offset = 2 * static_cast<size_t>(uint64_t{first->refresh} * 48000 * 1796 / 125875);
    ASSERT_GT(all.size(), offset);
    // All but the last sample or two, which the recorder may pad to end with
    // the picture.
    const size_t n = std::min(track.size(), all.size() - offset) - 4;
    ASSERT_GT(n, track.size() / 2);
    EXPECT_TRUE(std::equal(track.begin(), track.begin() + static_cast<ptrdiff_t>(n), all.begin() + offset));
    // Silence under the closing text.
    EXPECT_TRUE(std::all_of(track.begin() + static_cast<ptrdiff_t>(all.size() - offset), track.end(),
                            [](int16_t v) { return v == 0; }));
}

}  // namespace
