/*
 * Records a made-up show into real files and checks them with ffprobe and ffmpeg run as separate
 * programs, so the recorder is judged by what another reader finds in its output. SyntheticShow
 * drives a Recorder through the platform::Host calls, retrace and then audio for a refresh, and
 * keeps the samples it sent. finish() has to come before succeeded() is asked and before the file
 * is read. probe() returns stream properties and decode() raw frames or samples, which the
 * lossless tests compare with a fresh SyntheticShow put through host::Scaler. The option parser
 * and progress tests need no file.
 */
#include "host/record/recorder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/scaler.h"
#include "platform/pc.h"
#include "support/ci.h"
// Last, for Xlib's macros.
#include "host/window/x11_support.h"

namespace {

namespace fs = std::filesystem;

using x11_support::run;

// The shell returns 0 only if both programs start and exit cleanly; a missing one makes the whole
// chain non-zero.
bool haveFfmpeg() { return std::system("ffprobe -version >/dev/null 2>&1 && ffmpeg -version >/dev/null 2>&1") == 0; }

// ffprobe's "flat" output as key -> value, quotes removed.
std::map<std::string, std::string> probe(const fs::path& file)
{
    // -count_frames makes ffprobe decode the streams, so nb_read_frames is a count of frames
    // really read and not a number taken from a header.
    const std::string text = run(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_name,codec_type,pix_fmt,width,height,sample_aspect_ratio,display_aspect_ratio,"
        "r_frame_rate,avg_frame_rate,"
        "nb_read_frames,sample_rate,channels,duration -of flat '" +
        file.string() + "'");
    std::map<std::string, std::string> values;
    // Walks the text line by line. A last line without a newline ends at the end of the text, and
    // a line without '=' is passed over. The split is at the first '=', so a value may hold one
    // itself.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            std::string value = line.substr(eq + 1);
            // Only strings are quoted in the flat format, numbers are not. The size check keeps a
            // lone quote from being cut as if it were a pair.
            if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
            values[line.substr(0, eq)] = value;
        }
        start = end + 1;
    }
    // Tests look keys up with operator[], so a property ffprobe did not report reads as an empty
    // string and fails its comparison instead of stopping the lookup.
    return values;
}

// The trailing "-" sends the decoded stream to standard output, which run() captures; args must
// therefore name a raw format, as nothing in the output file name tells ffmpeg which to use.
std::string decode(const fs::path& file, const std::string& args)
{
    return run("ffmpeg -v error -i '" + file.string() + "' " + args + " -");
}

// A directory of its own for one test, removed with all it holds when the object goes. Declare it
// before the recorder that writes into it: locals are destroyed in reverse order, so the recorder
// is then gone before its directory is.
struct TempDir {
    fs::path path;
    TempDir()
    {
        // mkdtemp writes the final name over the six X's, so it needs a buffer it may change and
        // not a literal.
        std::string pattern = (fs::temp_directory_path() / "dadado-rec-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    // The order is whatever the directory gives, so a caller expecting more than one name has to
    // sort first.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        return out;
    }
};

// A short show: a title of `silent` refreshes with no sound, then music. Each
// refresh moves a bar and changes the palette, so every frame differs.
class SyntheticShow {
public:
    std::array<uint8_t, platform::ScreenBytes> screen{};
    std::array<uint8_t, platform::DacBytes> dac{};
    std::vector<int16_t> sentAudio;  // what the host was handed, interleaved

    // The picture depends on n alone and every pixel is rewritten, so a second SyntheticShow can
    // redraw any refresh later, in any order, for comparison. Pixels take the values 0 to 31: a
    // band number of 0 to 15, plus 16 on one in five of the 7-pixel stripes.
    void drawRefresh(uint32_t n)
    {
        for (int y = 0; y < platform::ScreenHeight; ++y)
            for (int x = 0; x < platform::ScreenWidth; ++x)
                screen[y * platform::ScreenWidth + x] = static_cast<uint8_t>(((x + 3 * n) / 16 + (y / 10)) % 16 +
                                                                             ((x / 7 + n) % 5 == 0 ? 16 : 0));
        // Only the 32 entries the picture uses are set; the others stay 0. The mask keeps each
        // value within the 6 bits of a DAC level, also where the subtraction goes below zero:
        // entry 31 at refresh 5 gives 63 - 62 - 5 = -4, which the mask turns into 60.
        for (int i = 0; i < 32; ++i) {
            dac[i * 3 + 0] = static_cast<uint8_t>((i * 4 + n) & 63);
            dac[i * 3 + 1] = static_cast<uint8_t>((i * 2) & 63);
            dac[i * 3 + 2] = static_cast<uint8_t>((63 - i * 2 - n) & 63);
        }
    }

