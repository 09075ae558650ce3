/*
 * Sits between the show and the wrapped host, recording when each scene starts and where the music
 * ends before passing the calls on.
 */
#include "host/scene_watch.h"

#include "core/scenes.h"
#include "core/timeline.h"
#include "core/timing.h"

namespace host {

SceneWatch::SceneWatch(platform::Host& inner, bool marks) : ForwardingHost(inner), marks_(marks)
{
    run.scenes.resize(core::Scenes.size());
}

void SceneWatch::retrace(const platform::ScanOut& shown)
{
    for (size_t i = 0; i < core::Scenes.size(); ++i) {
        const core::Scene& scene = core::Scenes[i];
        // The counter must be past the scene's first event: with firstEvent 5 the scene starts
        // once nextEvent is 6. A negative firstEvent counts as reached at the first refresh.
        if (run.scenes[i].reached ||
            (scene.firstEvent >= 0 && core::nextEvent <= static_cast<uint32_t>(scene.firstEvent)))
            continue;
        run.scenes[i] = {true, shown.refresh, core::musicPosition, core::musicRow};
        if (marks_) inner_.chapter(scene.name);
    }
    run.lastRefresh = shown.refresh;
    inner_.retrace(shown);
}

void SceneWatch::musicEnded(int32_t position, int32_t row)
{
    // Only the first end is recorded, though every call is passed on.
    if (!run.musicEnded) {
        run.musicEnded = true;
        run.endPosition = position;
        run.endRow = row;
    }
    inner_.musicEnded(position, row);
}

}  // namespace host
