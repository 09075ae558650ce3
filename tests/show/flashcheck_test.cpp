// The flash analyser over the whole show: the default show flashes where its
// notice says, and gentle mode keeps every second to the rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "host/flash_notice.h"
#include "show/run_program.h"

namespace {

// Runs the flash analyser as a child process and judges the show by the text it prints. One test
// wants no offending second under --gentle; the other turns each reported clock range into
// seconds, looks for it in host::FlashingStretches, then looks for those stretches' times in three
// documents. If the process cannot start, the text stays empty and both tests fail.
std::string analyse(const std::string& args)
{
    const std::string command = std::string("'") + DADADO_FLASHCHECK + "' --data '" + DADADO_DATA_DIR + "' " + args;
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
        // Read to the end first: closing the pipe early could stop the child mid-write and spoil
        // its exit status.
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    return out;
}

// Minutes and seconds to seconds: "1:05" gives 1 * 60 + 5 = 65.
uint32_t seconds(const std::string& clock)
{
    const size_t colon = clock.find(':');
    return static_cast<uint32_t>(std::stoul(clock.substr(0, colon)) * 60 + std::stoul(clock.substr(colon + 1)));
}

TEST(FlashCheck, GentleModeKeepsEverySecondOfTheShowToTheRule)
{
    const std::string out = analyse("--gentle");
    EXPECT_NE(out.find("gentle view: 22396 refreshes"), std::string::npos) << out;
    EXPECT_NE(out.find("seconds that break the rule: 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("breaks the rule:"), std::string::npos) << out;
}

TEST(FlashCheck, TheNoticeNamesEveryStretchWhereTheDefaultShowFlashes)
{
    const std::string out = analyse("");
    const std::regex line("breaks the rule: ([0-9]+:[0-9]{2})-([0-9]+:[0-9]{2})");
    int found = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it, ++found) {
        const uint32_t from = seconds((*it)[1]), to = seconds((*it)[2]);
        bool covered = false;
        // One stretch must hold the whole range: 65 to 80 is not covered by 60 to 70 and 70 to 90
        // together.
        for (const host::FlashingStretch& s : host::FlashingStretches)
            covered = covered || (s.from <= from && to <= s.to);
        EXPECT_TRUE(covered) << "the notice misses " << (*it)[0];
    }
    // With no match the loop above checks nothing, so a changed wording would otherwise pass.
    EXPECT_GT(found, 0) << out;
    // And names each of its stretches where a reader looks.
    for (const char* file : {"README.md", "dist/dadado.6", "src/host/web/index.html"}) {
        const std::string text = testing_support::readAll(std::filesystem::path(DADADO_SOURCE_DIR) / file);
        for (const host::FlashingStretch& s : host::FlashingStretches)
            EXPECT_NE(text.find(host::stretchTimes(s)), std::string::npos)
                << file << " lacks " << host::stretchTimes(s);
    }
}

}  // namespace
