// Whether the module in use carries the sync commands the show listens for.
#pragma once

#include <string>
#include <vector>

#include "core/scenes.h"
#include "platform/soundkit/soundkit.h"

namespace platform {
class XmSyncTable;
}  // namespace platform

namespace core {

// The listening scenes whose cues the module lacks: those it reaches (by
// `played`, its rows in the order it plays them) without a sync command at
// any row it plays where the scene listens. `sync` is null for a module
// without sync commands. With `played` empty, every row of the order list
// counts as played and every scene as reached.
std::vector<const Scene*> scenesMissingCues(const platform::XmSyncTable* sync,
                                            const std::vector<platform::SoundRow>& played);

// How many of the scene's cues the module has: the rows of its order list
// that hold a sync command where the scene listens, against the default
// module's cues there.
struct SceneCues {
    unsigned have = 0;
    unsigned want = 0;
};
SceneCues sceneCues(const Scene& scene, const platform::XmSyncTable* sync);

// The notice for them, one line; empty when none miss their cues.
std::string missingCuesNotice(const std::vector<const Scene*>& missing, const char* fileName, bool hasSyncCommands,
                              const char* format);

// At start: says on stderr, once, which scenes will miss their cues.
void reportMissingCues(platform::SoundModule* module, const char* fileName);

}  // namespace core