    // Plays `refreshes` refreshes into the host the way the PC does: scan-out,
    // then the kit's audio for that refresh (from `silent` on).
    void play(platform::Host& host, uint32_t refreshes, uint32_t silent)
    {
        // The part of a sample frame left over from one refresh to the next, in units of
        // 1/RefreshRateNumerator. A refresh lasts about 684.87 sample frames at 48 kHz, so the
        // first with sound gets 684 and the second 685. Without the carry the sound would fall
        // behind the picture by most of a sample frame at each refresh.
        uint64_t carry = 0;
        for (uint32_t n = 0; n < refreshes; ++n) {
            drawRefresh(n);
            // Position and row are both -1 until the music starts. After that they come from n at
            // 64 rows to a position, so refresh 70 is position 1, row 6.
            const platform::ScanOut shown{screen.data(), dac.data(), n, n < silent ? -1 : int32_t(n / 64),
                                          n < silent ? -1 : int32_t(n % 64)};
            host.retrace(shown);
            if (n < silent) continue;
            carry += uint64_t{48000} * platform::RefreshRateDenominator;
            const size_t frames = carry / platform::RefreshRateNumerator;
            carry %= platform::RefreshRateNumerator;
            std::vector<int16_t> samples(frames * 2);
            for (size_t i = 0; i < frames; ++i) {
                // Time comes from what has been sent so far, so the tones run on without a jump
                // between refreshes and across several play() calls on one show. sentAudio must
                // only grow after this loop, or the time would count samples twice.
                const double t = static_cast<double>(sentAudio.size() / 2 + i) / 48000.0;
                // The two channels differ in pitch and loudness, so swapped or mixed channels
                // would not pass the sample comparison.
                samples[2 * i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
                samples[2 * i + 1] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * 660 * t));
            }
            sentAudio.insert(sentAudio.end(), samples.begin(), samples.end());
            host.audio(samples.data(), frames);
        }
    }
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failure
// the result is null, so a caller has to check it before use.
std::unique_ptr<host::Recorder> openRecorder(const fs::path& file, int w, int h, bool force = false)
{
    host::RecorderOptions options;
    options.path = file.string();
    options.width = w;
    options.height = h;
    options.force = force;
    options.quiet = true;
    std::string error;
    auto recorder = host::Recorder::open(options, error);
    EXPECT_TRUE(recorder) << error;
    return recorder;
}

// About 0.014268 seconds. The cast comes before the division, which would otherwise be done in
// integers and give 0.
constexpr double RefreshSeconds = double(platform::RefreshRateDenominator) / platform::RefreshRateNumerator;

TEST(Recorder, Mp4HoldsH264AndAacAtTheNativeRate)
{
    if (!haveFfmpeg()) SKIP_OUTSIDE_CI("ffmpeg/ffprobe not installed");
    x11_support::HeavyTestLock lock;
    TempDir dir;
    const fs::path file = dir.path / "show.mp4";
    // 150 refreshes last 150 * 1796 / 125875 = 2.1402 seconds.
    constexpr uint32_t Refreshes = 150;
    {
        auto recorder = openRecorder(file, 1440, 1080);
        ASSERT_TRUE(recorder);
        SyntheticShow show;
        show.play(*recorder, Refreshes, 40);
        recorder->finish();
        ASSERT_TRUE(recorder->succeeded());
    }
    // The finished file is alone in the directory: whatever the recorder wrote under another name
    // while running must be gone.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"show.mp4"});

    auto p = probe(file);
    EXPECT_EQ(p["streams.stream.0.codec_name"], "h264");
    EXPECT_EQ(p["streams.stream.0.pix_fmt"], "yuv420p");
    EXPECT_EQ(p["streams.stream.0.width"], "1440");
    EXPECT_EQ(p["streams.stream.0.height"], "1080");
    EXPECT_EQ(p["streams.stream.0.r_frame_rate"], "125875/1796");
    EXPECT_EQ(p["streams.stream.0.avg_frame_rate"], "125875/1796");
    EXPECT_EQ(p["streams.stream.0.nb_read_frames"], std::to_string(Refreshes));
    EXPECT_EQ(p["streams.stream.1.codec_name"], "aac");
    EXPECT_EQ(p["streams.stream.1.sample_rate"], "48000");
    EXPECT_EQ(p["streams.stream.1.channels"], "2");

    // The faststart layout: the index (moov) comes before the media (mdat).
    std::ifstream in(file, std::ios::binary);
    // The index has to start within the first 4096 bytes. If "mdat" is not in that part at all,
    // find() gives npos, the largest value, and the comparison below still holds.
    std::string head(4096, '\0');
    in.read(head.data(), head.size());
    const size_t moov = head.find("moov");
    ASSERT_NE(moov, std::string::npos);
    EXPECT_LT(moov, head.find("mdat"));

    // As the container states them (a decoder may add the AAC encoder's padding
    // after the end).
    const double videoSeconds = std::stod(p["streams.stream.0.duration"]);
    // The sound may differ from the picture by up to one refresh, as it comes in whole codec
    // frames and not in refreshes.
    const double audioSeconds = std::stod(p["streams.stream.1.duration"]);
    EXPECT_NEAR(videoSeconds, Refreshes * RefreshSeconds, 1e-5);
    EXPECT_NEAR(audioSeconds, videoSeconds, RefreshSeconds);
}

// The lossless file gives back exactly what the scaler made of each refresh,
// and exactly the samples the show played, after the silent title: in true
// colour at a 4:3 size, as the screen's indices and palette (changing every
// refresh here) at whole multiples of it, each marked to be shown at 4:3.
TEST(Recorder, MkvIsLosslessFrameForFrameAndSampleForSample)
{
    if (!haveFfmpeg()) SKIP_OUTSIDE_CI("ffmpeg/ffprobe not installed");
    x11_support::HeavyTestLock lock;
    struct Case {
        int w, h;
        const char* codec;
        const char* pixelShape;
    };
    for (const Case& c :
         {Case{720, 540, "ffv1", "1:1"}, Case{640, 400, "zmbv", "5:6"}, Case{320, 200, "zmbv", "5:6"}}) {
        SCOPED_TRACE(c.codec + std::string(" ") + std::to_string(c.w));
        TempDir dir;
        const fs::path file = dir.path / "show.mkv";
        constexpr uint32_t Refreshes = 60;
        constexpr uint32_t Silent = 25;
        const int W = c.w;
        const int H = c.h;
        // Declared outside the recorder's block because sentAudio is compared with the decoded
        // sound further down.
        SyntheticShow show;
        {
            auto recorder = openRecorder(file, W, H);
            ASSERT_TRUE(recorder);
            show.play(*recorder, Refreshes, Silent);
            recorder->finish();
            ASSERT_TRUE(recorder->succeeded());
            EXPECT_EQ(recorder->framesWritten(), Refreshes);
        }

        auto p = probe(file);
        EXPECT_EQ(p["streams.stream.0.codec_name"], c.codec);
        EXPECT_EQ(p["streams.stream.0.sample_aspect_ratio"], c.pixelShape);
        EXPECT_EQ(p["streams.stream.0.display_aspect_ratio"], "4:3");
        EXPECT_EQ(p["streams.stream.0.width"], std::to_string(W));
        EXPECT_EQ(p["streams.stream.0.height"], std::to_string(H));
        EXPECT_EQ(p["streams.stream.0.nb_read_frames"], std::to_string(Refreshes));
        EXPECT_EQ(p["streams.stream.1.codec_name"], "flac");
        EXPECT_EQ(p["streams.stream.1.sample_rate"], "48000");
        // Matroska keeps the frame duration in nanoseconds; the rate is as close to
        // 125875/1796 as that allows.
        int num = 0, den = 1;
        // The rate comes as a fraction in text. Both numbers must be read before the division
        // below means anything.
        ASSERT_EQ(std::sscanf(p["streams.stream.0.avg_frame_rate"].c_str(), "%d/%d", &num, &den), 2);
        EXPECT_NEAR(double(num) / den, 1.0 / RefreshSeconds, 1e-4);

        const std::string frames = decode(file, "-map 0:v -f rawvideo -pix_fmt rgb24");
        const size_t frameBytes = size_t(W) * H * 3;
        // Has to stop the test on a mismatch, since the memcmp calls below index into this buffer
        // by refresh number.
        ASSERT_EQ(frames.size(), frameBytes * Refreshes);
        host::Scaler scaler(W, H);
        // Redraws from the start instead of storing 60 frames; the scaler turns indices and
        // palette into the RGB bytes the file should hold.
        SyntheticShow again;
        for (uint32_t n = 0; n < Refreshes; ++n) {
            again.drawRefresh(n);
            const std::vector<uint8_t> expected = scaler.scale(again.screen.data(), again.dac.data());
            ASSERT_EQ(0, std::memcmp(frames.data() + n * frameBytes, expected.data(), frameBytes)) << "refresh " << n;
        }

        const std::string pcm = decode(file, "-map 0:a -f s16le");
        std::vector<int16_t> samples(pcm.size() / 2);
        std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
        // Multiplying before dividing keeps the rounding to one step at the end: 60 refreshes are
        // 41092.19 sample frames, so 41092. The 64-bit type keeps the product, over five thousand
        // million, from overflowing.
        const uint64_t expectedFrames = uint64_t{Refreshes} * 48000 * 1796 / 125875;
        EXPECT_EQ(samples.size() / 2, expectedFrames);
        const size_t silentFrames = size_t{Silent} * 48000 * 1796 / 125875;
        // i counts single values, two to a sample frame. The check stops 2 * Slack values before
        // the nominal start of the music, and adding on the left avoids an unsigned subtraction
        // that could wrap.
        for (size_t i = 0; i + 2 * host::Recorder::Slack < silentFrames * 2; ++i) ASSERT_EQ(samples[i], 0) << i;
        // The music follows the title without a gap or a cut (to within the kit's
        // carry of a sample or two) and plays to the end.
        bool found = false;
        // 25 silent refreshes are 17121.75 sample frames, so silentFrames is 17121 and the starts
        // tried are 17120, 17121 and 17122.
        for (size_t start = silentFrames - 1; start <= silentFrames + 1 && !found; ++start) {
            const size_t n = std::min(show.sentAudio.size(), samples.size() - start * 2);
            // The first condition lets at most 4 * Slack values be missing at the end. Without it
            // a short piece of the music that happens to match would count as the whole.
            found = n + 4 * host::Recorder::Slack >= show.sentAudio.size() &&
                    std::equal(show.sentAudio.begin(), show.sentAudio.begin() + n, samples.begin() + start * 2);
        }
        EXPECT_TRUE(found);
    }
}

// The file for the web: VP9 and Opus at the sizes and rates the .mp4 takes,
// decoded without an error, shown at 4:3 at any size.
TEST(Recorder, WebmHoldsVp9AndOpusAndDecodesCleanly)
{
    if (!haveFfmpeg()) SKIP_OUTSIDE_CI("ffmpeg/ffprobe not installed");
    x11_support::HeavyTestLock lock;
    // 0 stands for the show's native rate.
    for (const int fps : {0, 60}) {
        SCOPED_TRACE(fps);
        TempDir dir;
        const fs::path file = dir.path / "show.webm";
        constexpr uint32_t Refreshes = 80;
        host::RecorderOptions options;
        options.path = file.string();
        options.width = 640;
        options.height = 400;
        options.fps = fps;
        options.quiet = true;
        std::string error;
        {
            auto recorder = host::Recorder::open(options, error);
            ASSERT_TRUE(recorder) << error;
            SyntheticShow show;
            show.play(*recorder, Refreshes, 20);
            recorder->finish();
            ASSERT_TRUE(recorder->succeeded());
        }
        auto p = probe(file);
        EXPECT_EQ(p["streams.stream.0.codec_name"], "vp9");
        EXPECT_EQ(p["streams.stream.0.pix_fmt"], "yuv420p");
        EXPECT_EQ(p["streams.stream.0.width"], "640");
        EXPECT_EQ(p["streams.stream.0.height"], "400");
        // WebM gives the display size in whole pixels: 533x400 here.
        int num = 0, den = 1;
        ASSERT_EQ(std::sscanf(p["streams.stream.0.display_aspect_ratio"].c_str(), "%d:%d", &num, &den), 2);
        EXPECT_NEAR(double(num) / den, 4.0 / 3.0, 0.002);
        // At a fixed rate the count is rounded up, since a frame that starts before the show ends
        // is kept: 80 refreshes at 60 fps are 68.49 frames, so 69. At the native rate there is one
        // frame for each refresh.
        const uint64_t frames = fps ? (uint64_t{Refreshes} * 1796 * fps + 125875 - 1) / 125875 : Refreshes;
        EXPECT_EQ(p["streams.stream.0.nb_read_frames"], std::to_string(frames));
        EXPECT_EQ(p["streams.stream.1.codec_name"], "opus");
        EXPECT_EQ(p["streams.stream.1.sample_rate"], "48000");
        EXPECT_EQ(p["streams.stream.1.channels"], "2");
        // Every packet decodes: FFmpeg prints nothing at its error level.
        EXPECT_EQ(run("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1"), "");
        // Asks for the duration of the file as a whole, as given by format=duration. 80 refreshes
        // are about 1.141 seconds.
        const double audioSeconds = std::stod(run("ffprobe -v error -select_streams a -show_entries format=duration "
                                                  "-of csv=p=0 '" +
                                                  file.string() + "'"));
        EXPECT_NEAR(audioSeconds, Refreshes * RefreshSeconds, 0.05);
    }
}

// At a common frame rate each frame shows the refresh a 70.086 Hz monitor is
// showing at that frame's instant; the sound stays the show's own.
TEST(Recorder, CommonFrameRatesShowTheRefreshOnScreenAtEachInstant)
{
    if (!haveFfmpeg()) SKIP_OUTSIDE_CI("ffmpeg/ffprobe not installed");
    x11_support::HeavyTestLock lock;
    constexpr uint32_t Refreshes = 150;
    constexpr int W = 320;
    constexpr int H = 240;
    for (const int fps : {60, 50}) {
        SCOPED_TRACE(fps);
        TempDir dir;
        const fs::path file = dir.path / "site.mkv";
        host::RecorderOptions options;
        options.path = file.string();
        options.width = W;
        options.height = H;
        options.fps = fps;
        options.quiet = true;
        std::string error;
        // This recorder is still alive while the file is probed, so finish() by itself must leave
        // the file complete under its final name.
        auto recorder = host::Recorder::open(options, error);
        ASSERT_TRUE(recorder) << error;
        SyntheticShow show;
        show.play(*recorder, Refreshes, 20);
        recorder->finish();
        ASSERT_TRUE(recorder->succeeded());
        // As many frames as the show's duration holds, the last one started
        // before the show ended.
        const uint64_t expectedFrames = (uint64_t{Refreshes} * 1796 * fps + 125875 - 1) / 125875;
        EXPECT_EQ(recorder->framesWritten(), expectedFrames);

        auto p = probe(file);
        EXPECT_EQ(p["streams.stream.0.r_frame_rate"], std::to_string(fps) + "/1");
        EXPECT_EQ(p["streams.stream.0.nb_read_frames"], std::to_string(expectedFrames));
        const std::string frames = decode(file, "-map 0:v -f rawvideo -pix_fmt rgb24");
        const size_t frameBytes = size_t{W} * H * 3;
        ASSERT_EQ(frames.size(), frameBytes * expectedFrames);
        host::Scaler scaler(W, H);
        SyntheticShow again;
        std::vector<uint32_t> shownRefreshes;
        for (uint64_t k = 0; k < expectedFrames; ++k) {
            // Frame k starts at k / fps seconds, and the refresh on screen then is that time
            // multiplied by the refresh rate, rounded down. At 60 fps frame 5 falls at 5.84 and
            // shows refresh 5, frame 6 falls at 7.01 and shows refresh 7, so refresh 6 is left
            // out.
            const auto refresh = static_cast<uint32_t>(k * 125875 / (uint64_t{1796} * fps));
            again.drawRefresh(refresh);
            const std::vector<uint8_t> expected = scaler.scale(again.screen.data(), again.dac.data());
            ASSERT_EQ(0, std::memcmp(frames.data() + k * frameBytes, expected.data(), frameBytes)) << "frame " << k;
            // These numbers come from the formula; the byte comparison above is what ties them to
            // the frames in the file.
            shownRefreshes.push_back(refresh);
        }
        // Some refreshes are never shown, none twice.
        EXPECT_GT(shownRefreshes.back() - shownRefreshes.front() + 1 - shownRefreshes.size(), 0u);
        EXPECT_TRUE(std::adjacent_find(shownRefreshes.begin(), shownRefreshes.end()) == shownRefreshes.end());

        const std::string pcm = decode(file, "-map 0:a -f s16le");
        // A sample frame is 4 bytes, two channels of 16 bits. The expected length does not contain
        // fps, as the frame rate must not stretch or cut the sound.
        EXPECT_EQ(pcm.size() / 4, uint64_t{Refreshes} * 48000 * 1796 / 125875);
    }
}

TEST(Recorder, QualityGoesWithMp4AndSetsTheRateFactor)
{
    if (!haveFfmpeg()) SKIP_OUTSIDE_CI("ffmpeg/ffprobe not installed");
    x11_support::HeavyTestLock lock;
    TempDir dir;
    host::RecorderOptions options;
    options.width = 320;
    options.height = 240;
    options.quiet = true;
    std::string error;
    options.path = (dir.path / "lossless.mkv").string();
    // A quality has no meaning for the lossless container, so open() must refuse the pair and say
    // why instead of ignoring the option.
    options.quality = 30;
    EXPECT_FALSE(host::Recorder::open(options, error));
    EXPECT_NE(error.find("lossless"), std::string::npos) << error;

    // A higher factor, a smaller file of the same frames.
    std::map<int, uintmax_t> sizes;
    for (const int quality : {10, 40}) {
        options.path = (dir.path / ("q" + std::to_string(quality) + ".mp4")).string();
        options.quality = quality;
        auto recorder = host::Recorder::open(options, error);
        ASSERT_TRUE(recorder) << error;
        SyntheticShow().play(*recorder, 40, 0);
        recorder->finish();
        ASSERT_TRUE(recorder->succeeded());
        sizes[quality] = fs::file_size(options.path);
    }
    // Asks for less than half the size, a margin wide enough that the rate factor must have
    // reached the encoder. The sound and the container are in both files and only dilute the
    // difference.
    EXPECT_LT(sizes[40] * 2, sizes[10]);
}

TEST(Recorder, RefusesToReplaceAFileUnlessForced)
{
    if (!haveFfmpeg()) SKIP_OUTSIDE_CI("ffmpeg/ffprobe not installed");
    TempDir dir;
    const fs::path file = dir.path / "taken.mkv";
    std::ofstream(file) << "precious";

    host::RecorderOptions options;
    options.path = file.string();
    options.width = 320;
    options.height = 240;
    options.quiet = true;
    std::string error;
    EXPECT_FALSE(host::Recorder::open(options, error));
    EXPECT_NE(error.find("--force"), std::string::npos) << error;
    // The refused open must not leave a second file beside the one it would not replace.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"taken.mkv"});

    // A file that appears while the show runs is not replaced either.
    const fs::path late = dir.path / "late.mkv";
    {
        auto recorder = openRecorder(late, 320, 240);
        ASSERT_TRUE(recorder);
        SyntheticShow().play(*recorder, 5, 0);
        // The temporary stream closes at the end of this statement, so the other file is on disk
        // before finish() tries to put the recording in its place. The name was free at open(),
        // which means finish() has to check again.
        std::ofstream(late) << "arrived first";
        recorder->finish();
        EXPECT_FALSE(recorder->succeeded());
    }
    std::ifstream lateIn(late);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(lateIn), {}), "arrived first");

    {
        auto recorder = openRecorder(file, 320, 240, /*force=*/true);
        ASSERT_TRUE(recorder);
        SyntheticShow().play(*recorder, 5, 0);
        recorder->finish();
        EXPECT_TRUE(recorder->succeeded());
    }
    // Five frames show that the text has really been replaced by the new recording.
    EXPECT_EQ(probe(file)["streams.stream.0.nb_read_frames"], "5");
    auto names = dir.names();
    std::sort(names.begin(), names.end());
    // late.mkv is the foreign file. No leftover of the recording that failed to take its name may
    // stand beside it.
    EXPECT_EQ(names, (std::vector<std::string>{"late.mkv", "taken.mkv"}));
}

