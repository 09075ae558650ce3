// The scenes a run actually reaches: the refresh where each one starts, found
// as the show runs, for --list-scenes and a recording's chapters.
#pragma once

#include <cstdint>

#include "core/scene_list.h"
#include "host/forwarding_host.h"
#include "platform/host.h"

namespace host {

// Notes the first refresh of each scene as the show runs, and the module's
// end should it come first.
// With `marks`, each scene's start is handed on as a chapter.
class SceneWatch final : public ForwardingHost {
public:
    explicit SceneWatch(platform::Host& inner, bool marks = false);

    void retrace(const platform::ScanOut& shown) override;
    void musicEnded(int32_t position, int32_t row) override;

    core::SceneRun run;

private:
    bool marks_;
};

}  // namespace host
