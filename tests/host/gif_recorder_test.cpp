#include "host/record/gif_recorder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace {

namespace fs = std::filesystem;

// A few refreshes of a changing picture, with a palette change among them,
// into `recorder`.
void feed(host::GifRecorder& recorder)
{
    std::vector<uint8_t> screen(platform::ScreenBytes);
    std::vector<uint8_t> dac(platform::DacBytes);
    for (size_t i = 0; i < dac.size(); ++i) dac[i] = static_cast<uint8_t>((i * 7) & 63);
    for (uint32_t n = 0; n < 40; ++n) {
        for (int x = 0; x < 32; ++x) screen[(n * 3 % 200) * 320 + x + n] = static_cast<uint8_t>(n + x);
        if (n == 20) dac[3] = 63;
        recorder.retrace({screen.data(), dac.data(), n, 0, static_cast<int32_t>(n)});
    }
    recorder.finish();
}

// The page's clips take the bytes as they are made, not through a file: they
// are the very bytes the file gets, and no file is made.
TEST(GifRecorder, BytesHandedToASinkAreTheFilesBytes)
{
    const fs::path dir = fs::temp_directory_path() / ("dadado-gif-sink-" + std::to_string(getpid()));
    fs::create_directories(dir);
    host::RecorderOptions options;
    options.path = (dir / "clip.gif").string();
    options.width = 640;
    options.height = 400;
    options.quiet = true;
    std::string error;
    const auto toFile = host::GifRecorder::open(options, error);
    ASSERT_TRUE(toFile) << error;
    feed(*toFile);
    ASSERT_TRUE(toFile->succeeded());
    std::ifstream in(options.path, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};

    std::vector<uint8_t> taken;
    int calls = 0;
    options.path = (dir / "never.gif").string();
    const auto toSink = host::GifRecorder::toSink(
        options,
        [&](const uint8_t* bytes, size_t size) {
            taken.insert(taken.end(), bytes, bytes + size);
            ++calls;
            return true;
        },
        error);
    ASSERT_TRUE(toSink) << error;
    feed(*toSink);
    EXPECT_TRUE(toSink->succeeded());
    EXPECT_GT(calls, 1);  // handed on as made, not at the end alone
    EXPECT_GT(file.size(), 800u);
    EXPECT_EQ(taken, file);
    EXPECT_FALSE(fs::exists(options.path));

    // A sink that refuses fails the clip.
    const auto refusing = host::GifRecorder::toSink(
        options, [](const uint8_t*, size_t) { return false; }, error);
    ASSERT_TRUE(refusing);
    testing::internal::CaptureStderr();
    feed(*refusing);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(refusing->succeeded());
    EXPECT_NE(said.find("failed"), std::string::npos) << said;
    fs::remove_all(dir);
}

}  // namespace