// However the recording stops short (the recorder dropped without finishing, a
// show with no frames, the sound kit's error exit, a terminating signal), it
// leaves nothing behind.
TEST(Recorder, AnUnfinishedRecordingLeavesNoFile)
{
    if (!haveFfmpeg()) SKIP_OUTSIDE_CI("ffmpeg/ffprobe not installed");
    TempDir dir;
    {
        auto recorder = openRecorder(dir.path / "dropped.mp4", 320, 240);
        ASSERT_TRUE(recorder);
        SyntheticShow().play(*recorder, 10, 0);
        EXPECT_EQ(dir.names().size(), 1u);  // the temporary file, while it runs
    }
    {
        auto recorder = openRecorder(dir.path / "empty.mkv", 320, 240);
        ASSERT_TRUE(recorder);
        // With no refresh handed over there is nothing to keep, and finish() must report failure
        // instead of leaving an empty file.
        recorder->finish();
        EXPECT_FALSE(recorder->succeeded());
    }
    EXPECT_TRUE(dir.names().empty());

    // In this style Google Test starts the test program anew for an EXPECT_EXIT and runs this test
    // again up to that statement, so the steps before it must bear repeating.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path exited = dir.path / "exited.mkv";
    // std::exit does not destroy local objects, so the recorder's destructor is not reached on
    // this path. The exit code must still be the 255 the show passed.
    EXPECT_EXIT(
        {
            auto recorder = openRecorder(exited, 320, 240);
            SyntheticShow().play(*recorder, 10, 0);
            std::exit(255);
        },
        testing::ExitedWithCode(255), "");
    const fs::path killed = dir.path / "killed.mp4";
    // KilledBySignal holds only if the process dies of the signal itself. A handler that cleaned
    // up and then left through exit() would fail here, since the parent would see an ordinary
    // exit.
    EXPECT_EXIT(
        {
            auto recorder = openRecorder(killed, 320, 240);
            SyntheticShow().play(*recorder, 10, 0);
            raise(SIGTERM);
        },
        testing::KilledBySignal(SIGTERM), "");
    EXPECT_TRUE(dir.names().empty());
}

