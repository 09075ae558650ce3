// The XM player: libxmp, stepped one player tick at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Samples one tick lasts at the kit's reference rate of 48000 Hz: the player's
// 2.5 / BPM seconds, whole samples, as the library's own mixer counts them.
// The timer schedules ticks by this count whatever rate the audio is mixed at.
inline constexpr uint32_t TickClockRate = 48000;
constexpr uint32_t tickLength(int bpm) { return bpm > 0 ? TickClockRate * 5u / 2u / static_cast<uint32_t>(bpm) : 0; }

struct XmTick {
    int position = 0;
    int pattern = 0;
    int row = 0;
    int frame = 0;  // 0 on the first tick of a row
    int speed = 0;
    int bpm = 0;
    // The song has come to its end and gone back to its restart position (or a
    // jump has taken it to a part it played before): from here on it repeats.
    bool looped = false;
    std::span<const uint8_t> audio;  // the tick's samples in the started format
};

// The version of the player library in use ("4.5.0").
const char* xmLibraryVersion();

// The player library's own test of a file: true when it can play it, with the
// format's name as the library gives it ("Scream Tracker 3").
bool xmTestModule(std::span<const uint8_t> file, std::string& format);
// The same test of the file at `path`, reading only what the library's test
// reads but for the formats whose title xmTestModule keeps from it.
bool xmTestModuleFile(const char* path, std::string& format);

// A 64-bit hash of a module file's bytes (FNV-1a, taken four words at a
// time): what a level measured beforehand for that file is known by.
uint64_t xmFileHash(std::span<const uint8_t> file);

// A row as the player reached it.
struct XmRow {
    uint16_t position;
    uint16_t row;
};

enum class XmLoadResult { Ok, NotXm, Corrupt, OutOfMemory };

class XmPlayer {
public:
    XmPlayer() = default;
    XmPlayer(const XmPlayer&) = delete;
    XmPlayer& operator=(const XmPlayer&) = delete;
    ~XmPlayer();

    XmLoadResult load(std::span<const uint8_t> file);
    // The same module read by the library itself from the file at `path`,
    // which holds the bytes `soundingChannels` was counted from (0: not an XM
    // file): the caller need not keep those bytes while the library loads.
    XmLoadResult loadPath(const char* path, int soundingChannels);
    // The channels of an XM file that play something, for the worst-case
    // level; 0 for a file that is not XM.
    static int soundingChannels(std::span<const uint8_t> file);
    // Plays the song through once, unheard, and sets the mix level that brings
    // its loudest sample just under full scale. Without it the level is the one
    // at which every channel at full scale fits, whatever the module plays.
    void measureLevel();
    // The same measurement on a thread of its own, with a second copy of the
    // module made from `file` (the bytes load() took, kept alive by the
    // caller until the scan is over): the scan runs while the show goes on,
    // and start() or gain() waits for it only if it has not finished yet. The
    // level comes out the same as measureLevel's.
    void measureLevelAside(std::span<const uint8_t> file);
    // A level measureLevel gave before for this very song: taken as it is,
    // without playing the song through again.
    void useLevel(int gain);
    // Gain in percent of the library's amplification 0 at volume 100%; 0
    // before measureLevel.
    int gain();
    // rate in Hz; mono / eightBit select libxmp's output format. A silent
    // player still plays every tick but mixes nothing worth hearing.
    bool start(int rate, bool mono, bool eightBit, bool silent = false);
    // Plays one tick; false at the end of the module.
    bool playTick(XmTick& tick);
    void stop();
    bool playing() const { return playing_; }
    // The rows the song plays, in order, from its start until it ends or goes
    // back to play part of itself again; played unheard, and stopped after.
    std::vector<XmRow> playedRows();
    int channels() const { return channels_; }

private:
    XmLoadResult loaded(int result, int soundingChannels);
    // Takes the result of a scan begun by measureLevelAside.
    void awaitScan();

    void* context_ = nullptr;  // xmp_context
    bool loaded_ = false;
    bool playing_ = false;
    int channels_ = 0;
    int levelChannels_ = 0;  // the channels the worst-case level counts
    int gain_ = 0;
    int loops_ = 0;
    std::thread scan_;
    int scanResult_ = 0;  // the gain, or 0 when the copy could not be made
};

}  // namespace platform
