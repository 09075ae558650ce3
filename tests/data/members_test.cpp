// The member table against the show: every scene's members are what the
// effects it starts read from the archive, and the table agrees with itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/scenes.h"
#include "core/show_state.h"
#include "core/timeline.h"
#include "data/archive.h"
#include "data/members.h"
#include "effects/advice.h"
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
#include "scene3d/scene.h"

namespace {

std::set<std::string> looked;

void note(const char* name) { looked.insert(name); }

// The names a function asks the default archive for.
std::set<std::string> lookupsOf(void (*run)())
{
    core::resetShowState();
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(DADADO_DATA_DIR);
    EXPECT_TRUE(data::openArchive("dadado"));
    looked.clear();
    data::watchMemberLookups(note);
    run();
    core::resetShowState();
    std::filesystem::current_path(here);
    return looked;
}

void loadFont() { data::loadPicture(gfx::FontPicture, data::member::Font); }

}  // namespace

// Each scene starts with an effect (the timeline's event), whose loader reads
// the scene's members; a scene that shows what another effect loaded names it
// too (the credits scroll over the chrome's texture, in the font start-up
// loads).
TEST(MemberTable, EachSceneShowsWhatItsEffectsRead)
{
    struct Tie {
        const char* scene;
        core::Hook start;               // the scene's first event
        std::vector<void (*)()> reads;  // what reads its members
    };
    const Tie ties[] = {
        {"title", nullptr, {effects::adviceLoad}},
        {"river", effects::mushroomStart, {effects::mushroomStart}},
        {"rave", effects::raveStart, {effects::raveLoad}},
        {"still", effects::stillStart, {effects::stillLoad}},
        {"swirl", effects::texturedStart, {effects::texturedLoad}},
        {"glow", effects::glowStart, {effects::glowLoad}},
        {"figure", effects::figureStart, {effects::figureLoad}},
        {"tunnel", effects::analtextStart, {effects::analtextLoad, loadFont}},
        {"fight", effects::fightStart, {effects::fightLoad}},
        {"chrome", effects::coolStart, {effects::coolLoad}},
        {"slides", effects::slidesShowOpas1, {effects::slidesLoad}},
        {"credits", effects::creditsStart, {effects::creditsLoad, effects::coolLoad, loadFont}},
    };
    ASSERT_EQ(std::size(ties), core::Scenes.size());
    for (const Tie& tie : ties) {
        SCOPED_TRACE(tie.scene);
        const core::Scene* scene = core::findScene(tie.scene);
        ASSERT_NE(scene, nullptr);
        if (tie.start) {
            EXPECT_EQ(core::Timeline[scene->firstEvent].start, tie.start);
        }
        std::set<std::string> read;
        for (void (*reads)() : tie.reads) read.merge(lookupsOf(reads));
        // The tunnel asks for its texture by a name too long to be found first.
        read.erase(data::member::TunnelTextureAsNamed);
        std::set<std::string> shown;
        for (const char* name : core::sceneMembers(*scene)) shown.insert(name);
        // The chrome's loader reads both its textures; the credits show one.
        if (std::string(tie.scene) == "credits") read.erase(data::member::CoolTexture);
        EXPECT_EQ(shown, read);
    }
    // The scene's own member, read at start-up, shown nowhere.
    const std::set<std::string> scene3d = lookupsOf([] { scene3d::loadScene(data::member::Scene3d); });
    EXPECT_EQ(scene3d, std::set<std::string>{data::member::Scene3d});
}

TEST(MemberTable, NamesAreUniqueAndFitTheDirectoryAndPalettesShareWithMembers)
{
    std::set<std::string> names;
    std::set<std::string> scenes;
    for (const core::Scene& s : core::Scenes) scenes.insert(s.name);
    for (const data::MemberInfo& m : data::MemberTable) {
        SCOPED_TRACE(m.name);
        EXPECT_TRUE(names.insert(m.name).second) << "twice";
        EXPECT_LE(std::string(m.name).size(), static_cast<size_t>(data::ArchiveNameField - 1));
        if (m.sharesWith) {
            EXPECT_NE(data::findMemberInfo(m.sharesWith), nullptr);
        }
        std::string list = m.scenes;
        for (size_t at = 0; at < list.size();) {
            const size_t end = std::min(list.find(' ', at), list.size());
            EXPECT_TRUE(scenes.count(list.substr(at, end - at))) << list;
            at = end + 1;
        }
    }
}
