#include "host/gif_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/png_writer.h"
#include "platform/pc.h"
#include "support/ci.h"
// Last, for Xlib's macros.
#include "host/window/x11_support.h"

namespace {

namespace fs = std::filesystem;
constexpr int W = platform::ScreenWidth;
constexpr int H = platform::ScreenHeight;

struct Frame {
    std::vector<uint8_t> screen = std::vector<uint8_t>(platform::ScreenBytes);
    std::vector<uint8_t> dac = std::vector<uint8_t>(platform::DacBytes);
    uint32_t ticks = 2;
};

// The RGB picture a frame stands for, scaled by `scale`.
std::string expectedRgb(const Frame& f, int scale)
{
    std::string out;
    for (int y = 0; y < H * scale; ++y)
        for (int x = 0; x < W * scale; ++x) {
            const uint8_t i = f.screen[(y / scale) * W + x / scale];
            for (int c = 0; c < 3; ++c) out.push_back(static_cast<char>(host::dacTo8(f.dac[i * 3 + c])));
        }
    return out;
}

// The file decoded by FFmpeg's GIF decoder into `frames`, and for each 1/100
// s tick the frame shown.
std::vector<size_t> decodeTicks(const fs::path& gif, int scale, std::string& frames, size_t& stored)
{
    const std::string durations = x11_support::run("ffprobe -v error -select_streams v -show_entries packet=duration "
                                                   "-of csv=p=0 '" +
                                                   gif.string() + "'");
    frames = x11_support::run("ffmpeg -v error -i '" + gif.string() +
                              "' -vsync passthrough -f rawvideo -pix_fmt rgb24 -");
    const size_t bytes = size_t(W) * H * scale * scale * 3;
    std::vector<size_t> ticks;
    std::istringstream in(durations);
    stored = 0;
    for (std::string line; std::getline(in, line); ++stored) {
        if ((stored + 1) * bytes > frames.size()) break;
        ticks.insert(ticks.end(), std::stoul(line), stored);
    }
    EXPECT_EQ(frames.size(), stored * bytes);
    return ticks;
}

// Runs of frames a clip holds: noise that fills the coder's dictionary again
// and again, a palette change alone, a still stretch, a small moving block, a
// change of palette entries no pixel uses, a stretch longer than one frame's
// delay can be, and a single changed pixel in the corner.
TEST(GifWriter, DecodesToEveryFrameForItsTicks)
{
    if (!x11_support::have("ffprobe")) SKIP_OUTSIDE_CI("ffmpeg not installed");
    std::vector<Frame> frames;
    Frame f;
    uint32_t seed = 12345;
    for (auto& p : f.screen) p = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
    for (size_t i = 0; i < f.dac.size(); ++i) f.dac[i] = static_cast<uint8_t>((i * 7) % 64);
    frames.push_back(f);
    for (size_t i = 0; i < 300; ++i) f.dac[i] = static_cast<uint8_t>(63 - f.dac[i]);
    frames.push_back(f);
    f.ticks = 6;
    frames.push_back(f);  // the same again: merged
    f.ticks = 2;
    std::fill(f.screen.begin(), f.screen.end(), 0);
    frames.push_back(f);
    for (int n = 0; n < 4; ++n) {
        for (int y = 50; y < 70; ++y)
            for (int x = 100 + 10 * n; x < 130 + 10 * n; ++x) f.screen[y * W + x] = static_cast<uint8_t>(1 + n);
        frames.push_back(f);
    }
    f.dac[255 * 3] ^= 1;  // entry 255, on no pixel
    frames.push_back(f);
    f.ticks = 70000;
    frames.push_back(f);
    f.ticks = 2;
    f.screen[W * H - 1] = 9;
    frames.push_back(f);

    for (const int scale : {1, 3}) {
        SCOPED_TRACE(scale);
        host::GifWriter writer(scale);
        EXPECT_EQ(writer.width(), W * scale);
        EXPECT_EQ(writer.height(), H * scale);
        std::vector<uint8_t> bytes;
        for (const Frame& frame : frames) {
            writer.addFrame(frame.screen.data(), frame.dac.data(), frame.ticks);
            const auto part = writer.takeBytes();
            bytes.insert(bytes.end(), part.begin(), part.end());
        }
        writer.finish();
        const auto part = writer.takeBytes();
        bytes.insert(bytes.end(), part.begin(), part.end());
        ASSERT_GT(bytes.size(), 6u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
        EXPECT_EQ(bytes.back(), 0x3B);

        char pattern[] = "/tmp/dadado-gif-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        size_t stored = 0;
        std::string decoded;
        const std::vector<size_t> ticks = decodeTicks(pattern, scale, decoded, stored);
        fs::remove(pattern);

        // The three merges (two repeats and an unseen palette entry) save
        // three frames; the long stretch takes two.
        EXPECT_EQ(stored, frames.size() - 3 + 1);
        EXPECT_EQ(writer.framesStored(), stored);
        size_t t = 0;
        for (size_t n = 0; n < frames.size(); ++n) {
            const std::string want = expectedRgb(frames[n], scale);
            ASSERT_LE(t + frames[n].ticks, ticks.size()) << "frame " << n;
            // Each picture compared once for all the ticks that show it.
            for (uint32_t k = 0; k < frames[n].ticks; ++k, ++t) {
                if (k == 0 || ticks[t] != ticks[t - 1]) {
                    ASSERT_EQ(0, decoded.compare(ticks[t] * want.size(), want.size(), want))
                        << "frame " << n << " tick " << k;
                }
            }
        }
        EXPECT_EQ(t, ticks.size());
    }
}

}  // namespace
