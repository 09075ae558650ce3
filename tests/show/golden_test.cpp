// The golden run: the whole default show in lockstep, refresh by refresh,
// against the frame log checked in with the source; its sound, 1,000
// refreshes at a time, against the checked-in hashes; and the default
// module's sync commands, which are silent, against the checked-in table.
// DADADO_WRITE_GOLDEN=1 writes the sound and sync files first
// (scripts/regen-golden.sh).
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data/hash.h"
#include "host/headless/null_host.h"
#include "platform/pc.h"
#include "platform/soundkit/xm_sync.h"
#include "show/run_program.h"

namespace {

const std::string GoldenDir = std::string(DADADO_SOURCE_DIR) + "/tests/data/golden/";
constexpr uint64_t RefreshesPerBlock = 1000;

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

uint32_t le32(const std::string& b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint16_t le16(const std::string& b, size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// The sound of a --wav file as one line per 1,000 refreshes: the block's
// first refresh, its sample frames and the FNV-1a hash of its bytes. Refresh
// N starts at sample frame N x rate / refresh rate, counted from refresh 0;
// blocks go on to the file's last sample. Empty when the file is not the
// show's 16-bit stereo WAV.
std::vector<std::string> soundBlocks(const std::string& wav)
{
    if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 4, "WAVE") != 0) return {};
    uint32_t rate = 0;
    std::string_view data;
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = le32(wav, at + 4);
        const size_t body = at + 8;
        const size_t inFile = std::min<size_t>(size, wav.size() - body);
        if (wav.compare(at, 4, "fmt ") == 0 && inFile >= 16) {
            if (le16(wav, body) != 1 || le16(wav, body + 2) != 2 || le16(wav, body + 14) != 16) return {};
            rate = le32(wav, body + 4);
        } else if (wav.compare(at, 4, "data") == 0) {
            data = std::string_view(wav).substr(body, inFile);
        }
        at = body + size + (size & 1);
    }
    if (rate == 0) return {};
    const uint64_t frames = data.size() / 4;
    const auto frameOf = [rate](uint64_t refresh) {
        return refresh * rate * platform::RefreshRateDenominator / platform::RefreshRateNumerator;
    };
    std::vector<std::string> out;
    for (uint64_t first = 0; frameOf(first) < frames; first += RefreshesPerBlock) {
        const uint64_t begin = frameOf(first);
        const uint64_t end = std::min(frameOf(first + RefreshesPerBlock), frames);
        const uint64_t hash = data::fnv1a64(reinterpret_cast<const uint8_t*>(data.data()) + begin * 4,
                                            (end - begin) * 4);
        char line[64];
        std::snprintf(line, sizeof line, "%" PRIu64 " %" PRIu64 " %016" PRIx64, first, end - begin, hash);
        out.emplace_back(line);
    }
    return out;
}

// Every sync command of a module as "position row", in playing order.
std::vector<std::string> syncCommands(const std::string& module)
{
    platform::XmSyncTable table;
    const auto* bytes = reinterpret_cast<const uint8_t*>(module.data());
    if (table.read(std::span<const uint8_t>(bytes, module.size())) != platform::XmReadResult::Ok) return {};
    std::vector<std::string> out;
    for (unsigned position = 0; position < table.songLength(); ++position)
        for (unsigned row = 0; row < 256; ++row)
            for (size_t i = 0; i < table.commandsAt(position, row).size(); ++i)
                out.push_back(std::to_string(position) + " " + std::to_string(row));
    return out;
}

bool writingGolden() { return std::getenv("DADADO_WRITE_GOLDEN") != nullptr; }

void writeLines(const std::string& path, const std::vector<std::string>& lines)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << '\n';
    ASSERT_TRUE(out.flush()) << "cannot write " << path;
}

}  // namespace

