// Modules that do not fit the show: one shorter than its timeline, one that
// jumps back and plays on for ever. Without a window every run still ends on
// its own, says why, and a file's sound fades out instead of stopping.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/xm_fixture.h"
#include "show/run_program.h"
#include "support/ci.h"
// Last, for Xlib's macros.
#include "host/window/x11_support.h"

namespace {

using testing_support::runProgram;
using testing_support::TempDir;

// `positions` patterns of 32 rows at one tick a row (about 0.3 s each), a note
// held all through. With `jumpBackTo` >= 0 the last row jumps back there;
// otherwise the song runs off its end and starts again at the restart position.
std::vector<uint8_t> module(int positions, int jumpBackTo)
{
    xm_fixture::Module m;
    m.channels = 2;
    m.speed = 1;
    m.bpm = 255;
    for (int p = 0; p < positions; ++p) {
        m.orders.push_back(static_cast<uint8_t>(p));
        xm_fixture::Pattern pattern{32, {}};
        if (p == 0) pattern.events.push_back({0, 0, 49, 1, 0, 0, 0});
        if (p == positions - 1 && jumpBackTo >= 0)
            pattern.events.push_back({31, 1, 0, 0, 0, xm_fixture::fx('B'), static_cast<uint8_t>(jumpBackTo)});
        m.patterns.push_back(pattern);
    }
    return xm_fixture::write(m);
}

struct ModuleCase {
    const char* name;
    int positions;
    int jumpBackTo;
    const char* endedAfter;  // the position the report names
};
const ModuleCase Cases[] = {
    {"short", 9, -1, "8:31"},
    {"looping", 20, 5, "19:31"},
};

void prepare(const TempDir& dir, const ModuleCase& c)
{
    std::filesystem::copy_file(std::string(DADADO_DATA_DIR) + "/dadado", dir.path() / "dadado");
    const std::vector<uint8_t> bytes = module(c.positions, c.jumpBackTo);
    std::ofstream(dir.path() / "module.xm", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool haveDefaultArchive() { return std::filesystem::exists(std::string(DADADO_DATA_DIR) + "/dadado"); }

size_t countLines(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return static_cast<size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// Samples of the data chunk of a plain 44-byte-header WAV.
std::vector<int16_t> wavSamples(const std::filesystem::path& file)
{
    const std::string bytes = testing_support::readAll(file);
    std::vector<int16_t> samples(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
    if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

int peak(const std::vector<int16_t>& s, size_t from, size_t to)
{
    int p = 0;
    for (size_t i = from; i < to; ++i) p = std::max(p, std::abs(int{s[i]}));
    return p;
}

uint64_t framesFor(uint64_t refreshes) { return refreshes * 48000 * 1796 / 125875; }

TEST(ModuleEnd, HeadlessAndWavRunsEndWhereTheModuleEnds)
{
    if (!haveDefaultArchive()) SKIP_OUTSIDE_CI("default data not built");
    for (const ModuleCase& c : Cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        prepare(dir, c);
        const auto plain = runProgram(dir.path(), "--headless --frame-log plain.log");
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_NE(plain.err.find(std::string("the module ended after position ") + c.endedAfter), std::string::npos)
            << plain.err;
        EXPECT_NE(plain.out.find("Q: What was that?"), std::string::npos) << "the closing text";

        const auto wav = runProgram(dir.path(), "--headless --wav out.wav --frame-log wav.log");
        ASSERT_EQ(wav.status, 0) << wav.err;
        EXPECT_NE(wav.err.find("the module ended"), std::string::npos) << wav.err;
        // The same show, then the tail: three seconds of refreshes holding the
        // last picture while the sound fades to nothing.
        const size_t shown = countLines(dir.path() / "plain.log");
        const size_t withTail = countLines(dir.path() / "wav.log");
        EXPECT_EQ(withTail, shown + 210);
        const std::vector<int16_t> samples = wavSamples(dir.path() / "out.wav");
        ASSERT_EQ(samples.size(), 2 * framesFor(withTail));
        const size_t tailStart = 2 * framesFor(shown);
        const size_t tenth = (samples.size() - tailStart) / 10;
        const int loud = peak(samples, tailStart, tailStart + tenth);
        EXPECT_GT(loud, 1000) << "the note still sounds as the tail begins";
        EXPECT_LT(peak(samples, samples.size() - tenth, samples.size()), loud / 50);
        EXPECT_EQ(peak(samples, samples.size() - 64, samples.size()), 0);
    }
}

TEST(ModuleEnd, RecordingEndsWithPictureAndSoundTogether)
{
    if (!haveDefaultArchive()) SKIP_OUTSIDE_CI("default data not built");
    if (!x11_support::have("ffprobe")) SKIP_OUTSIDE_CI("ffmpeg not installed");
    x11_support::HeavyTestLock lock;
    const ModuleCase& c = Cases[1];
    TempDir dir;
    prepare(dir, c);
    const auto wav = runProgram(dir.path(), "--headless --wav out.wav --frame-log wav.log");
    ASSERT_EQ(wav.status, 0) << wav.err;
    // The closing text after it is another test's.
    const auto recorded = runProgram(dir.path(), "--record out.mkv --record-size 320x240 --record-closing-text 0");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_NE(recorded.err.find("the module ended"), std::string::npos) << recorded.err;
    // The last progress line names the place the module ended, not where it
    // went back to.
    const size_t last = recorded.err.rfind("recording out.mkv: 100%");
    ASSERT_NE(last, std::string::npos) << recorded.err;
    EXPECT_NE(recorded.err.find("music position 19 row 31", last), std::string::npos) << recorded.err.substr(last);
    const std::string file = (dir.path() / "out.mkv").string();
    const std::string frames = x11_support::run(
        std::string("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=nb_read_frames -of csv=p=0 '") +
        file + "'");
    EXPECT_EQ(std::stoul(frames), countLines(dir.path() / "wav.log"));
    const std::string pcm = x11_support::run(std::string("ffmpeg -v error -i '") + file + "' -map 0:a -f s16le -");
    const std::vector<int16_t> all = wavSamples(dir.path() / "out.wav");
    EXPECT_NEAR(double(pcm.size() / 4), double(all.size() / 2), 2.0);
}

// --to, by music position and by show time, and --from by show time.
TEST(ModuleEnd, ToAndFromTakePositionsAndTimes)
{
    if (!std::filesystem::exists(std::string(DADADO_DATA_DIR) + "/module.xm")) SKIP_OUTSIDE_CI("no default data");
    TempDir dir;
    const std::string data = std::string("--data '") + DADADO_DATA_DIR + "' --headless";
    struct Case {
        const char* args;
        uint32_t first, last;  // refreshes logged; 0 = not checked
        const char* lastPosition;
    };
    // 10 s is refresh 700.86, so 701 is the first at or after it.
    for (const Case& c : {Case{"--to 10s", 0, 701, nullptr}, Case{"--from 0:10s --to 0:10.1s", 701, 708, nullptr},
                          Case{"--to 3", 0, 0, " 3 0 "}, Case{"--from 1:00s --to 20:16", 4206, 0, " 20 16 "}}) {
        SCOPED_TRACE(c.args);
        const auto run = runProgram(dir.path(), data + " --force --frame-log log " + c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("Q: What was that?"), std::string::npos);
        std::ifstream in(dir.path() / "log");
        std::string line, firstLine, lastLine;
        while (std::getline(in, line)) {
            if (firstLine.empty()) firstLine = line;
            lastLine = line;
        }
        if (c.first) {
            EXPECT_EQ(std::stoul(firstLine), c.first);
        }
        if (c.last) {
            EXPECT_EQ(std::stoul(lastLine), c.last);
        }
        if (c.lastPosition) {
            EXPECT_NE(lastLine.find(c.lastPosition), std::string::npos) << lastLine;
        }
    }
}

}  // namespace
