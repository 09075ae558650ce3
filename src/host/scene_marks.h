// The show's scenes as a player marks them on its seek bar, and the run that
// finds the refresh where each one starts with the files actually loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/fast_forward.h"
#include "host/forwarding_host.h"
#include "platform/host.h"

namespace host {

// A scene starts where the timeline starts its first event (number `event`,
// at a music position and row), and its first refresh is the next one shown;
// the title, before the music, at refresh 0 (position and event -1).
struct SceneStart {
    const char* name;
    int32_t position;
    int32_t row;
    int32_t event = -1;
};

// The scenes in show order.
std::vector<SceneStart> showScenes();

// The scene of that name ("fight"; any case), or null.
const SceneStart* findScene(const std::vector<SceneStart>& scenes, const std::string& name);

// Where the scene starts, as --from would name it.
ShowPoint scenePoint(const SceneStart& scene);

struct SceneMark {
    const char* name;
    uint32_t refresh;  // the scene's first refresh
};

// Notes, as the show runs through it, the first refresh of each scene and how
// many refreshes there are. A scene whose position the module never reaches
// gets no mark.
class SceneSurvey final : public ForwardingHost {
public:
    SceneSurvey(platform::Host& inner, std::vector<SceneStart> scenes);

    void retrace(const platform::ScanOut& shown) override;
    // The show as a player plays it: no fading tail after the end.
    bool wantsAudioTail() const override { return false; }

    // The scenes found so far, in show order.
    const std::vector<SceneMark>& marks() const { return marks_; }
    // One past the last refresh shown.
    uint32_t refreshes() const { return refreshes_; }

private:
    std::vector<SceneStart> scenes_;
    size_t next_ = 0;
    std::vector<SceneMark> marks_;
    uint32_t refreshes_ = 0;
};

}  // namespace host
