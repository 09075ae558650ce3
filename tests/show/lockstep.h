// What every lockstep run of the real timeline and sound kit starts from and
// ends with, whatever effects it drives.
#pragma once

#include <cstdlib>
#include <vector>

#include "core/show_state.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "gfx/screen.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"

namespace testing_support {

// A PC at program start, with no sound card named by the environment.
inline void freshLockstepPc()
{
    for (const char* name : {"ULTRASND", "INTERWAVE", "BLASTER"}) unsetenv(name);
    core::resetShowState();
}

// The host the run is watched through, and a fresh black BackBuffer.
inline void attachLockstepPc(platform::Host& host, std::vector<uint8_t>& back)
{
    platform::pcSetHost(&host);
    back.assign(64000, 0);
    gfx::BackBuffer = gfx::DrawTarget = back.data();
}

// Everything the run left behind back to nothing.
inline void releaseLockstepPc() { core::resetShowState(); }

}  // namespace testing_support
