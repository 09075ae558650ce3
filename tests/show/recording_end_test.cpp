// A recording ends as the window does: after the show and its fading tail,
// the closing text screen, drawn as the window draws it (4:3, the cursor
// blinking), held for five seconds in silence as a chapter of its own;
// --record-closing-text sets how long, 0 for not at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/startup.h"
#include "host/record/recorder.h"
#include "host/scaler.h"
#include "host/window/text_render.h"
#include "platform/textmode.h"
#include "show/run_program.h"
#include "support/ci.h"
// Last, for Xlib's macros.
#include "host/window/x11_support.h"

namespace {

using testing_support::runProgram;
using testing_support::TempDir;
using x11_support::run;

// Records a short stretch of the show with the real program, then takes the file apart with
// ffprobe and ffmpeg to check its chapters, frames and sound. The start of the second chapter
// anchors the frame, pixel and silence checks, so a wrong chapter time shows up in several of
// them. The expected pixels are drawn in the test process, so Width and Height must match the
// 320x240 given to --record-size. A second test feeds the parser of the closing text's length
// directly.
constexpr int Width = 320;
constexpr int Height = 240;
// One refresh lasts about 14.268 ms, which is 70.086 refreshes a second; chapter times become
// frame numbers through it.
constexpr double RefreshSeconds = 1796.0 / 125875.0;

struct Chapter {
    double start, end;
    std::string title;
};

// Each line ffprobe prints is start,end,title, as p=0 leaves out the section name. The title is
// read to the end of the line, not to a comma. A time that is not a number makes std::stod throw,
// which fails the test.
std::vector<Chapter> chaptersOf(const std::string& file)
{
    std::istringstream lines(run("ffprobe -v error -show_chapters -of csv=p=0 -show_entries "
                                 "chapter=start_time,end_time:chapter_tags=title '" +
                                 file + "'"));
    std::vector<Chapter> chapters;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string start, end, title;
        std::getline(fields, start, ',');
        std::getline(fields, end, ',');
        std::getline(fields, title);
        chapters.push_back({std::stod(start), std::stod(end), title});
    }
    return chapters;
}

// With -count_frames ffprobe decodes the video and counts what comes out, so the number does not
// rest on the file's headers.
unsigned long frameCount(const std::string& file)
{
    return std::stoul(run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                          "-of csv=p=0 '" +
                          file + "'"));
}

// The closing text screen as the window shows it, with and without the cursor.
std::vector<std::string> closingScreens()
{
    // The text screen is shared by the whole process, so it is emptied before the closing text
    // goes on it.
    platform::textClear();
    platform::textWrite(core::ClosingText);
    const platform::TextScreen text = platform::textScreen();
    std::vector<std::string> screens;
    // The order fixes the indices the test uses: 0 without the cursor, 1 with it.
    for (const bool cursor : {false, true}) {
        std::vector<uint8_t> pixels(size_t{host::TextScreenWidth} * host::TextScreenHeight);
        host::renderTextScreen(text, cursor, pixels.data());
        host::Scaler scaler(Width, Height, host::TextScreenWidth, host::TextScreenHeight);
        const std::vector<uint8_t> rgb = scaler.scale(pixels.data(), host::textModeDac());
        screens.emplace_back(rgb.begin(), rgb.end());
    }
    return screens;
}

