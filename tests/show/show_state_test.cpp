// One reset of everything the show keeps: the whole default show twice in one
// process gives the same frame log twice, and the golden one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/show_state.h"
#include "core/startup.h"
#include "host/headless/null_host.h"
#include "platform/pc.h"
#include "show/run_program.h"

namespace {

// Runs in a child process: the show on the default assets twice, then
// exits 0 when both frame logs are the golden one.
void runTwice(const std::string& logs)
{
    if (chdir(DADADO_DATA_DIR) != 0) std::exit(10);
    std::FILE* devnull = std::freopen("/dev/null", "w", stdout);
    (void)devnull;
    const std::string golden = testing_support::readAll(DADADO_SOURCE_DIR "/tests/data/golden/default-show.frames");
    for (int round = 0; round < 2; ++round) {
        core::resetShowState();
        host::NullHostOptions options;
        options.frameLog = logs + "/round" + std::to_string(round) + ".frames";
        const int status = host::runUnattended(options, [](platform::Host& host) {
            platform::pcSetHost(&host);
            return core::runShow();
        });
        if (status != 0) std::exit(11 + round);
        if (testing_support::readAll(options.frameLog) != golden) std::exit(20 + round);
    }
    core::resetShowState();
    std::exit(0);
}

TEST(ShowState, TheShowTwiceInOneProcessGivesTheGoldenFrameLogTwice)
{
    if (!std::filesystem::exists(std::filesystem::path(DADADO_DATA_DIR) / "dadado")) GTEST_SKIP() << "no default data";
    testing_support::TempDir dir;
    // Exit 21: the second show differs, so some state outlived the reset.
    EXPECT_EXIT(runTwice(dir.path().string()), testing::ExitedWithCode(0), "");
}

}  // namespace
