// dadado-pack cue over an arbitrary file: it either refuses with a reason or
// writes a module whose sync commands read back, within XM's limits, and
// that the player loads whenever it loaded the original.
#include "fuzz_support.h"
#include "pack/cue.h"
#include "platform/soundkit/xm_player.h"
#include "platform/soundkit/xm_sync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::vector<uint8_t> in(bytes, bytes + size);
    pack::CueResult result;
    std::string error;
    if (!pack::addCues(in, result, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(error.empty());
    FUZZ_CHECK(result.channels >= 1 && result.channels <= 64);
    for (const int channel : result.cueChannels) FUZZ_CHECK(channel >= 1 && channel <= result.channels);
    FUZZ_CHECK(result.added >= 0 && result.added <= 146);
    platform::XmSyncTable sync;
    FUZZ_CHECK(sync.read(result.module) == platform::XmReadResult::Ok);
    FUZZ_CHECK(sync.channels() == static_cast<unsigned>(result.channels));
    platform::XmPlayer original, cued;
    if (original.load(in) == platform::XmLoadResult::Ok)
        FUZZ_CHECK(cued.load(result.module) == platform::XmLoadResult::Ok);
    return 0;
}
