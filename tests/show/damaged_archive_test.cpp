// The whole show, headless, on the default archive with one member taken out
// or damaged at a time, and twice on the whole archive: every run ends
// normally, and two runs of the same files give the same frames and audio.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "core/startup.h"
#include "data/archive.h"
#include "data/picture.h"
#include "platform/console.h"
#include "show/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readAll;

const fs::path DataDir = DADADO_DATA_DIR;

std::vector<uint8_t> readBytes(const fs::path& path)
{
    const std::string text = readAll(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct ShowRun {
    fs::path dir;
    bool audio = false;
    int status = -1;
    std::string out, err;
};

// One headless show in DIR (which holds `dadado` and `module.xm`), with its
// frame log (and its audio, if asked) written there.
void runShow(ShowRun& run)
{
    const std::string command = "cd '" + run.dir.string() + "' && '" + DADADO_BIN +
                                "' --headless --frame-log frames.log" + (run.audio ? " --wav audio.wav" : "") +
                                " </dev/null >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readAll(run.dir / "out.txt");
    run.err = readAll(run.dir / "err.txt");
}

// Runs every show, as many at once as there are cores.
void runAll(std::vector<ShowRun>& runs)
{
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    const unsigned count = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i)
        workers.emplace_back([&] {
            for (size_t job = next++; job < runs.size(); job = next++) runShow(runs[job]);
        });
    for (std::thread& worker : workers) worker.join();
}

size_t lineCount(const fs::path& path)
{
    const std::string text = readAll(path);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class WholeShow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(DataDir / "dadado") && fs::exists(DataDir / "module.xm"))
            << "the forged archive and module are missing from " << DataDir;
        std::string closing;
        platform::appendCp437AsUtf8(closing, core::ClosingText);
        closingText_ = closing;
    }
    void TearDown() override
    {
        std::error_code ec;
        for (const fs::path& dir : dirs_) fs::remove_all(dir, ec);
    }
    fs::path freshDir(const std::string& name)
    {
        const fs::path dir = fs::temp_directory_path() / ("dadado-show-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(DataDir / "module.xm", dir / "module.xm");
        dirs_.push_back(dir);
        return dir;
    }
    // A run ended normally: status 0, nothing on the error stream (no
    // sanitizer report either), the closing text last on the console.
    void expectNormalEnd(const ShowRun& run, const std::string& what)
    {
        EXPECT_EQ(run.status, 0) << what << "\n" << run.err;
        EXPECT_EQ(run.err, "") << what;
        ASSERT_GE(run.out.size(), closingText_.size()) << what;
        EXPECT_EQ(run.out.substr(run.out.size() - closingText_.size()), closingText_) << what;
    }

    std::string closingText_;
    std::vector<fs::path> dirs_;
};

}  // namespace

TEST_F(WholeShow, EachMemberTakenOutOrDamagedTheShowStillEndsNormally)
{
    std::vector<data::ArchiveMember> members;
    std::string error;
    ASSERT_TRUE(data::parseArchive(readBytes(DataDir / "dadado"), members, error)) << error;
    ASSERT_GT(members.size(), 10u);

    // A damaged picture is an 8x5 picture where the effect expects its own
    // size; a damaged palette, cube or scene has lost its second half.
    std::vector<uint8_t> palette(768), pixels(40);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> tiny = data::encodeScx(8, 5, palette.data(), pixels.data());

    // Run 0 has the whole archive; then each member taken out, then each damaged.
    std::vector<ShowRun> runs(1 + 2 * members.size());
    std::vector<std::string> what(runs.size(), "the whole archive");
    runs[0].dir = freshDir("whole");
    fs::copy_file(DataDir / "dadado", runs[0].dir / "dadado");
    for (size_t i = 0; i < members.size(); ++i) {
        std::vector<data::ArchiveMember> rest = members;
        rest.erase(rest.begin() + static_cast<long>(i));
        std::vector<data::ArchiveMember> damaged = members;
        if (damaged[i].name.ends_with(".scx")) damaged[i].bytes = tiny;
        else damaged[i].bytes.resize(damaged[i].bytes.size() / 2);

        const size_t out = 1 + i, bad = 1 + members.size() + i;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(data::buildArchive(rest, bytes, error)) << error;
        runs[out].dir = freshDir("without-" + std::to_string(i));
        writeBytes(runs[out].dir / "dadado", bytes);
        what[out] = "without " + members[i].name;
        ASSERT_TRUE(data::buildArchive(damaged, bytes, error)) << error;
        runs[bad].dir = freshDir("damaged-" + std::to_string(i));
        writeBytes(runs[bad].dir / "dadado", bytes);
        what[bad] = "with " + members[i].name + " damaged";
    }
    runAll(runs);

    const size_t refreshes = lineCount(runs[0].dir / "frames.log");
    EXPECT_GT(refreshes, 20000u);
    for (size_t i = 0; i < runs.size(); ++i) {
        expectNormalEnd(runs[i], what[i]);
        // The music sets the length of the show, whatever pictures are missing.
        EXPECT_EQ(lineCount(runs[i].dir / "frames.log"), refreshes) << what[i];
    }
}

