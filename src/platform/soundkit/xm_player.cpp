#include "platform/soundkit/xm_player.h"

#include <xmp.h>

#include <algorithm>
#include <memory>

namespace platform {
namespace {

xmp_context ctx(void* context) { return static_cast<xmp_context>(context); }

// Master volume (percent) that keeps the sum of every channel at full scale
// inside 16 bits. One channel at full volume, full-scale sample, hard left,
// comes out of the library at MixPeakPerChannel (amplification 0, volume 100).
constexpr int MixPeakPerChannel = 16384;
int masterVolumeFor(int channels)
{
    if (channels <= 0) return 100;
    return std::clamp(32767 * 100 / (MixPeakPerChannel * channels), 1, 100);
}

}  // namespace

XmPlayer::~XmPlayer()
{
    stop();
    if (context_) {
        if (loaded_) xmp_release_module(ctx(context_));
        xmp_free_context(ctx(context_));
    }
}

XmLoadResult XmPlayer::load(std::span<const uint8_t> file)
{
    if (!context_) context_ = xmp_create_context();
    if (!context_) return XmLoadResult::OutOfMemory;
    const int result = xmp_load_module_from_memory(ctx(context_), file.data(), static_cast<long>(file.size()));
    switch (result) {
    case 0: break;
    case -XMP_ERROR_FORMAT: return XmLoadResult::NotXm;
    case -XMP_ERROR_SYSTEM: return XmLoadResult::OutOfMemory;
    default: return XmLoadResult::Corrupt;
    }
    loaded_ = true;
    xmp_module_info info{};
    xmp_get_module_info(ctx(context_), &info);
    channels_ = info.mod ? info.mod->chn : 0;
    return XmLoadResult::Ok;
}

bool XmPlayer::start(int rate, bool mono, bool eightBit)
{
    if (!loaded_) return false;
    stop();
    int format = 0;
    if (mono) format |= XMP_FORMAT_MONO;
    if (eightBit) format |= XMP_FORMAT_8BIT;
    if (xmp_start_player(ctx(context_), rate, format) != 0) return false;
    // FastTracker 2 pans hard: full stereo separation, not the library's 70%.
    xmp_set_player(ctx(context_), XMP_PLAYER_MIX, 100);
    xmp_set_player(ctx(context_), XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    xmp_set_player(ctx(context_), XMP_PLAYER_AMP, 0);
    xmp_set_player(ctx(context_), XMP_PLAYER_VOLUME, masterVolumeFor(channels_));
    playing_ = true;
    return true;
}

bool XmPlayer::playTick(XmTick& tick)
{
    if (!playing_) return false;
    if (xmp_play_frame(ctx(context_)) != 0) {
        stop();
        return false;
    }
    // The record is large; one per player is enough.
    static thread_local xmp_frame_info info;
    xmp_get_frame_info(ctx(context_), &info);
    tick.position = info.pos;
    tick.pattern = info.pattern;
    tick.row = info.row;
    tick.frame = info.frame;
    tick.speed = info.speed;
    tick.bpm = info.bpm;
    tick.audio = std::span<const uint8_t>(static_cast<const uint8_t*>(info.buffer),
                                          static_cast<size_t>(std::max(info.buffer_size, 0)));
    return true;
}

void XmPlayer::stop()
{
    if (playing_) xmp_end_player(ctx(context_));
    playing_ = false;
}

}  // namespace platform
