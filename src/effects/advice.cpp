#include "effects/advice.h"

#include <algorithm>
#include <cstring>

#include "data/members.h"
#include "data/picture.h"
#include "gfx/screen.h"
#include "platform/host.h"
#include "platform/vga.h"

namespace effects {

namespace {

data::Picture advice;

}  // namespace

void adviceLoad() { data::loadPicture(advice, data::member::Advice); }

void adviceShow()
{
    // The picture goes up behind a black DAC; the start-up's fade raises it.
    data::usePicturePalette(advice);
    gfx::blackOutDac();
    // One block, as a full-screen picture is laid out; never more than it holds.
    if (!advice.empty())
        std::memcpy(platform::VideoMemory, advice.pixels.data(),
                    std::min<size_t>(advice.pixels.size(), platform::ScreenBytes));
}

void adviceRelease() { data::releasePicture(advice); }

void adviceReset() { advice = data::Picture{}; }

}  // namespace effects
