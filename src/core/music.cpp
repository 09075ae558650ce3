// The program's side of the sound system: start-up and shutdown, and the
// reading of the song position. The callbacks and the counters they advance
// live in timing.cpp.
#include <cstdio>

#include "core/cue_check.h"
#include "core/timing.h"
#include "platform/console.h"
#include "platform/soundkit/soundkit.h"
#include "platform/vga.h"

namespace core {
namespace {

constexpr int KeyEsc = 27;

constexpr char RefreshWarning[] = "Warning! Unable to synchronize to display refresh!\n"
                                  "This can lead to problems in music output and flickering.\n"
                                  "This usually happens only when running under Windows 95 - please consider\n"
                                  "running DOS programs in DOS instead.\n"
                                  "Press Esc to quit or any other key to continue\n";

// Measured in startSound and handed to the timer in startMusic, so startMusic depends on a
// completed startSound.
int refreshPeriod = 0;
platform::SoundModule* module = nullptr;
platform::SoundPlayer* player = nullptr;

// Hands every code other than SoundOk to the sound system's own error handler; callers look at no
// result themselves.
void check(int error)
{
    if (error != platform::SoundOk) platform::soundError(error);
}

}  // namespace

// Returns false when the user leaves the setup menu or answers the refresh warning with Esc; no
// module has been loaded by then. On true the module is loaded but silent until startMusic.
bool startSound()
{
    platform::soundSetDefaults();
    platform::soundDetect();
    const int driver = platform::soundSelectedDriver();
    if (driver != platform::SoundDriverGus && driver != platform::SoundDriverSb) {
        if (!platform::soundConfigMenu()) return false;
    }

    // The refresh is measured in mode 13h, the mode runShow later sets for the show. Text mode
    // comes back before the warning and the card line are printed.
    platform::setVideoMode(0x13);
    check(platform::soundMeasureRefresh(&refreshPeriod));
    platform::setVideoMode(0x03);

    if (platform::soundRefreshSyncFailed()) {
        platform::consolePrint(RefreshWarning);
        if (platform::readKey() == KeyEsc) {
            // With nothing to read the key from, the end of input answered for
            // the user; say so, or the run just stops without a word.
            if (platform::keyInputEnded())
                std::fputs("dadado: the refresh warning waits for a key, and standard input has ended (no "
                           "terminal): taken as Esc, so the show does not start\n",
                           stderr);
            return false;
        }
    }

    platform::soundInit();

    const platform::SoundCard& card = platform::soundCard();
    char line[256];
    std::snprintf(line, sizeof line, "Using %s\n%s, using port %X, IRQ %i and DMA %i\n", card.name, card.cardName(),
                  static_cast<unsigned>(card.port), card.irq, card.dma);
    platform::consolePrint(line);
    platform::consolePrint("Loading music\n");

    check(platform::soundLoadModule("module.xm", 1, nullptr, &module));
    reportMissingCues(module, "module.xm");
    return true;
}

// The timer gets the period measured in startSound. The sync callback goes last because it is
// attached to the player, which soundPlayModule fills in.
void startMusic()
{
    check(platform::soundStartTimer(refreshPeriod, onPreRetrace, nullptr, onRetrace));
    platform::soundPlayModule(module, 0, &player);
    check(platform::soundSetSyncCallback(player, onMusicSync));
}

// Runs from user to owner: playback stops before the module is freed, and the sound system closes
// after both.
void stopSound()
{
    platform::soundStopModule(module);
    check(platform::soundFreeModule(module));
    platform::soundClose();
    module = nullptr;
    player = nullptr;
}

namespace {

// While null, readMusicPosition asks the sound system instead.
MusicPositionSource positionSource = nullptr;

}  // namespace

void setMusicPositionSource(MusicPositionSource source) { positionSource = source; }

// Called by runTimeline once a frame to refresh musicPosition and musicRow. Without a position
// source it needs the player from startMusic; with one it returns before touching the player.
void readMusicPosition()
{
    if (positionSource) {
        uint32_t position = 0, row = 0;
        positionSource(position, row);
        musicPosition = position;
        musicRow = row;
        return;
    }
    platform::SoundPlayInfo* info = nullptr;
    check(platform::soundGetInfo(player, &info));
    musicPosition = info->position;
    musicRow = info->row;
}

// Forgets the pointers without freeing anything, so resetShowState closes the sound kit before
// calling it.
void musicReset()
{
    refreshPeriod = 0;
    module = nullptr;
    player = nullptr;
    positionSource = nullptr;
}

}  // namespace core