// Each text goes through both parsers because their ranges differ: a rate is 1 to 240 or "native",
// which gives 0, and a quality is 0 to 51. So "0" is good only as a quality and "52" only as a
// rate. Signs, spaces, fractions, empty text and numbers too large for 64 bits are refused by
// both.
TEST(Recorder, RateAndQualityOptionsTakeWholeNumbersInRange)
{
    struct Case {
        const char* text;
        bool fpsOk;
        int fps;
        bool qualityOk;
        int quality;
    };
    for (const Case& c :
         {Case{"60", true, 60, false, 0}, Case{"50", true, 50, true, 50}, Case{"native", true, 0, false, 0},
          Case{"0", false, 0, true, 0}, Case{"51", true, 51, true, 51}, Case{"52", true, 52, false, 0},
          Case{"240", true, 240, false, 0}, Case{"241", false, 0, false, 0}, Case{"-1", false, 0, false, 0},
          Case{"+20", false, 0, false, 0}, Case{" 20", false, 0, false, 0}, Case{"20.5", false, 0, false, 0},
          Case{"", false, 0, false, 0}, Case{"99999999999999999999", false, 0, false, 0}}) {
        // -7 is no valid result of either parser, so a parser that returns true without setting
        // its output is caught.
        int fps = -7, quality = -7;
        EXPECT_EQ(host::parseRecordFps(c.text, fps), c.fpsOk) << c.text;
        if (c.fpsOk) {
            EXPECT_EQ(fps, c.fps) << c.text;
        }
        EXPECT_EQ(host::parseRecordQuality(c.text, quality), c.qualityOk) << c.text;
        if (c.qualityOk) {
            EXPECT_EQ(quality, c.quality) << c.text;
        }
    }
}

