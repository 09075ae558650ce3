// The display-refresh clock and the link to the sound system: the counters the
// timer interrupt advances, the wait for the next refresh, and the reading of
// the song position.
#pragma once

#include <cstdint>

namespace core {

using Hook = void (*)();

// Written by the timer interrupt, read (and, for the tick counters, reset) by
// the show. volatile: every test must read memory, as waitFrame's busy wait does.
extern volatile uint32_t frameCount;
extern volatile uint32_t tickCountA;
extern volatile uint32_t tickCountB;
extern volatile uint32_t tickCountC;
extern volatile Hook retraceHook;

// Written by the main program.
extern uint32_t musicPosition;
extern uint32_t musicRow;

// Sets up the sound system and loads "module.xm"; false when the user cancelled.
bool startSound();
// Starts the refresh-locked timer and the module.
void startMusic();
// Stops and frees the module and closes the sound system.
void stopSound();
// Returns once the next display refresh has begun.
void waitFrame();
// Updates musicPosition and musicRow from the player.
void readMusicPosition();

// Tests script the music: a source set here answers readMusicPosition instead of
// the player. nullptr restores the player.
using MusicPositionSource = void (*)(uint32_t& position, uint32_t& row);
void setMusicPositionSource(MusicPositionSource source);
// The music link back to nothing: no module, no player, no position source.
// The sound kit's own state is soundkitReset's.
void musicReset();

// The callbacks handed to the sound system's timer and player.
void onPreRetrace();
void onRetrace();
void onMusicSync(unsigned syncValue, unsigned position, unsigned row);

// Back to program start (tests).
void timingReset();

}  // namespace core
