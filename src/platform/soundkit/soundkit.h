// The sound system: card drivers, detection and set-up, the refresh-locked
// timer and the XM player with its sync commands. The show calls only these
// operations (and only from core/music.cpp); each returns an error code, 0 for
// success, unless noted.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/soundkit/xm_player.h"

namespace platform {

enum SoundErrorCode : int {
    SoundOk = 0,
    SoundErrorOutOfMemory,
    SoundErrorFileNotFound,
    SoundErrorFileRead,
    SoundErrorNotXm,
    SoundErrorCorruptModule,
    SoundErrorAudioOutput,
    SoundErrorNotInitialised,
    SoundErrorInvalidArgument,
    SoundErrorCount
};

// The kit's own text for an error code.
const char* soundErrorMessage(int code);

// Driver numbers, in detection order.
enum SoundDriverNumber : int {
    SoundDriverGus = 0,          // Gravis UltraSound, hardware mixing
    SoundDriverGusSoftware = 1,  // Gravis UltraSound, software mixing
    SoundDriverPas = 2,          // Pro Audio Spectrum
    SoundDriverWss = 3,          // Windows Sound System
    SoundDriverSb = 4,           // Sound Blaster series
    SoundDriverNone = 5,         // No Sound
    SoundDriverCount = 6
};

enum SoundOutputMode : int {
    SoundOutput16Stereo = 0,
    SoundOutput16Mono,
    SoundOutput8Stereo,
    SoundOutput8Mono,
    SoundOutputModeCount
};

// The selected card as soundInit runs it.
struct SoundCard {
    int driver = SoundDriverNone;
    const char* name = nullptr;              // the driver's name text
    const char* const* cardNames = nullptr;  // its card-type names
    int cardTypeCount = 0;
    int cardType = 1;  // 1-based index into cardNames
    int port = 0;
    int irq = 0;
    int dma = 0;
    int mixRate = 0;  // Hz
    int outputMode = SoundOutput16Stereo;
    const char* cardName() const { return cardNames[cardType - 1]; }
};

// What the host options ask of the kit (filled by main.cpp before the show).
struct SoundkitSettings {
    int forcedDriver = -1;       // --sound: the driver soundDetect selects, -1 for detection
    bool noRefreshSync = false;  // --no-refresh-sync: the refresh measurement fails
};
void soundkitSetSettings(const SoundkitSettings& settings);
// The drivers' names as --sound and the configuration file take them, by
// driver number.
inline constexpr std::string_view SoundDriverOptions[SoundDriverCount] = {"gus", "gus-sw", "pas", "wss", "sb", "none"};
// One of those names to its driver number; -1 otherwise.
int soundDriverFromOption(std::string_view option);

struct SoundModule;
struct SoundPlayer;

struct SoundPlayInfo {
    unsigned position = 0;  // song position (index into the order list)
    unsigned pattern = 0;
    unsigned row = 0;
    unsigned syncValue = 0;  // the last sync command's value
    unsigned speed = 0;
    unsigned bpm = 0;
};

using SoundTimerCallback = void (*)();
using SoundSyncCallback = void (*)(unsigned syncValue, unsigned position, unsigned row);

int soundSetDefaults();
int soundDetect();
int soundSelectedDriver();
// Interactive set-up in text mode; true when confirmed, false on Esc.
bool soundConfigMenu();
// Timer ticks (1193182 Hz) per display frame. When the measurement fails the
// period of the fixed fallback rate is stored and soundRefreshSyncFailed() is set.
int soundMeasureRefresh(int* period);
bool soundRefreshSyncFailed();
int soundInit();
const SoundCard& soundCard();
int soundLoadModule(const char* fileName, int loadSamples, void* reserved, SoundModule** module);
int soundStartTimer(int period, SoundTimerCallback beforeRetrace, SoundTimerCallback atRetraceStart,
                    SoundTimerCallback duringRetrace);
int soundPlayModule(SoundModule* module, int extraChannels, SoundPlayer** player);
int soundSetSyncCallback(SoundPlayer* player, SoundSyncCallback callback);
int soundGetInfo(SoundPlayer* player, SoundPlayInfo** info);
int soundStopModule(SoundModule* module);
int soundFreeModule(SoundModule* module);
int soundClose();
// Closes the kit, prints "MIDAS Error: " and the code's message, ends the
// program with status 255.
[[noreturn]] void soundError(int code);

// The tail a host may ask for (Host::wantsAudioTail): this many refreshes
// after the show stopped the music, the sound falling to silence over them.
inline constexpr uint32_t SoundTailRefreshes = 210;  // 3.0 s

// Refreshes per second of the running timer as an exact fraction (the display
// refresh, or 70/1 when the refresh could not be synchronised).
struct SoundTimerRate {
    uint32_t numerator;
    uint32_t denominator;
};
SoundTimerRate soundTimerRate();

// The level the module last started is mixed at (0 before one has started
// with sound): a host that plays the same module again, from the start, can
// hand it to soundKnowLevel for that run.
int soundMixLevel();
// The level of the next module to load, as soundMixLevel gave it for the same
// file in an earlier run: the load takes it instead of playing the whole song
// through to measure it. 0 (the default) measures.
void soundKnowLevel(int gain);
// A level measured beforehand for one file (the default music's, measured as
// it was built): the file of `size` bytes whose xmFileHash is `hash`, played
// by the player library of the version named. Every module loaded with those
// very bytes takes it, as one soundKnowLevel names; any other is measured.
void soundKnowFileLevel(uint64_t size, uint64_t hash, const char* library, int gain);

// Beyond the original kit: what the show's cue check asks of a loaded module.
class XmSyncTable;
// The module's sync commands; null for a format that has none (anything but XM).
const XmSyncTable* soundModuleSync(const SoundModule* module);
// Its format as the player names it ("Fast Tracker II", "Scream Tracker 3").
const char* soundModuleFormat(const SoundModule* module);
using SoundRow = XmRow;
// The rows the module plays, in order, from its start until it ends or goes
// back to play part of itself again. Played unheard on a copy, so the music
// still starts from its beginning as ever.
std::vector<SoundRow> soundModuleWalk(SoundModule* module);

// Forgets everything, settings included (tests).
void soundkitReset();

}  // namespace platform
