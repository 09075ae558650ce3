#include "host/scene_marks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "core/startup.h"
#include "host/headless/null_host.h"
#include "host/run_limit.h"
#include "platform/pc.h"

namespace {

TEST(SceneList, StartsAtTheTitleAndFollowsTheMusicWithDistinctNames)
{
    const auto scenes = host::showScenes();
    ASSERT_GE(scenes.size(), 2u);
    EXPECT_STREQ(scenes[0].name, "title");
    EXPECT_LT(scenes[0].position, 0);
    std::set<std::string> names;
    for (size_t i = 0; i < scenes.size(); ++i) {
        EXPECT_TRUE(names.insert(scenes[i].name).second) << scenes[i].name << " twice";
        if (i > 1) {
            EXPECT_LT(scenes[i - 1].position * 64 + scenes[i - 1].row, scenes[i].position * 64 + scenes[i].row)
                << scenes[i].name;
        }
    }
    // The page's links name scenes in any case.
    ASSERT_NE(host::findScene(scenes, "FiGhT"), nullptr);
    EXPECT_STREQ(host::findScene(scenes, "FiGhT")->name, "fight");
    EXPECT_EQ(host::findScene(scenes, "figh"), nullptr);
    EXPECT_EQ(host::findScene(scenes, ""), nullptr);
}

class Nothing final : public platform::Host {
public:
    void setVideoMode(int) override {}
    void retrace(const platform::ScanOut&) override { ++retraces; }
    bool hasAudioOutput() const override { return false; }
    void audio(const int16_t*, size_t) override {}
    bool nextKey(int&) override { return false; }
    int retraces = 0;
};

TEST(SceneSurvey, MarksTheFirstRefreshAtOrPastEachSceneAndLeavesOutWhatNeverComes)
{
    // Music from refresh 10 on, three rows a refresh, ending at 1:20: 0:01
    // falls between two rows the show reads, and 3:00 never comes.
    const std::vector<host::SceneStart> scenes{{"title", -1, 0}, {"a", 0, 1}, {"b", 1, 0}, {"c", 1, 0}, {"d", 3, 0}};
    Nothing inner;
    host::SceneSurvey survey(inner, scenes);
    std::array<uint8_t, 64000> screen{};
    std::array<uint8_t, 768> dac{};
    uint32_t n = 0;
    for (; n < 10; ++n) survey.retrace({screen.data(), dac.data(), n, -1, -1});
    for (uint32_t key = 0; key <= 84; key += 3, ++n)
        survey.retrace({screen.data(), dac.data(), n, static_cast<int32_t>(key / 64), static_cast<int32_t>(key % 64)});
    EXPECT_EQ(inner.retraces, static_cast<int>(n));
    EXPECT_EQ(survey.refreshes(), n);
    ASSERT_EQ(survey.marks().size(), 4u);
    const uint32_t expected[] = {0, 11, 32, 32};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(survey.marks()[i].name, scenes[i].name);
        EXPECT_EQ(survey.marks()[i].refresh, expected[i]) << scenes[i].name;
    }
}

// Runs in a child process: the whole default show on the null host, as the
// page's survey runs it. Exits 0 when every mark is the refresh the golden
// frame log says the scene's music starts at.
void surveyDefaultShow()
{
    std::ifstream log(std::string(DADADO_SOURCE_DIR) + "/tests/data/golden/default-show.frames");
    std::vector<std::pair<int64_t, uint32_t>> keys;  // position * 64 + row (-1 before the music), refresh
    for (std::string line; std::getline(log, line);) {
        std::istringstream in(line);
        std::string refresh, position, row;
        in >> refresh >> position >> row;
        keys.emplace_back(position == "-" ? -1 : std::stoll(position) * 64 + std::stoll(row),
                          static_cast<uint32_t>(std::stoul(refresh)));
    }
    if (keys.size() < 20000) std::exit(10);
    if (chdir(DADADO_DATA_DIR) != 0) std::exit(11);
    if (!std::freopen("/dev/null", "w", stdout)) std::exit(12);

    host::NullHost null(host::NullHostOptions{});
    std::string error;
    if (!null.open(error)) std::exit(13);
    host::RunLimitOptions limit;
    limit.endWithMusic = true;
    host::RunLimit limited(null, limit);
    const auto scenes = host::showScenes();
    host::SceneSurvey survey(limited, scenes);
    platform::pcSetHost(&survey);
    if (core::runShow() != 0) std::exit(14);
    platform::pcSetHost(nullptr);

    if (survey.refreshes() != keys.size()) std::exit(15);
    if (survey.marks().size() != scenes.size()) std::exit(16);
    for (size_t i = 0; i < scenes.size(); ++i) {
        const int64_t wanted = scenes[i].position < 0 ? -1 : int64_t{scenes[i].position} * 64 + scenes[i].row;
        size_t first = 0;
        while (first < keys.size() && keys[first].first < wanted) ++first;
        // The scene's first picture comes once the timeline has started its
        // event: at the refresh where the music gets to its row, or the next.
        const uint32_t mark = survey.marks()[i].refresh;
        if (first == keys.size() || mark < keys[first].second || mark > keys[first].second + 1) {
            std::fprintf(stderr, "%s at %u, the log says %u\n", scenes[i].name, survey.marks()[i].refresh,
                         first < keys.size() ? keys[first].second : 0);
            std::exit(20 + static_cast<int>(i));
        }
    }
    std::exit(0);
}

TEST(SceneSurveyDeathTest, DefaultShowMarksAgreeWithTheGoldenFrameLog)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(surveyDefaultShow(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
