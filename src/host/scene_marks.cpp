#include "host/scene_marks.h"

#include <algorithm>
#include <cctype>
#include <utility>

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

namespace host {

std::vector<SceneStart> showScenes()
{
    // A scene is where the timeline starts an effect.
    struct Named {
        core::Hook start;
        const char* name;
    };
    static const Named starts[] = {
        {effects::mushroomStart, "mushroom"}, {effects::raveStart, "rave"},
        {effects::stillStart, "still"},       {effects::texturedStart, "textured"},
        {effects::glowStart, "glow"},         {effects::figureStart, "figure"},
        {effects::analtextStart, "analtext"}, {effects::fightStart, "fight"},
        {effects::coolStart, "cool"},         {effects::slidesShowOpas1, "slides"},
        {effects::creditsStart, "credits"},
    };
    std::vector<SceneStart> scenes{{"title", -1, 0}};
    for (const core::TimelineEvent* event = core::Timeline; event->start; ++event) {
        for (const Named& named : starts)
            if (event->start == named.start) scenes.push_back({named.name, event->order, event->row});
    }
    return scenes;
}

const SceneStart* findScene(const std::vector<SceneStart>& scenes, const std::string& name)
{
    const auto same = [&](const char* candidate) {
        const std::string other(candidate);
        return other.size() == name.size() &&
               std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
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
    }
    return point;
}

SceneSurvey::SceneSurvey(platform::Host& inner, std::vector<SceneStart> scenes)
    : ForwardingHost(inner), scenes_(std::move(scenes))
{
}

void SceneSurvey::retrace(const platform::ScanOut& shown)
{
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