TEST(GoldenRun, DefaultShowMatchesTheCheckedInFrameLog)
{
    const std::string goldenPath = std::string(DADADO_SOURCE_DIR) + "/tests/data/golden/default-show.frames";
    const std::vector<std::string> golden = lines(testing_support::readAll(goldenPath));
    ASSERT_GT(golden.size(), 20000u) << "missing " << goldenPath << " (scripts/regen-golden.sh makes it)";

    testing_support::TempDir dir;
    const auto log = dir.path() / "frames";
    const auto run = testing_support::runProgram(DADADO_DATA_DIR, "--headless --frame-log '" + log.string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> actual = lines(testing_support::readAll(log));

    for (size_t i = 0; i < std::min(golden.size(), actual.size()); ++i)
        ASSERT_EQ(actual[i], golden[i]) << "first difference at refresh " << i
                                        << " (scripts/regen-golden.sh, if the change is meant)";
    EXPECT_EQ(actual.size(), golden.size());
}

// Standard output and error closed (>&- 2>&-): what the program says (here
// about a capture past the end) goes nowhere, and never into the frame log,
// which is the golden one line for line. (The writer holds the log's folder
// open first, so with only standard error closed the folder would take its
// place.)
TEST(GoldenRun, ClosedStandardErrorLeavesTheFrameLogAsTheGoldenOne)
{
    const std::string goldenPath = std::string(DADADO_SOURCE_DIR) + "/tests/data/golden/default-show.frames";
    const std::string golden = testing_support::readAll(goldenPath);
    ASSERT_GT(golden.size(), 100000u) << "missing " << goldenPath;

    testing_support::TempDir dir;
    const auto log = dir.path() / "frames";
    const std::string command = "cd '" + std::string(DADADO_DATA_DIR) + "' && '" + DADADO_BIN +
                                "' --headless --capture 999999 --capture-dir '" + (dir.path() / "shots").string() +
                                "' --frame-log '" + log.string() + "' </dev/null >&- 2>&-";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    EXPECT_TRUE(testing_support::readAll(log) == golden) << "the frame log differs from " << goldenPath;
}

TEST(GoldenRun, DefaultShowSoundMatchesTheCheckedInHashes)
{
    testing_support::TempDir dir;
    const auto wav = dir.path() / "show.wav";
    const auto run = testing_support::runProgram(DADADO_DATA_DIR, "--headless --wav '" + wav.string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> actual = soundBlocks(testing_support::readAll(wav));
    ASSERT_GT(actual.size(), 20u) << "not the show's WAV: " << wav;

    const std::string goldenPath = GoldenDir + "default-show.sound";
    if (writingGolden()) writeLines(goldenPath, actual);
    const std::vector<std::string> golden = lines(testing_support::readAll(goldenPath));
    ASSERT_GT(golden.size(), 20u) << "missing " << goldenPath << " (scripts/regen-golden.sh makes it)";
    for (size_t i = 0; i < std::min(golden.size(), actual.size()); ++i)
        ASSERT_EQ(actual[i], golden[i]) << "the sound of refreshes " << i * RefreshesPerBlock << " to "
                                        << (i + 1) * RefreshesPerBlock - 1 << " differs (block " << i
                                        << ": first refresh, sample frames, hash; scripts/regen-golden.sh, if the "
                                           "change is meant)";
    EXPECT_EQ(actual.size(), golden.size()) << "blocks of 1,000 refreshes";
}

TEST(GoldenRun, DefaultModuleSyncCommandsMatchTheCheckedInTable)
{
    const std::vector<std::string> actual = syncCommands(
        testing_support::readAll(std::string(DADADO_DATA_DIR) + "/module.xm"));
    ASSERT_FALSE(actual.empty()) << "no sync commands in " << DADADO_DATA_DIR << "/module.xm";

    const std::string goldenPath = GoldenDir + "default-module.sync";
    if (writingGolden()) writeLines(goldenPath, actual);
    const std::vector<std::string> golden = lines(testing_support::readAll(goldenPath));
    ASSERT_FALSE(golden.empty()) << "missing " << goldenPath << " (scripts/regen-golden.sh makes it)";
    for (size_t i = 0; i < std::min(golden.size(), actual.size()); ++i)
        ASSERT_EQ(actual[i], golden[i]) << "sync command " << i
                                        << " differs (position row; scripts/regen-golden.sh, if the change is meant)";
    EXPECT_EQ(actual.size(), golden.size()) << "sync commands";
}

TEST(GoldenRun, FallbackTimerKeepsTheShowsLengthAndRepeatsAScanOutNowAndThen)
{
    const std::string goldenPath = std::string(DADADO_SOURCE_DIR) + "/tests/data/golden/default-show.frames";
    const std::vector<std::string> golden = lines(testing_support::readAll(goldenPath));
    ASSERT_GT(golden.size(), 20000u);

    // The refresh warning, passed with a key that is not Esc.
    testing_support::TempDir dir;
    const auto log = dir.path() / "frames";
    const auto run = testing_support::runProgram(DADADO_DATA_DIR,
                                                 "--headless --no-refresh-sync --frame-log '" + log.string() + "'",
                                                 "x");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Warning! Unable to synchronize to display refresh!"), std::string::npos);
    const std::vector<std::string> actual = lines(testing_support::readAll(log));

    // The music keeps its own time, so the show lasts as many scan-outs.
    EXPECT_NEAR(static_cast<double>(actual.size()), static_cast<double>(golden.size()), 2.0);
    // The 70 Hz timer falls a whole refresh behind the 70.086 Hz retrace only
    // after some 812 refreshes: until then every scan-out is the locked show's.
    ASSERT_GT(actual.size(), 1200u);
    for (size_t i = 0; i < 1100; ++i) ASSERT_EQ(actual[i], golden[i]) << "refresh " << i;
    // Then a refresh without a timer interrupt shows the frame before it
    // again: the first scan-out that differs is a repeat.
    auto hash = [](const std::string& line) { return line.substr(line.rfind(' ')); };
    size_t first = 0;
    while (first < std::min(actual.size(), golden.size()) && actual[first] == golden[first]) ++first;
    ASSERT_LT(first, 2000u);
    EXPECT_EQ(hash(actual[first]), hash(actual[first - 1]));
    auto repeats = [&](const std::vector<std::string>& log) {
        size_t n = 0;
        for (size_t i = 1; i < log.size(); ++i)
            if (hash(log[i]) == hash(log[i - 1])) ++n;
        return n;
    };
    EXPECT_GE(repeats(actual), repeats(golden) + 10);
}
