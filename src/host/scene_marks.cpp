/*
 * Builds a list of scene starts from the core's tables, looks entries up by name, and notes during
 * a run the refresh at which each is reached. The survey turns the next unmarked entry into a
 * ShowPoint, asks it whether the music has got there, then passes the refresh to the wrapped host.
 * It walks the list with one cursor, so the entries must be in show order.
 */
#include "host/scene_marks.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/scenes.h"
#include "core/timeline.h"

namespace host {

std::vector<SceneStart> showScenes()
{
    // The show's own scene map, with each scene's start in the music.
    std::vector<SceneStart> scenes;
    for (const core::Scene& scene : core::Scenes) {
        if (scene.firstEvent < 0) {
            scenes.push_back({scene.name, -1, 0, -1});
            continue;
        }
        const core::TimelineEvent& event = core::Timeline[scene.firstEvent];
        scenes.push_back({scene.name, event.order, event.row, scene.firstEvent});
    }
    return scenes;
}

const SceneStart* findScene(const std::vector<SceneStart>& scenes, const std::string& name)
{
    const auto same = [&](const char* candidate) {
        const std::string other(candidate);
        // The size test comes first because this std::equal takes its length from the first range
        // alone and would read past a shorter name.
        return other.size() == name.size() && std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    for (const SceneStart& scene : scenes)
        if (same(scene.name)) return &scene;
    return nullptr;
}

ShowPoint scenePoint(const SceneStart& scene)
{
    ShowPoint point;
    point.text = scene.name;
    if (scene.position < 0) {
        point.isTime = true;
        point.refresh = 0;
    } else {
        point.position = scene.position;
        point.row = scene.row;
        point.event = scene.event;
        // The address is stored, not the count, so the point follows the core's counter as the
        // show runs.
        point.eventsStarted = &core::nextEvent;
    }
    return point;
}

SceneSurvey::SceneSurvey(platform::Host& inner, std::vector<SceneStart> scenes)
    : ForwardingHost(inner), scenes_(std::move(scenes))
{
}

void SceneSurvey::retrace(const platform::ScanOut& shown)
{
    // Refreshes count from 0, so showing refresh 4 makes the total 5.
    refreshes_ = std::max(refreshes_, shown.refresh + 1);
    // The first refresh whose music has got to a scene's row starts it; one
    // refresh may start several when the music skips ahead.
    while (next_ < scenes_.size() && scenePoint(scenes_[next_]).reachedBy(shown)) {
        marks_.push_back({scenes_[next_].name, shown.refresh});
        ++next_;
    }
    inner_.retrace(shown);
}

}  // namespace host
