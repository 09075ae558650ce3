// The scene map against the timeline and the default module, and the check
// for a module's missing cues.
#include "core/scenes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/cue_check.h"
#include "core/scene_list.h"
#include "core/timeline.h"
#include "effects/analtext.h"
#include "effects/cool.h"
#include "effects/credits.h"
#include "effects/fight.h"
#include "effects/figure.h"
#include "effects/glow.h"
#include "effects/mushroom.h"
#include "effects/rave.h"
#include "effects/slides.h"
#include "effects/still.h"
#include "effects/textured.h"
#include "platform/soundkit/xm_sync.h"
#include "platform/xm_fixture.h"
#include "support/ci.h"

namespace {

using core::Scenes;

TEST(SceneMap, EachSceneStartsWithItsEffectsStartFunction)
{
    const std::pair<const char*, core::Hook> starts[] = {
        {"river", effects::mushroomStart},    {"rave", effects::raveStart},       {"still", effects::stillStart},
        {"swirl", effects::texturedStart},    {"glow", effects::glowStart},       {"figure", effects::figureStart},
        {"tunnel", effects::analtextStart},   {"fight", effects::fightStart},     {"chrome", effects::coolStart},
        {"slides", effects::slidesShowOpas1}, {"credits", effects::creditsStart},
    };
    ASSERT_EQ(Scenes.size(), std::size(starts) + 1) << "the title, then one scene per effect";
    EXPECT_STREQ(Scenes[0].name, "title");
    EXPECT_EQ(core::sceneKey(Scenes[0]), 0u);
    for (const auto& [name, start] : starts) {
        const core::Scene* scene = core::findScene(name);
        ASSERT_NE(scene, nullptr) << name;
        EXPECT_EQ(core::Timeline[scene->firstEvent].start, start) << name;
        EXPECT_EQ(&core::sceneAfter(static_cast<uint32_t>(scene->firstEvent) + 1), scene) << name;
    }
    EXPECT_EQ(core::findScene("Fight"), nullptr);
    EXPECT_STREQ(core::sceneAfter(0).name, "title");
    EXPECT_STREQ(core::sceneAfter(core::TimelineLength).name, "credits");
}

// The cue table is the default module's, and every one of its cues falls
// where a scene listens; every listening scene has some.
TEST(SceneMap, DefaultCuesAreTheDefaultModulesAndFallWhereScenesListen)
{
    std::ifstream in(std::string(DADADO_DATA_DIR) + "/module.xm", std::ios::binary);
    // A file that cannot be opened reads as no bytes at all, so the check on empty bytes covers a
    // missing file too.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.empty()) SKIP_OUTSIDE_CI("default data not built");
    platform::XmSyncTable sync;
    ASSERT_EQ(sync.read(bytes), platform::XmReadResult::Ok);
    std::vector<core::Cue> inModule;
    // Walks positions and rows upwards, the order DefaultCues has to have for the comparison by
    // index below. An XM pattern has at most 256 rows, so the row also fits the cue's uint8_t.
    for (unsigned p = 0; p < sync.songLength(); ++p)
        for (unsigned r = 0; r < 256; ++r)
            for (const auto& c : sync.commandsAt(p, r))
                inModule.push_back({static_cast<uint8_t>(p), static_cast<uint8_t>(r), c.value});
    ASSERT_EQ(inModule.size(), core::DefaultCues.size());
    for (size_t i = 0; i < inModule.size(); ++i) {
        EXPECT_EQ(inModule[i].position, core::DefaultCues[i].position) << i;
        EXPECT_EQ(inModule[i].row, core::DefaultCues[i].row) << i;
        EXPECT_EQ(inModule[i].value, core::DefaultCues[i].value) << i;
    }
    for (const core::Cue& cue : core::DefaultCues) {
        // The timeline's key: 64 per position plus the row, so 11:08 is 11 x 64 + 8 = 712.
        const uint32_t key = cue.position * 64u + cue.row;
        EXPECT_TRUE(std::any_of(Scenes.begin(), Scenes.end(),
                                [key](const core::Scene& s) { return core::keyIn(s.listens, key); }))
            << int{cue.position} << ":" << int{cue.row};
    }
    for (const core::Scene& scene : Scenes) {
        if (scene.listens.empty()) continue;
        EXPECT_NE(scene.cue, nullptr) << scene.name;
        EXPECT_TRUE(std::any_of(core::DefaultCues.begin(), core::DefaultCues.end(), [&](const core::Cue& c) {
            return core::keyIn(scene.listens, c.position * 64u + c.row);
        })) << scene.name;
    }
    EXPECT_TRUE(core::scenesMissingCues(&sync, {}).empty());
}

std::vector<std::string> names(const std::vector<const core::Scene*>& scenes)
{
    std::vector<std::string> out;
    for (const core::Scene* s : scenes) out.push_back(s->name);
    return out;
}

TEST(CueCheck, NamesTheReachedScenesThatMissTheirCues)
{
    // Twelve positions of 64 rows; cues only in the tunnel's stretch.
    xm_fixture::Module m;
    // Positions 0 to 10 play the empty pattern 0 and position 11 plays pattern 1, whose one
    // command is in row 8. The single cue therefore lies at key 712, just after the tunnel starts
    // at 704.
    for (int p = 0; p < 12; ++p) m.orders.push_back(static_cast<uint8_t>(p == 11 ? 1 : 0));
    m.patterns = {{64, {}}, {64, {{8, 1, 0, 0, 0, platform::XmSyncEffect, 1}}}};
    platform::XmSyncTable sync;
    ASSERT_EQ(sync.read(xm_fixture::write(m)), platform::XmReadResult::Ok);

    // By the order list alone every listening scene counts as reached.
    EXPECT_EQ(names(core::scenesMissingCues(&sync, {})),
              (std::vector<std::string>{"swirl", "figure", "fight", "chrome", "slides", "credits"}));
    // Played to 11:08 and no further: the later scenes are not reached.
    std::vector<platform::SoundRow> played;
    // Position 11 contributes rows 0 to 8, so the last of the 11 x 64 + 9 = 713 entries is the
    // cued row itself.
    for (uint16_t p = 0; p < 12; ++p)
        for (uint16_t r = 0; r < (p == 11 ? 9 : 64); ++r) played.push_back({p, r});
    EXPECT_EQ(names(core::scenesMissingCues(&sync, played)), (std::vector<std::string>{"swirl", "figure"}));
    // A jump that skips the cued row leaves the tunnel without its cue.
    played.pop_back();
    // The list now ends at 11:07: the tunnel has been reached but its cue has not been played, so
    // it joins the others, in the order of the show.
    EXPECT_EQ(names(core::scenesMissingCues(&sync, played)), (std::vector<std::string>{"swirl", "figure", "tunnel"}));
    // Without sync commands at all (a MOD, say), every reached listener misses.
    EXPECT_EQ(names(core::scenesMissingCues(nullptr, played)), (std::vector<std::string>{"swirl", "figure", "tunnel"}));

    // For an XM module the notice points to a command; with false it names the format given as the
    // last argument and says why the cues are lacking.
    const std::string xm = core::missingCuesNotice(core::scenesMissingCues(&sync, played), "module.xm", true, "");
    EXPECT_NE(xm.find("swirl, figure and tunnel"), std::string::npos) << xm;
    EXPECT_NE(xm.find("dadado-pack cue module.xm"), std::string::npos) << xm;
    const std::string it = core::missingCuesNotice({core::findScene("swirl")}, "module.xm", false, "Impulse Tracker");
    EXPECT_NE(it.find("module.xm is an Impulse Tracker module"), std::string::npos) << it;
    EXPECT_NE(it.find("only XM modules carry sync commands"), std::string::npos) << it;
    EXPECT_TRUE(core::missingCuesNotice({}, "module.xm", true, "").empty());
}

// A module with a sync command at each of the given keys (position * 64 +
// row), one pattern per position, `rows` rows each.
platform::XmSyncTable syncAt(const std::vector<uint32_t>& keys, int positions = 42, int rows = 64)
{
    xm_fixture::Module m;
    for (int p = 0; p < positions; ++p) {
        m.orders.push_back(static_cast<uint8_t>(p));
        m.patterns.push_back({rows, {}});
    }
    for (const uint32_t key : keys)
        m.patterns[key / 64].events.push_back({static_cast<int>(key % 64), 1, 0, 0, 0, platform::XmSyncEffect, 0});
    platform::XmSyncTable sync;
    EXPECT_EQ(sync.read(xm_fixture::write(m)), platform::XmReadResult::Ok);
    return sync;
}

// Where a stretch ends the next scene's begins: a cue there is the next
// scene's (chrome at 25:00 after the fight), or no scene's (33:00, between the
// slides' two stretches); a module that ends on a scene's first row reaches it.
TEST(CueCheck, ACueAtAStretchsEndAndASongEndingOnASceneFirstRow)
{
    const platform::XmSyncTable sync = syncAt({25 * 64, 33 * 64});
    std::vector<platform::SoundRow> played;
    for (uint16_t p = 0; p < 42; ++p)
        for (uint16_t r = 0; r < 64; ++r) played.push_back({p, r});
    EXPECT_EQ(names(core::scenesMissingCues(&sync, played)),
              (std::vector<std::string>{"swirl", "figure", "tunnel", "fight", "slides", "credits"}));
    EXPECT_EQ(core::sceneCues(*core::findScene("fight"), &sync).have, 0u);
    EXPECT_EQ(core::sceneCues(*core::findScene("chrome"), &sync).have, 1u);
    EXPECT_EQ(core::sceneCues(*core::findScene("slides"), &sync).have, 0u);

    // Played up to the fight's first row, 15:00, and no further: the fight is
    // reached and named; one row short of it, it is not.
    const platform::XmSyncTable none = syncAt({});
    std::vector<platform::SoundRow> toFight(played.begin(), played.begin() + 15 * 64 + 1);
    EXPECT_EQ(names(core::scenesMissingCues(&none, toFight)),
              (std::vector<std::string>{"swirl", "figure", "tunnel", "fight"}));
    toFight.pop_back();
    EXPECT_EQ(names(core::scenesMissingCues(&none, toFight)), (std::vector<std::string>{"swirl", "figure", "tunnel"}));
    toFight.push_back({15, 0});
    const std::string notice = core::missingCuesNotice(core::scenesMissingCues(&none, toFight), "module.xm", true, "");
    EXPECT_NE(notice.find("the scenes swirl, figure, tunnel and fight, so"), std::string::npos) << notice;
}

// The cues column: how many of a scene's cues the module has.
TEST(SceneList, CountsEachScenesCues)
{
    std::vector<uint32_t> keys;
    for (const core::Cue& cue : core::DefaultCues) {
        const uint32_t key = uint32_t{cue.position} * 64 + cue.row;
        if (key >= 5 * 64 && key < 8 * 64) continue;  // swirl: none
        keys.push_back(key);
    }
    keys.erase(std::find(keys.begin(), keys.end(), 15 * 64 + 14));  // fight: one short
    const platform::XmSyncTable sync = syncAt(keys);
    core::SceneRun run;
    run.scenes.resize(Scenes.size());
    const std::string table = core::formatSceneList(run, &sync);
    auto lineOf = [&table](const std::string& scene) {
        const size_t at = table.find("\n" + scene + " ");
        return at == std::string::npos ? std::string() : table.substr(at + 1, table.find('\n', at + 1) - at - 1);
    };
    EXPECT_NE(lineOf("fight").find(" 12 of 13 "), std::string::npos) << table;
    EXPECT_NE(lineOf("chrome").find(" 13 of 13 "), std::string::npos) << table;
    EXPECT_NE(lineOf("credits").find(" 45 of 45 "), std::string::npos) << table;
    EXPECT_NE(lineOf("swirl").find(" none "), std::string::npos) << table;
    EXPECT_NE(lineOf("glow").find(" - "), std::string::npos) << table;
    EXPECT_EQ(table.find("tracker"), std::string::npos) << "64-row patterns: the key is the tracker's";

    // 128-row patterns: the fight starts at the show's 15:00, which a
    // tracker shows as 14:64.
    const platform::XmSyncTable longRows = syncAt({}, 30, 128);
    run.scenes[8] = {true, 8401, 14, 64};
    ASSERT_STREQ(Scenes[8].name, "fight");
    const std::string tracker = core::formatSceneList(run, &longRows);
    EXPECT_NE(tracker.find("scene    starts tracker time"), std::string::npos) << tracker;
    EXPECT_NE(tracker.find("fight    15:00  14:64   1:59.86s"), std::string::npos) << tracker;
}

TEST(SceneList, TimesGoBackToTheSameRefresh)
{
    for (const uint32_t refresh : {0u, 1u, 327u, 8401u, 22395u}) {
        std::string text = core::showTime(refresh);
        // Refresh n starts at n * 1796 / 125875 s: the time printed is at or
        // before it, by less than a refresh.
        const double shown = std::stod(text.substr(0, text.find(':'))) * 60 +
                             std::stod(text.substr(text.find(':') + 1));
        const double start = refresh * 1796.0 / 125875.0;
        EXPECT_LE(shown, start + 1e-9) << text;
        EXPECT_GT(shown, start - 1796.0 / 125875.0) << text;
    }
    EXPECT_EQ(core::showTime(8401), "1:59.86s");
}

}  // namespace
