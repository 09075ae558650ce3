// The golden run: the whole default show in lockstep, refresh by refresh,
// against the frame log checked in with the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "show/run_program.h"

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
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

TEST(GoldenRun, FallbackTimerKeepsTheShowsLengthAndRepeatsAScanOutNowAndThen)
{
    const std::string goldenPath = std::string(DADADO_SOURCE_DIR) + "/tests/data/golden/default-show.frames";
    const std::vector<std::string> golden = lines(testing_support::readAll(goldenPath));
    ASSERT_GT(golden.size(), 20000u);

    // The refresh warning, passed with a key that is not Esc.
    testing_support::TempDir dir;
    const auto log = dir.path() / "frames";
    const auto run = testing_support::runProgram(
        DADADO_DATA_DIR, "--headless --no-refresh-sync --frame-log '" + log.string() + "'", "x");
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
