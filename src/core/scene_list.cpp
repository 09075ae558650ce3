#include "core/scene_list.h"

#include <cinttypes>
#include <cstdio>

#include "core/cue_check.h"
#include "core/scenes.h"
#include "platform/pc.h"

namespace core {

std::string showTime(uint32_t refresh)
{
    // Hundredths, rounded down: a refresh lasts longer than a hundredth, so
    // --from given this time lands on this very refresh.
    const uint64_t hundredths =
        uint64_t{refresh} * platform::RefreshRateDenominator * 100 / platform::RefreshRateNumerator;
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ".%02" PRIu64 "s", hundredths / 6000,
                  hundredths / 100 % 60, hundredths % 100);
    return text;
}

std::string formatSceneList(const SceneRun& run, const platform::XmSyncTable* sync)
{
    const std::vector<const Scene*> missing = scenesMissingCues(sync, {});
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%-8s %-6s %-10s %7s  %-5s %s\n", "scene", "starts", "time", "refresh", "cues",
                  "shows");
    out += line;
    for (size_t i = 0; i < Scenes.size(); ++i) {
        const Scene& scene = Scenes[i];
        const uint32_t key = sceneKey(scene);
        char start[16];
        if (scene.firstEvent < 0)
            std::snprintf(start, sizeof start, "-");
        else
            std::snprintf(start, sizeof start, "%u:%02u", key / 64, key % 64);
        const char* cues = scene.listens.empty() ? "-" : "yes";
        for (const Scene* m : missing)
            if (m == &scene) cues = "none";
        std::string members;
        for (const char* member : sceneMembers(scene)) members += (members.empty() ? "" : " ") + std::string(member);
        const SceneRun::Seen seen = i < run.scenes.size() ? run.scenes[i] : SceneRun::Seen{};
        if (seen.reached)
            std::snprintf(line, sizeof line, "%-8s %-6s %-10s %7u  %-5s %s\n", scene.name, start,
                          showTime(seen.refresh).c_str(), seen.refresh, cues, members.c_str());
        else
            std::snprintf(line, sizeof line, "%-8s %-6s %-18s  %-5s %s\n", scene.name, start, "not reached", cues,
                          members.c_str());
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
    return out;
}

}  // namespace core
