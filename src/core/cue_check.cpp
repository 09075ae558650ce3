/*
 * Compares the rows where scenes listen for cues with the rows where a module carries sync
 * commands, and words a notice for scenes left without any. The report runs the comparison on the
 * order list, then on the rows of a play-through, and prints what remains to stderr. A null sync
 * table stands for a module with no sync commands to look up. The per-scene count works from the
 * same tables but is separate from the notice.
 */
#include "core/cue_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host.h"
#include "platform/soundkit/xm_sync.h"

namespace core {

namespace {

constexpr unsigned MaxRows = 256;

uint32_t keyOf(const platform::SoundRow& row) { return platform::musicKey(row.position, row.row); }

bool hasCueAt(const Scene& scene, const platform::XmSyncTable* sync, const platform::SoundRow& row)
{
    return sync && keyIn(scene.listens, keyOf(row)) && !sync->commandsAt(row.position, row.row).empty();
}

}  // namespace

// An empty `played` means the order list is searched instead, and no scene is then skipped as
// unreached. With no sync table either, every scene that listens is returned. The pointers refer
// to entries of Scenes.
std::vector<const Scene*> scenesMissingCues(const platform::XmSyncTable* sync,
                                            const std::vector<platform::SoundRow>& played)
{
    std::vector<platform::SoundRow> rows = played;
    if (rows.empty() && sync) {
        // Asking for rows past a pattern's end is harmless: they hold no commands, so they cannot
        // count as a cue.
        for (unsigned position = 0; position < sync->songLength(); ++position)
            for (unsigned row = 0; row < MaxRows; ++row)
                rows.push_back({static_cast<uint16_t>(position), static_cast<uint16_t>(row)});
    }
    // The maximum, not the last row, because a song may jump backwards. The test against sceneKey
    // needs keys that grow in song order.
    uint32_t furthest = 0;
    for (const platform::SoundRow& row : rows) furthest = std::max(furthest, keyOf(row));
    std::vector<const Scene*> missing;
    for (const Scene& scene : Scenes) {
        if (scene.listens.empty()) continue;
        if (!played.empty() && furthest < sceneKey(scene)) continue;  // never reached
        const bool cued = std::any_of(rows.begin(), rows.end(),
                                      [&](const platform::SoundRow& row) { return hasCueAt(scene, sync, row); });
        if (!cued) missing.push_back(&scene);
    }
    return missing;
}

// `have` counts rows, not commands: two commands on one row add one. `want` comes from the default
// cues alone, so it is filled in even without a sync table.
SceneCues sceneCues(const Scene& scene, const platform::XmSyncTable* sync)
{
    SceneCues cues;
    for (const Cue& cue : DefaultCues)
        if (keyIn(scene.listens, platform::musicKey(cue.position, cue.row))) ++cues.want;
    if (!sync) return cues;
    for (unsigned position = 0; position < sync->songLength(); ++position)
        for (unsigned row = 0; row < sync->rowsAt(position); ++row)
            if (keyIn(scene.listens, platform::musicKey(position, row)) && !sync->commandsAt(position, row).empty())
                ++cues.have;
    return cues;
}

std::string missingCuesNotice(const std::vector<const Scene*>& missing, const char* fileName, bool hasSyncCommands,
                              const char* format)
{
    if (missing.empty()) return {};
    std::string names;
    for (size_t i = 0; i < missing.size(); ++i) {
        // Three names A, B, C become "A, B and C".
        if (i > 0) names += i + 1 == missing.size() ? " and " : ", ";
        names += missing[i]->name;
    }
    const bool one = missing.size() == 1;
    std::string text = "dadado: ";
    if (hasSyncCommands) {
        text += std::string(fileName) + " has no sync commands (effect W) where the show listens in " +
                (one ? "the scene " : "the scenes ") + names + ", so " + (one ? "its" : "their") +
                " cues stay empty; `dadado-pack cue " + fileName + " OUT.xm` adds the default show's cues in " +
                "empty cells, the music left as it is (README, \"Your own music\"; --list-scenes shows where)";
    } else {
        // The fallback also keeps kind[0] a real letter; strchr would find the terminator of an
        // empty string and choose "an".
        const std::string kind = format && *format ? format : "tracker";
        text += std::string(fileName) + " is " + (std::strchr("AEIOU", kind[0]) ? "an " : "a ") + kind +
                " module, and only XM modules carry sync commands (effect W), so the cues of " +
                (one ? "the scene " : "the scenes ") + names + " stay empty; saved as XM in a tracker, " +
                "`dadado-pack cue IN.xm OUT.xm` adds the default show's cues (README, \"Your own music\")";
    }
    return text;
}

void reportMissingCues(platform::SoundModule* module, const char* fileName)
{
    const platform::XmSyncTable* sync = platform::soundModuleSync(module);
    // The order list first, which costs nothing: only a module that lacks cues
    // somewhere is played through to see which scenes it really reaches.
    if (scenesMissingCues(sync, {}).empty()) return;
    // This pass can come back empty although the first did not, when the song ends before the
    // scenes concerned; the notice is then empty and nothing is printed.
    const std::vector<const Scene*> missing = scenesMissingCues(sync, platform::soundModuleWalk(module));
    const std::string notice = missingCuesNotice(missing, fileName, sync != nullptr,
                                                 platform::soundModuleFormat(module));
    if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
}

}  // namespace core
