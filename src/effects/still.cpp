#include "effects/still.h"

#include <algorithm>
#include <cstring>

#include "core/timeline.h"
#include "data/members.h"
#include "data/picture.h"
#include "gfx/screen.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace effects {

namespace {

data::Picture still;

}  // namespace

void stillLoad() { data::loadPicture(still, data::member::Still); }

void stillStart()
{
    core::setFrameHandler(nullptr);
    // Black first, so the pixels never show in the previous effect's colours.
    gfx::blackOutDac();
    if (!still.empty())
        std::memcpy(platform::VideoMemory, still.pixels.data(),
                    std::min<size_t>(still.pixels.size(), platform::ScreenBytes));
    data::uploadPicturePalette(still);
    data::usePicturePalette(still);
    core::setFrameHandler(stillFrame);
}

// Nothing to draw, and nothing presented: the picture stays as it was put up.
void stillFrame() {}

void stillStop() { data::releasePicture(still); }

void stillReset() { still = data::Picture{}; }

}  // namespace effects
