// The --wav file: a plain 16-bit stereo WAV, complete only once closed, and
// the same bytes for two runs of the same module.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/headless/null_host.h"
#include "host/headless/wav_writer.h"
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"
#include "platform/soundkit_support.h"
#include "platform/vga.h"
// Last, for Xlib's macros.
#include "host/window/x11_support.h"

namespace {

using kit_test::ScratchDir;

std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

TEST(WavWriter, WritesAHeaderWithTheSizesAndLittleEndianSamples)
{
    ScratchDir dir;
    const std::string path = dir.file("out.wav");
    host::WavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.open(path, 48000, error)) << error;
    const int16_t samples[] = {1, -2, 0x1234, -32768, 32767, 0};
    wav.write(samples, 3);
    EXPECT_FALSE(std::filesystem::exists(path)) << "only complete files carry the name";
    ASSERT_TRUE(wav.close(error)) << error;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")), {}), 1) << "the temporary is gone";

    const std::vector<uint8_t> b = readAll(path);
    ASSERT_EQ(b.size(), 44u + 12u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 36u + 12u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(b[20] | (b[21] << 8), 1);  // PCM
    EXPECT_EQ(b[22] | (b[23] << 8), 2);  // stereo
    EXPECT_EQ(le32(b, 24), 48000u);
    EXPECT_EQ(le32(b, 28), 48000u * 4);
    EXPECT_EQ(b[32] | (b[33] << 8), 4);
    EXPECT_EQ(b[34] | (b[35] << 8), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 12u);
    const std::vector<uint8_t> data(b.begin() + 44, b.end());
    EXPECT_EQ(data, (std::vector<uint8_t>{0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00}));
}

// The last steps can fail as well: the close, when the file system takes no
// more (the last buffer goes out there), and the rename, when the temporary
// file went away. Each is reported; neither leaves a file under the name.
TEST(WavWriter, AFailedCloseOrRenameIsReported)
{
    ScratchDir dir;
    const std::vector<int16_t> samples(2 * 1000, 7);
    std::string error;
    {
        const std::string path = dir.file("gone.wav");
        host::WavWriter wav;
        ASSERT_TRUE(wav.open(path, 48000, error)) << error;
        wav.write(samples.data(), 1000);
        ASSERT_TRUE(std::filesystem::remove(wav.tempPath()));
        EXPECT_FALSE(wav.close(error));
        EXPECT_NE(error.find("cannot write " + path + ": No such file"), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    {
        const std::string path = dir.file("full.wav");
        host::WavWriter wav;
        ASSERT_TRUE(wav.open(path, 48000, error)) << error;
        wav.write(samples.data(), 1000);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = 1024;
        void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &small);
        const bool closed = wav.close(error);
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, previous);
        EXPECT_FALSE(closed);
        EXPECT_NE(error.find("cannot write " + path + ": File too large"), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")), {}), 0) << "no temporary left";
}

// More than the writer holds in memory, handed over in uneven pieces: every
// sample arrives, in order, across the buffer's refills.
TEST(WavWriter, LongStreamsArriveWholeAcrossBufferRefills)
{
    ScratchDir dir;
    const std::string path = dir.file("long.wav");
    host::WavWriter wav;
    std::string error;
    ASSERT_TRUE(wav.open(path, 48000, error)) << error;
    std::vector<int16_t> sent;
    uint32_t seed = 1;
    for (size_t piece = 1; sent.size() < 2 * 700000; piece = piece * 7 % 4099 + 1) {
        std::vector<int16_t> chunk(piece * 2);
        for (int16_t& v : chunk) v = static_cast<int16_t>((seed = seed * 1103515245u + 12345u) >> 16);
        wav.write(chunk.data(), piece);
        sent.insert(sent.end(), chunk.begin(), chunk.end());
    }
    ASSERT_TRUE(wav.close(error)) << error;
    const std::vector<uint8_t> b = readAll(path);
    ASSERT_EQ(b.size(), 44 + sent.size() * 2);
    EXPECT_EQ(le32(b, 40), sent.size() * 2);
    for (size_t i = 0; i < sent.size(); ++i)
        ASSERT_EQ(static_cast<int16_t>(b[44 + 2 * i] | (b[45 + 2 * i] << 8)), sent[i]) << i;
}

TEST(WavWriter, UnwritablePlaceIsAnErrorAndLeavesNothing)
{
    ScratchDir dir;
    host::WavWriter wav;
    std::string error;
    EXPECT_FALSE(wav.open(dir.file("no/such/dir/out.wav"), 48000, error));
    EXPECT_NE(error.find("out.wav"), std::string::npos);
    {
        host::WavWriter abandoned;
        ASSERT_TRUE(abandoned.open(dir.file("gone.wav"), 48000, error));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Past what RIFF's 32-bit sizes hold the file becomes RF64: the sizes in a
// ds64 chunk before the format, the samples unchanged after it. (The limit is
// lowered here to stand for 4 GiB.)
TEST(WavWriter, PastTheRiffLimitTheFileBecomesRf64)
{
    ScratchDir dir;
    const std::string path = dir.file("big.wav");
    host::WavWriter wav(64);
    std::string error;
    ASSERT_TRUE(wav.open(path, 48000, error)) << error;
    std::vector<int16_t> samples(2 * 40);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 517 - 20000);
    wav.write(samples.data(), 10);
    wav.write(samples.data() + 20, 30);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(wav.close(error)) << error;
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("RF64"), std::string::npos);

    const std::vector<uint8_t> b = readAll(path);
    ASSERT_EQ(b.size(), 80u + 160u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RF64");
    EXPECT_EQ(le32(b, 4), 0xFFFFFFFFu);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEds64");
    EXPECT_EQ(le32(b, 16), 28u);
    EXPECT_EQ(le32(b, 20), 80u - 8 + 160);  // RIFF size, low word
    EXPECT_EQ(le32(b, 24), 0u);
    EXPECT_EQ(le32(b, 28), 160u);  // data size
    EXPECT_EQ(le32(b, 36), 40u);   // sample frames
    EXPECT_EQ(std::string(b.begin() + 48, b.begin() + 52), "fmt ");
    EXPECT_EQ(le32(b, 52), 16u);
    EXPECT_EQ(le32(b, 60), 48000u);
    EXPECT_EQ(std::string(b.begin() + 72, b.begin() + 76), "data");
    EXPECT_EQ(le32(b, 76), 0xFFFFFFFFu);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(static_cast<int16_t>(b[80 + 2 * i] | (b[81 + 2 * i] << 8)), samples[i]) << i;
}

// The limit the program itself writes with, at full size: the most audio a
// plain RIFF header can count (its first size is 36 + the data's, in 32 bits)
// stays RIFF; one frame more makes the file RF64. Two files of 4 GiB, each
// gone again before the next; held under the heavy tests' lock, so the
// real-time tests never share the disk with it.
TEST(WavWriter, TheProgramsRiffLimitFallsBetweenTwoFrames)
{
    x11_support::HeavyTestLock lock;
    constexpr uint64_t MostFrames = (0xFFFFFFFFull - 36) / 4;
    const std::vector<int16_t> silence(2 * (size_t{1} << 20), 0);
    const int16_t last[2] = {0x1234, -2};
    for (const uint64_t frames : {MostFrames, MostFrames + 1}) {
        SCOPED_TRACE(frames);
        ScratchDir dir;
        const std::string path = dir.file("limit.wav");
        {
            host::WavWriter wav;
            std::string error;
            ASSERT_TRUE(wav.open(path, 48000, error)) << error;
            for (uint64_t left = frames - 1; left > 0;) {
                const size_t n = static_cast<size_t>(std::min<uint64_t>(left, silence.size() / 2));
                wav.write(silence.data(), n);
                left -= n;
            }
            wav.write(last, 1);
            ::testing::internal::CaptureStderr();
            const bool closed = wav.close(error);
            const std::string said = ::testing::internal::GetCapturedStderr();
            ASSERT_TRUE(closed) << error;
            EXPECT_EQ(said.find("RF64") != std::string::npos, frames > MostFrames) << said;
        }
        const uint64_t dataBytes = frames * 4;
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> head(80);
        in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        const uint64_t headerBytes = frames > MostFrames ? 80 : 44;
        ASSERT_EQ(std::filesystem::file_size(path), headerBytes + dataBytes);
        if (frames == MostFrames) {
            EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "RIFF");
            EXPECT_EQ(le32(head, 4), 0xFFFFFFFFu - 3);  // 36 + the data, the most it holds in whole frames
            EXPECT_EQ(le32(head, 40), dataBytes);
        } else {
            EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "RF64");
            EXPECT_EQ(le32(head, 4), 0xFFFFFFFFu);
            EXPECT_EQ(le32(head, 20) | uint64_t{le32(head, 24)} << 32, 72 + dataBytes);
            EXPECT_EQ(le32(head, 28) | uint64_t{le32(head, 32)} << 32, dataBytes);
            EXPECT_EQ(le32(head, 36) | uint64_t{le32(head, 40)} << 32, frames);
            EXPECT_EQ(le32(head, 76), 0xFFFFFFFFu);
        }
        // The last frame sent is the file's last four bytes.
        in.seekg(static_cast<std::streamoff>(headerBytes + dataBytes - 4));
        std::vector<uint8_t> tail(4);
        in.read(reinterpret_cast<char*>(tail.data()), 4);
        EXPECT_EQ(tail, (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF}));
    }
}

// The headless host with a --wav file: title refreshes, then the music.
std::vector<uint8_t> headlessRun(const ScratchDir& dir, const std::string& name)
{
    platform::pcReset();
    platform::soundkitReset();
    host::WavWriter wav;
    std::string error;
    EXPECT_TRUE(wav.open(dir.file(name), 48000, error));
    host::NullHostOptions options;
    options.audioSink = &wav;
    host::NullHost null(options);
    EXPECT_TRUE(null.open(error));
    platform::pcSetHost(&null);
    platform::soundSetDefaults();
    platform::soundDetect();
    int period = 0;
    platform::soundMeasureRefresh(&period);
    platform::soundInit();
    platform::SoundModule* module = nullptr;
    EXPECT_EQ(platform::soundLoadModule(dir.file("module.xm").c_str(), 1, nullptr, &module), 0);
    platform::setVideoMode(0x13);
    for (int i = 0; i < 30; ++i) platform::pcRetrace();
    platform::soundStartTimer(period, nullptr, nullptr, nullptr);
    platform::SoundPlayer* player = nullptr;
    platform::soundPlayModule(module, 0, &player);
    for (int i = 0; i < 700; ++i) platform::pcRetrace();
    platform::soundStopModule(module);
    platform::soundFreeModule(module);
    platform::soundClose();
    EXPECT_TRUE(wav.close(error)) << error;
    platform::pcReset();
    return readAll(dir.file(name));
}

TEST(WavWriter, TwoHeadlessRunsWriteTheSameFile)
{
    ScratchDir dir;
    dir.write("module.xm", xm_fixture::write(kit_test::syncModule()));
    const std::vector<uint8_t> first = headlessRun(dir, "a.wav");
    const std::vector<uint8_t> second = headlessRun(dir, "b.wav");
    // 730 refreshes of 48000 Hz stereo, then the fading tail, the fraction
    // carried.
    const uint64_t frames = (730ull + platform::SoundTailRefreshes) * 48000 * platform::RefreshRateDenominator /
                            platform::RefreshRateNumerator;
    ASSERT_EQ(first.size(), 44 + frames * 4);
    EXPECT_EQ(first, second);
    EXPECT_NE(std::count(first.begin() + 44, first.end(), 0), static_cast<std::ptrdiff_t>(frames * 4));
}

}  // namespace
