// The golden run: the whole default show in lockstep, refresh by refresh,
// against the frame log checked in with the source.
#include <gtest/gtest.h>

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