TEST(RecordingEnd, TheClosingTextIsHeldFiveSecondsAfterTheShow)
{
    if (!std::filesystem::exists(std::string(DADADO_DATA_DIR) + "/dadado")) SKIP_OUTSIDE_CI("default data not built");
    if (!x11_support::have("ffprobe") || !x11_support::have("ffmpeg")) SKIP_OUTSIDE_CI("ffmpeg not installed");
    x11_support::HeavyTestLock lock;
    TempDir dir;
    const std::string data = std::string("--data '") + DADADO_DATA_DIR + "' --quiet --record-size 320x240 ";
    const auto recorded = runProgram(dir.path(), data + "--from 0:0 --to 0:16 --record out.mkv");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const std::string file = (dir.path() / "out.mkv").string();

    const std::vector<Chapter> chapters = chaptersOf(file);
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[0].title, "river");
    EXPECT_EQ(chapters[1].title, "closing text");
    EXPECT_NEAR(chapters[1].end - chapters[1].start, 5.0, RefreshSeconds);
    const unsigned long frames = frameCount(file);
    // Rounded to the nearest refresh, this is both the number of frames the show takes and the
    // zero-based index of the first text frame.
    const auto first = static_cast<unsigned long>(chapters[1].start / RefreshSeconds + 0.5);
    // 5 / 0.014268 is 350.4 refreshes, so a 351st frame is needed.
    EXPECT_EQ(frames - first, 351u) << "5 s at 70.086 Hz, the last refresh taking the rest";

    // Every frame from the chapter on is the text screen, the cursor blinking;
    // the one before it is still the show's.
    const std::string video = run("ffmpeg -v error -i '" + file + "' -vf 'select=gte(n\\," + std::to_string(first - 1) +
                                  ")' -vsync 0 -f rawvideo -pix_fmt rgb24 -");
    const size_t frameBytes = size_t{Width} * Height * 3;
    // The filter also kept frame first - 1, hence the one extra.
    ASSERT_EQ(video.size(), (frames - first + 1) * frameBytes);
    const std::vector<std::string> screens = closingScreens();
    EXPECT_NE(video.compare(0, frameBytes, screens[0]), 0);
    EXPECT_NE(video.compare(0, frameBytes, screens[1]), 0);
    size_t shown[2] = {0, 0};
    for (size_t at = frameBytes; at < video.size(); at += frameBytes) {
        const bool plain = video.compare(at, frameBytes, screens[0]) == 0;
        const bool cursor = video.compare(at, frameBytes, screens[1]) == 0;
        EXPECT_TRUE(plain || cursor) << "frame " << first + at / frameBytes - 1;
        // A frame that matches neither screen counts as plain here, but the check above has
        // already reported it.
        ++shown[cursor ? 1 : 0];
    }
    // 16 refreshes on, 16 off, from the cursor shown.
    EXPECT_EQ(shown[1], 176u);
    // 351 frames are ten blinks of 32 and 31 more: 160 + 16 with the cursor, 160 + 15 without.
    EXPECT_EQ(shown[0], 175u);

    // And silence all along it, the sound ending with the picture.
    const std::string pcm = run("ffmpeg -v error -i '" + file + "' -map 0:a -f s16le -ac 2 -");
    // A byte offset: 4 bytes hold one 16-bit sample for each of two channels. The cast drops the
    // fraction before multiplying, which keeps the offset on a sample boundary.
    const size_t sampleAtText = static_cast<size_t>(chapters[1].start * 48000) * 4;
    ASSERT_GT(pcm.size(), sampleAtText);
    EXPECT_NEAR(double(pcm.size()) / 4, frames * RefreshSeconds * 48000, 4.0);
    // The 8 bytes skipped are two stereo samples, leeway for rounding in the chapter's start.
    EXPECT_EQ(pcm.find_first_not_of('\0', sampleAtText + 8), std::string::npos) << "sound in the closing text";

    // 0: the file ends on the show's last picture, as before.
    const auto none = runProgram(dir.path(), data + "--from 0:0 --to 0:16 --record none.mkv --record-closing-text 0");
    ASSERT_EQ(none.status, 0) << none.err;
    const std::string noneFile = (dir.path() / "none.mkv").string();
    ASSERT_EQ(chaptersOf(noneFile).size(), 1u);
    EXPECT_EQ(frameCount(noneFile), first);

    const auto bad = runProgram(dir.path(), data + "--record bad.mkv --record-closing-text 601");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("bad closing text time '601'"), std::string::npos) << bad.err;
}

TEST(RecordingEnd, ClosingTextSecondsTakeUpToThreeDecimals)
{
    struct Case {
        const char* text;
        bool ok;
        uint32_t milliseconds;
    };
    // The largest value is 600 s exactly. A point needs digits on both sides, and 0005 is refused
    // although its value would be in range.
    const Case cases[] = {{"5", true, 5000},     {"0", true, 0},        {"2.5", true, 2500}, {"0.125", true, 125},
                          {"600", true, 600000}, {"600.001", false, 0}, {"601", false, 0},   {"1.2345", false, 0},
                          {"1.", false, 0},      {".5", false, 0},      {"-1", false, 0},    {"5s", false, 0},
                          {"", false, 0},        {"0005", false, 0}};
    for (const Case& c : cases) {
        // 77 is no case's result, so an accepted text that leaves ms unwritten fails, even for 0.
        uint32_t ms = 77;
        EXPECT_EQ(host::parseClosingTextSeconds(c.text, ms), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ms, c.milliseconds) << c.text;
        }
    }
}

}  // namespace