TEST_F(WholeShow, TwoRunsGiveTheSameFramesAndTheSameAudio)
{
    std::vector<ShowRun> runs(2);
    for (size_t i = 0; i < runs.size(); ++i) {
        runs[i].dir = freshDir("again-" + std::to_string(i));
        runs[i].audio = true;
        fs::copy_file(DataDir / "dadado", runs[i].dir / "dadado");
    }
    runAll(runs);
    for (const ShowRun& run : runs) expectNormalEnd(run, run.dir.string());

    const std::string frames = readAll(runs[0].dir / "frames.log");
    const std::string audio = readAll(runs[0].dir / "audio.wav");
    EXPECT_GT(frames.size(), 100000u);
    // Some 320 seconds of 48 kHz stereo 16-bit audio, not a header alone.
    EXPECT_GT(audio.size(), 48000u * 4u * 60u);
    EXPECT_TRUE(frames == readAll(runs[1].dir / "frames.log")) << "frame logs differ";
    EXPECT_TRUE(audio == readAll(runs[1].dir / "audio.wav")) << "audio differs";
}

TEST_F(WholeShow, DirectoryRunningPastTheEndPlaysTheSameShow)
{
    // The default archive with the empty records at the end of its directory
    // dropped: the trailer's distance still points at the directory's start,
    // and the last records of the 1120 bytes would lie past the file's end.
    std::vector<uint8_t> bytes = readBytes(DataDir / "dadado");
    const size_t directory = bytes.size() - 1124;
    int used = 0;
    while (used < 40 && bytes[directory + static_cast<size_t>(used) * 28] != 0) ++used;
    ASSERT_EQ(used, 35);
    for (int i = used; i < 40; ++i)
        ASSERT_TRUE(std::all_of(bytes.begin() + static_cast<long>(directory + i * 28),
                                bytes.begin() + static_cast<long>(directory + i * 28 + 28),
                                [](uint8_t b) { return b == 0; }));
    bytes.resize(directory + static_cast<size_t>(used) * 28);
    const int32_t distance = -(used * 28 + 4);
    ASSERT_EQ(distance, -984);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(distance) >> (8 * i)));

    std::vector<ShowRun> runs(2);
    runs[0].dir = freshDir("directory-whole");
    fs::copy_file(DataDir / "dadado", runs[0].dir / "dadado");
    runs[1].dir = freshDir("directory-past-end");
    writeBytes(runs[1].dir / "dadado", bytes);
    runAll(runs);
    for (const ShowRun& run : runs) expectNormalEnd(run, run.dir.string());
    const std::string frames = readAll(runs[0].dir / "frames.log");
    EXPECT_GT(frames.size(), 100000u);
    EXPECT_TRUE(frames == readAll(runs[1].dir / "frames.log")) << "frame logs differ";
}
