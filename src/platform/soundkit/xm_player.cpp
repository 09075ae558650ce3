#include "platform/soundkit/xm_player.h"

#include <xmp.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "data/hash.h"
#include "platform/soundkit/xm_module.h"
#include "system/input_file.h"
#include "system/threads.h"

namespace platform {
namespace {

xmp_context ctx(void* context) { return static_cast<xmp_context>(context); }

// Mix levels are gains in percent of the library's amplification 0 at master
// volume 100%. There one channel at full volume, playing a full-scale sample
// panned hard to one side, peaks at MixPeakPerChannel.
constexpr int MixPeakPerChannel = 8192;
constexpr int MaxAmplification = 3;
constexpr int MaxGain = 100 << MaxAmplification;
// Peak the measured mix is brought to: 2 dB under full scale, since the
// mix measured at the scan rate peaks up to 1 dB lower than the one played.
constexpr int TargetPeak = 26000;
constexpr int ScanRate = 12000;
constexpr int MaxScanTicks = 200000;

// FastTracker 2 scales its mix by the channel count so that every channel at
// full scale still fits in 16 bits.
int worstCaseGain(int channels)
{
    return std::clamp(32767 * 100 / (MixPeakPerChannel * std::max(channels, 1)), 1, MaxGain);
}

struct LibraryLevel {
    int amplification;
    int volume;  // percent
};

// The largest amplification that leaves the master volume at least 50%.
LibraryLevel libraryLevel(int gain)
{
    for (int amplification = MaxAmplification; amplification > 0; --amplification) {
        const int volume = gain >> amplification;
        if (volume >= 50) return {amplification, std::min(volume, 100)};
    }
    return {0, std::clamp(gain, 1, 100)};
}

void applyLevel(xmp_context context, int gain)
{
    const LibraryLevel level = libraryLevel(gain);
    xmp_set_player(context, XMP_PLAYER_AMP, level.amplification);
    xmp_set_player(context, XMP_PLAYER_VOLUME, level.volume);
}

// Plays the song through once at the scan rate on a context that holds it and
// returns the gain that brings its loudest sample to the target peak.
int scanForGain(xmp_context context, int channels)
{
    const int scanGain = worstCaseGain(channels);
    if (xmp_start_player(context, ScanRate, 0) != 0) return 0;
    xmp_set_player(context, XMP_PLAYER_MIX, 100);
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    applyLevel(context, scanGain);
    // At the worst-case level nothing clips, so the peak seen is the real one.
    int peak = 0;
    xmp_frame_info info;
    for (int tick = 0; tick < MaxScanTicks && xmp_play_frame(context) == 0; ++tick) {
        xmp_get_frame_info(context, &info);
        if (info.loop_count > 0) break;
        const auto* samples = static_cast<const int16_t*>(info.buffer);
        for (int i = 0; i < info.buffer_size / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    xmp_end_player(context);
    return peak > 0
               ? std::clamp(static_cast<int>(static_cast<int64_t>(scanGain) * TargetPeak / peak), scanGain, MaxGain)
               : scanGain;
}

}  // namespace

XmPlayer::~XmPlayer()
{
    if (scan_.joinable()) scan_.join();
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
    return loaded(xmp_load_module_from_memory(ctx(context_), file.data(), static_cast<long>(file.size())),
                  soundingChannels(file));
}

XmLoadResult XmPlayer::loadPath(const char* path, int sounding)
{
    if (!context_) context_ = xmp_create_context();
    if (!context_) return XmLoadResult::OutOfMemory;
    return loaded(xmp_load_module(ctx(context_), path), sounding);
}

int XmPlayer::soundingChannels(std::span<const uint8_t> file)
{
    XmModule xm;
    return readXmModule(file, xm, nullptr, false) == XmReadResult::Ok
               ? std::max(1, static_cast<int>(xmSoundingChannels(xm)))
               : 0;
}

XmLoadResult XmPlayer::loaded(int result, int sounding)
{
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
    // The worst case counts only the channels that play: a channel that holds
    // nothing, or nothing but sync commands, adds nothing to the mix.
    levelChannels_ = sounding > 0 ? sounding : channels_;
    return XmLoadResult::Ok;
}

bool XmPlayer::start(int rate, bool mono, bool eightBit, bool silent)
{
    if (!loaded_) return false;
    awaitScan();
    stop();
    int format = 0;
    if (mono) format |= XMP_FORMAT_MONO;
    if (eightBit) format |= XMP_FORMAT_8BIT;
    if (xmp_start_player(ctx(context_), rate, format) != 0) return false;
    // FastTracker 2 pans hard: full stereo separation, not the library's 70%.
    xmp_set_player(ctx(context_), XMP_PLAYER_MIX, 100);
    xmp_set_player(ctx(context_), XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    applyLevel(ctx(context_), gain_ > 0 ? gain_ : worstCaseGain(levelChannels_));
    // Muted channels still take every effect; only the mixer skips them. The
    // library keeps a channel's mute from one start to the next.
    for (int channel = 0; channel < channels_; ++channel) xmp_channel_mute(ctx(context_), channel, silent ? 1 : 0);
    playing_ = true;
    loops_ = 0;
    return true;
}

void XmPlayer::measureLevel()
{
    if (!loaded_) return;
    awaitScan();
    stop();
    if (const int gain = scanForGain(ctx(context_), levelChannels_); gain > 0) gain_ = gain;
}

void XmPlayer::measureLevelAside(std::span<const uint8_t> file)
{
    if (!loaded_) return;
    if (!sys::HasThreads) {
        // A build without threads: measured now, in place.
        measureLevel();
        return;
    }
    awaitScan();
    scanResult_ = 0;
    const int channels = levelChannels_;
    try {
        scan_ = std::thread([this, file, channels] {
            xmp_context copy = xmp_create_context();
            if (!copy) return;
            if (xmp_load_module_from_memory(copy, file.data(), static_cast<long>(file.size())) == 0) {
                scanResult_ = scanForGain(copy, channels);
                xmp_release_module(copy);
            }
            xmp_free_context(copy);
        });
    } catch (const std::system_error&) {
        measureLevel();  // no thread to be had: measure now
    }
}

void XmPlayer::useLevel(int gain)
{
    awaitScan();
    if (gain > 0) gain_ = std::min(gain, MaxGain);
}

void XmPlayer::awaitScan()
{
    if (!scan_.joinable()) return;
    scan_.join();
    if (scanResult_ > 0) gain_ = scanResult_;
    else measureLevel();  // the copy could not be made: measure on the module itself
}

int XmPlayer::gain()
{
    awaitScan();
    return gain_;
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
    tick.looped = info.loop_count > loops_;
    loops_ = info.loop_count;
    tick.audio = std::span<const uint8_t>(static_cast<const uint8_t*>(info.buffer),
                                          static_cast<size_t>(std::max(info.buffer_size, 0)));
    return true;
}

std::vector<XmRow> XmPlayer::playedRows()
{
    std::vector<XmRow> rows;
    // Any rate will do: only the ticks count, and nothing is mixed.
    if (!start(4000, true, false, true)) return rows;
    XmTick tick;
    for (int ticks = 0; ticks < MaxScanTicks && playTick(tick) && !tick.looped; ++ticks)
        if (tick.frame == 0) rows.push_back({static_cast<uint16_t>(tick.position), static_cast<uint16_t>(tick.row)});
    stop();
    return rows;
}

void XmPlayer::stop()
{
    if (playing_) xmp_end_player(ctx(context_));
    playing_ = false;
}

const char* xmLibraryVersion() { return xmp_version; }

uint64_t xmFileHash(std::span<const uint8_t> file)
{
    // FNV-1a over little-endian 64-bit words, four hashes side by side on every
    // fourth word (one at a time, each multiply waits for the one before); the
    // four then go byte by byte into one, and the bytes left over after them.
    constexpr uint64_t Basis = data::Fnv1aBasis;
    constexpr uint64_t Prime = data::Fnv1aPrime;
    const auto word = [](const uint8_t* p) {
        uint64_t w = 0;
        if constexpr (std::endian::native == std::endian::little) std::memcpy(&w, p, sizeof w);
        else
            for (int b = 7; b >= 0; --b) w = (w << 8) | p[b];
        return w;
    };
    uint64_t lanes[4] = {Basis, Basis, Basis, Basis};
    size_t at = 0;
    for (; at + 32 <= file.size(); at += 32)
        for (size_t k = 0; k < 4; ++k) lanes[k] = (lanes[k] ^ word(file.data() + at + 8 * k)) * Prime;
    uint64_t hash = Basis;
    for (const uint64_t lane : lanes)
        for (int b = 0; b < 8; ++b) hash = data::fnv1aStep(hash, static_cast<uint8_t>(lane >> (8 * b)));
    return data::fnv1a64(file.data() + at, file.size() - at, hash);
}

namespace {

bool startsWith(std::span<const uint8_t> file, size_t at, const char (&text)[5])
{
    return file.size() >= at + 4 && std::memcmp(file.data() + at, text, 4) == 0;
}

bool isOctaMed(std::span<const uint8_t> file)
{
    return startsWith(file, 0, "MMD0") || startsWith(file, 0, "MMD1") || startsWith(file, 0, "MMD2") ||
           startsWith(file, 0, "MMD3");
}

bool titleLengthIsRead(std::span<const uint8_t> file) { return isOctaMed(file) || startsWith(file, 0, "PSM "); }

std::string formatOf(const xmp_test_info& info) { return {info.type, strnlen(info.type, sizeof info.type)}; }

// The library's test reads the module's title as well as its format, and for
// two formats it takes the title's length from a 32-bit field of the file as
// a signed int: a length of 2 GiB or more (or a field the file ends before,
// read as all ones) comes out negative, and the title reader then copies the
// rest of the file into a 64-byte buffer on its stack. Those tests decide on
// the signature alone and the show never uses the title, so a file of either
// format is tested as a copy that leads the title reader to a length of 0:
// the verdict and the format's name are the file's own.
std::vector<uint8_t> withoutTitle(std::span<const uint8_t> file)
{
    std::vector<uint8_t> copy;
    // OctaMED (MMD0 to MMD3): the title sits where an offset at byte 32 says,
    // and no offset means no title.
    if (isOctaMed(file)) {
        copy.assign(file.begin(), file.end());
        copy.resize(std::max<size_t>(copy.size(), 36));
        std::fill(copy.begin() + 32, copy.begin() + 36, uint8_t{0});
        return copy;
    }
    // Epic MegaGames MASI: past the header a 32-bit skip leads to a "TITL"
    // chunk and its length. A skip to the end of the file finds none. (A file
    // too short to hold the skip ends before any chunk.)
    if (startsWith(file, 0, "PSM ") && file.size() >= 20 && file[7] == 0 && startsWith(file, 8, "FILE")) {
        copy.assign(file.begin(), file.end());
        const uint32_t toEnd = static_cast<uint32_t>(file.size() - 20);
        for (int b = 0; b < 4; ++b) copy[16 + b] = static_cast<uint8_t>(toEnd >> (8 * b));
    }
    return copy;
}

}  // namespace

bool xmTestModule(std::span<const uint8_t> file, std::string& format)
{
    format.clear();
    if (file.empty()) return false;
    const std::vector<uint8_t> copy = withoutTitle(file);
    if (!copy.empty()) file = copy;
    xmp_test_info info{};
    if (xmp_test_module_from_memory(file.data(), static_cast<long>(file.size()), &info) != 0) return false;
    format = formatOf(info);
    return true;
}

bool xmTestModuleFile(const char* path, std::string& format)
{
    format.clear();
    std::FILE* file = sys::openRegularFile(path);
    if (!file) return false;
    uint8_t head[4];
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (!titleLengthIsRead(std::span<const uint8_t>(head, got))) {
        xmp_test_info info{};
        if (xmp_test_module(path, &info) != 0) return false;
        format = formatOf(info);
        return true;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    return sys::readWholeFile(path, bytes, SIZE_MAX, error) && xmTestModule(bytes, format);
}

}  // namespace platform