// The yuv420p pictures of the .mp4 and .webm files store colour at half the width and height,
// which needs even sides. Either case of the "x" is accepted, while a missing side, a sign,
// trailing text or a zero size is refused.
TEST(Recorder, RecordSizeTakesEvenSidesOnly)
{
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    };
    for (const Case& c : {Case{"1440x1080", true, 1440, 1080}, Case{"640X480", true, 640, 480},
                          Case{"1441x1080", false, 0, 0}, Case{"1440x1081", false, 0, 0}, Case{"1440", false, 0, 0},
                          Case{"x1080", false, 0, 0}, Case{"1440x1080p", false, 0, 0}, Case{"-640x480", false, 0, 0},
                          Case{"0x0", false, 0, 0}, Case{"99999x480", false, 0, 0}}) {
        int w = 0, h = 0;
        EXPECT_EQ(host::parseRecordSize(c.text, w, h), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
    }
}

}  // namespace

namespace {

// Scenes marked as the show hands them over become the file's chapters, in
// both containers; those marked before the first recorded refresh (a --from
// run up to it) leave only the one the file starts in.
TEST(Recorder, ChaptersMarkTheScenesInEveryContainer)
{
    if (!haveFfmpeg()) SKIP_OUTSIDE_CI("ffmpeg/ffprobe not installed");
    x11_support::HeavyTestLock lock;
    for (const char* name : {"show.mp4", "show.mkv", "show.webm"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const fs::path file = dir.path / name;
        {
            auto recorder = openRecorder(file, 320, 240);
            ASSERT_TRUE(recorder);
            SyntheticShow show;
            // Both marks come before any refresh and so fall on time 0. The later one must win,
            // and the earlier one must not become a chapter of no length.
            recorder->chapter("passed over");
            recorder->chapter("opening");
            show.play(*recorder, 70, 20);
            recorder->chapter("second");
            // play() counts its refreshes from 0 again, so the 105 expected below is the number of
            // refreshes handed over, 70 + 35, and not the number carried in the ScanOut.
            show.play(*recorder, 35, 0);
            recorder->finish();
            ASSERT_TRUE(recorder->succeeded());
        }
        const std::string chapters = run("ffprobe -v error -show_chapters -of csv=p=0 -show_entries "
                                         "chapter=start_time,end_time:chapter_tags=title '" +
                                         file.string() + "'");
        std::istringstream lines(chapters);
        std::vector<std::tuple<double, double, std::string>> got;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string start, end, title;
            std::getline(fields, start, ',');
            std::getline(fields, end, ',');
            // The title is read to the end of the line with no separator, so a comma in it would
            // not cut it short.
            std::getline(fields, title);
            got.emplace_back(std::stod(start), std::stod(end), title);
        }
        ASSERT_EQ(got.size(), 2u) << chapters;
        // MP4 keeps chapter times in milliseconds.
        EXPECT_NEAR(std::get<0>(got[0]), 0.0, 1e-3);
        EXPECT_EQ(std::get<2>(got[0]), "opening");
        // Each chapter runs up to the next one's start, not a refresh short.
        EXPECT_NEAR(std::get<1>(got[0]), std::get<0>(got[1]), 1e-3);
        EXPECT_NEAR(std::get<0>(got[1]), 70 * RefreshSeconds, 1e-3);
        EXPECT_NEAR(std::get<1>(got[1]), 105 * RefreshSeconds, 1e-3);
        EXPECT_EQ(std::get<2>(got[1]), "second");
    }
}

// The bar counts towards the nearer end: the music key where the show (or
// the module) ends, or the refresh of a --to given as a time.
TEST(Recorder, ProgressCountsTowardsTheNearerEnd)
{
    struct Case {
        uint32_t endKey, endRefresh;
        int32_t position, row;
        uint32_t refresh;
        double done;
    };
    const Case cases[] = {
        {41 * 64, 0, 20, 32, 9000, (20.5 * 64 - 64) / (40.0 * 64)},  // music from 1:00 towards 41:00
        {41 * 64, 6440, 5, 0, 5200, 5000.0 / 6240},                  // a --to time comes first
        {41 * 64, 6440, 40, 0, 5200, 39.0 / 40},                     // the end key is nearer
        {0, 6440, -1, -1, 1760, 1560.0 / 6240},                      // a time alone, before the music
        {0, 0, 10, 0, 5000, -1.0},                                   // no end known
        {41 * 64, 6440, 45, 0, 9999, 1.0},                           // past both
    };
    for (const Case& c : cases) {
        host::RecorderOptions options;
        options.endKey = c.endKey;
        options.endRefresh = c.endRefresh;
        EXPECT_NEAR(host::recordingDone(options, 64, c.position, c.row, 200, c.refresh), c.done, 1e-9)
            << c.endKey << " " << c.endRefresh << " " << c.refresh;
    }
}

}  // namespace
