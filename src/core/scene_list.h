// --list-scenes: where each scene starts in a run of the show with the module
// and archive in use, as a table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class XmSyncTable;
}  // namespace platform

namespace core {

struct SceneRun {
    struct Seen {
        bool reached = false;
        uint32_t refresh = 0;   // its first refresh
        uint32_t position = 0;  // the music's position and row then, as a tracker shows them
        uint32_t row = 0;
    };
    std::vector<Seen> scenes;  // one for each of Scenes, in order
    bool musicEnded = false;   // the module ended or looped before the show did
    int32_t endPosition = 0;   // where it did
    int32_t endRow = 0;
    uint32_t lastRefresh = 0;  // the last refresh of the run
};

// "1:23.45s": a refresh's start in show time, as --from and --to take it.
std::string showTime(uint32_t refresh);

// The table: scene, start (position:row of the show's key), show time,
// refresh, how many of its cues the module has ("13 of 13", "none"), what it
// shows. `sync` is null for a module without sync commands. Where the
// module's patterns are not all 64 rows long, the key's position:row is not
// the tracker's, and a column gives the tracker's too.
std::string formatSceneList(const SceneRun& run, const platform::XmSyncTable* sync);

}  // namespace core
