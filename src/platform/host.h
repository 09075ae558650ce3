// The one seam between the emulated PC and whatever it runs on: a window, a
// video file, or nothing at all. platform/ calls these; host/ implements them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/textmode.h"

namespace platform {

inline constexpr int ScreenWidth = 320;
inline constexpr int ScreenHeight = 200;
inline constexpr size_t ScreenBytes = 64000;
inline constexpr size_t DacBytes = 768;

// A 6-bit DAC level (0 to 63) as the 8-bit colour the screen shows, the
// nearest: (v * 255 + 31) / 63.
constexpr uint8_t dacTo8(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

// The music key of a song position and row, the order in which the show
// compares them: position * 64 + row.
constexpr uint32_t musicKey(uint32_t position, uint32_t row) { return position * 64 + row; }

// What the monitor shows at one vertical retrace.
struct ScanOut {
    const uint8_t* screen;  // 64000 palette indices, rows top to bottom
    const uint8_t* dac;     // 256 x (r, g, b), 6-bit values as held by the DAC
    uint32_t refresh;       // 0 = the first retrace after the title's mode 13h
    int32_t musicPosition;  // song position last handed to the show, -1 before the music
    int32_t musicRow;       // row last handed to the show, -1 before the music
};

class Host {
public:
    virtual ~Host() = default;
    // 0x13 opens the picture, 0x03 returns to text.
    virtual void setVideoMode(int mode) = 0;
    // The text screen, after every change while text mode 3 is set (the mode
    // set's blank screen included). A host with a screen draws it.
    virtual void showText(const TextScreen& text) { (void)text; }
    // Called once per refresh while mode 13h is set; a real-time host sleeps here
    // until the refresh is due.
    virtual void retrace(const ScanOut& shown) = 0;
    // Whether a sound card can be found on this host (the kit's detection asks).
    virtual bool hasAudioOutput() const = 0;
    // Whether the samples passed to audio() are used at all. A host that only
    // needs the player's position may let the kit skip mixing.
    virtual bool wantsAudio() const { return hasAudioOutput(); }
    // The output rate the kit mixes at.
    virtual int audioRate() const { return 48000; }
    // This refresh's samples, interleaved stereo.
    virtual void audio(const int16_t* stereo, size_t frames) = 0;
    // A key press (or a request to end, such as a window's close button) that has
    // arrived since the last call. Returns false when none is waiting.
    virtual bool nextKey(int& key) = 0;
    // Whether keys come from this host itself (a window's keyboard) rather than
    // only from a terminal: a key read in text mode then waits on nextKey().
    virtual bool hasKeyboard() const { return false; }
    // The module has played to its end or gone back to play part of itself
    // again, after `position`:`row`; reported once, at the retrace where it
    // happened. A host nobody presses keys on ends the show then; a window
    // lets the music play on.
    virtual void musicEnded(int32_t position, int32_t row) { (void)position, (void)row; }
    // Whether the kit, when the show stops the music, plays it on for a short
    // tail that fades to silence, so that a file does not end on a cut note.
    // The tail's refreshes go through retrace() and audio() like any other.
    virtual bool wantsAudioTail() const { return false; }
    // A chapter of the show (a scene, named) begins with the refresh handed
    // over next. A video file marks it; other hosts let it pass.
    virtual void chapter(const char* title) { (void)title; }
    // Why the run ended as it did, told before finish() for a viewer who sees
    // no terminal (the archive that was not found). A host with a screen shows
    // it beside the last text screen; stderr has it anyway.
    virtual void explain(const char* text) { (void)text; }
    // Called once after the program has finished with the PC (normal end).
    virtual void finish() {}
    // Asked after finish(): whether the whole program is to run again (a
    // window playing the show in a loop, until someone pressed a key).
    virtual bool showAgain() const { return false; }
};

}  // namespace platform
