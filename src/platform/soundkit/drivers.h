// The kit's six card drivers, keyed by driver number, and how each finds its
// card. Detection reads only what it is given, so a table of environments can
// drive it.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "platform/soundkit/soundkit.h"

namespace platform {

// What a driver's detection may look at.
struct SoundEnvironment {
    const char* ultrasnd = nullptr;   // "ULTRASND", unset when null
    const char* interwave = nullptr;  // "INTERWAVE"
    const char* blaster = nullptr;    // "BLASTER"
    bool hostAudio = false;           // the host has an audio output
};

struct CardSettings {
    int cardType = 1;
    int port = 0;
    int irq = 0;
    int dma = 0;
};

struct SoundDriver {
    const char* name;
    std::span<const char* const> cardNames;
    CardSettings defaults;
    // Finds the card and its settings; false when it is not there.
    bool (*detect)(const SoundEnvironment& environment, CardSettings& found);
    // Choices the set-up menu offers.
    std::span<const int> ports;
    std::span<const int> irqs;
    std::span<const int> dmas;
};

extern const std::array<SoundDriver, SoundDriverCount> SoundDrivers;

// "ULTRASND=220,1,1,11,5": port (hex), play DMA, record DMA, IRQ, MIDI IRQ.
bool parseUltrasnd(std::string_view value, CardSettings& card);
// "BLASTER=A220 I5 D1 H5 T6": port (hex), IRQ, 8-bit DMA, 16-bit DMA, type.
bool parseBlaster(std::string_view value, CardSettings& card);

// The first driver, in number order, that finds its card (No Sound always does).
int detectSoundDriver(const SoundEnvironment& environment, CardSettings& found);

}  // namespace platform
