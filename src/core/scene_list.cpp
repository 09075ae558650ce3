/*
 * Turns the record of a run into the text table of scenes. formatSceneList walks Scenes and the
 * run's entries side by side, taking each start from sceneKey, the cue count from sceneCues and
 * the pictures from sceneMembers. The module's sync table also decides whether a tracker column is
 * added, because the show's keys assume 64 rows to a position.
 */
#include "core/scene_list.h"

#include <cinttypes>
#include <cstdio>

#include "core/cue_check.h"
#include "core/scenes.h"
#include "platform/pc.h"
#include "platform/soundkit/xm_sync.h"

namespace core {

// The product is widened to 64 bits so that a large refresh number cannot overflow it. 8345
// hundredths print as 1:23.45s: 8345 / 6000 is 1, 83 % 60 is 23, and 45 remain.
std::string showTime(uint32_t refresh)
{
    // Hundredths, rounded down: a refresh lasts longer than a hundredth, so
    // --from given this time lands on this very refresh.
    const uint64_t hundredths = uint64_t{refresh} * platform::RefreshRateDenominator * 100 /
                                platform::RefreshRateNumerator;
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ".%02" PRIu64 "s", hundredths / 6000,
                  hundredths / 100 % 60, hundredths % 100);
    return text;
}

namespace {

// Every position the song has plays 64 rows, as the show's key counts them.
bool rowsAsTheKeyCounts(const platform::XmSyncTable* sync)
{
    // Without a sync table there are no row counts to compare, so the plain layout is used. A
    // position with a count of 0 passes as well.
    if (!sync) return true;
    for (unsigned position = 0; position < sync->songLength(); ++position)
        if (sync->rowsAt(position) != 64 && sync->rowsAt(position) != 0) return false;
    return true;
}

// A dash means the scene does not listen at all, while "none" means it listens and the module has
// nothing there. More cues than the default module has, say 15 against 13, print as "15 own"
// rather than "15 of 13".
std::string cuesColumn(const Scene& scene, const platform::XmSyncTable* sync)
{
    if (scene.listens.empty()) return "-";
    const SceneCues cues = sceneCues(scene, sync);
    if (cues.have == 0) return "none";
    char text[32];
    if (cues.have > cues.want) std::snprintf(text, sizeof text, "%u own", cues.have);
    else std::snprintf(text, sizeof text, "%u of %u", cues.have, cues.want);
    return text;
}

}  // namespace

std::string formatSceneList(const SceneRun& run, const platform::XmSyncTable* sync)
{
    // Decided once for the whole table, so that the heading, the rows and the closing note agree.
    const bool tracker = !rowsAsTheKeyCounts(sync);
    std::string out;
    char line[320];
    std::snprintf(line, sizeof line, "%-8s %-6s %s%-10s %7s  %-8s %s\n", "scene", "starts", tracker ? "tracker " : "",
                  "time", "refresh", "cues", "shows");
    out += line;
    for (size_t i = 0; i < Scenes.size(); ++i) {
        const Scene& scene = Scenes[i];
        const uint32_t key = sceneKey(scene);
        // Splits the key back into position and row: 1184 gives 18:32. The title has no event and
        // gets a dash, since its key of 0 would read as a start in the music.
        char start[16];
        if (scene.firstEvent < 0) std::snprintf(start, sizeof start, "-");
        else std::snprintf(start, sizeof start, "%u:%02u", key / 64, key % 64);
        const std::string cues = cuesColumn(scene, sync);
        std::string members;
        for (const char* member : sceneMembers(scene)) {
            if (!members.empty()) members += ' ';
            members += member;
        }
        // A run with fewer entries than Scenes lists the rest as not reached.
        const SceneRun::Seen seen = i < run.scenes.size() ? run.scenes[i] : SceneRun::Seen{};
        char at[32] = "";
        // Stays empty without the tracker column; otherwise it is 8 characters wide, like "tracker
        // " in the heading.
        if (tracker) {
            char where[24] = "-";
            if (seen.reached && scene.firstEvent >= 0)
                std::snprintf(where, sizeof where, "%u:%02u", static_cast<unsigned>(seen.position),
                              static_cast<unsigned>(seen.row));
            std::snprintf(at, sizeof at, "%-7s ", where);
        }
        // "not reached" fills 18 characters, the width of time (10), a space and refresh (7), so
        // the cues stay in line.
        if (seen.reached)
            std::snprintf(line, sizeof line, "%-8s %-6s %s%-10s %7u  %-8s %s\n", scene.name, start, at,
                          showTime(seen.refresh).c_str(), seen.refresh, cues.c_str(), members.c_str());
        else
            std::snprintf(line, sizeof line, "%-8s %-6s %s%-18s  %-8s %s\n", scene.name, start, at, "not reached",
                          cues.c_str(), members.c_str());
        out += line;
    }
    if (run.musicEnded)
        std::snprintf(line, sizeof line, "The module ended after %d:%02d, at %s (refresh %u); the show ends there.\n",
                      static_cast<int>(run.endPosition), static_cast<int>(run.endRow),
                      showTime(run.lastRefresh).c_str(), run.lastRefresh);
    else
        std::snprintf(line, sizeof line, "The show ends at %s (refresh %u).\n", showTime(run.lastRefresh).c_str(),
                      run.lastRefresh);
    out += line;
    if (tracker) {
        std::snprintf(line, sizeof line,
                      "The module's patterns are not all 64 rows long: \"starts\" is the show's count (position x 64 "
                      "+ row, as --from takes it), \"tracker\" the position and row a tracker shows there.\n");
        out += line;
    }
    return out;
}

}  // namespace core
