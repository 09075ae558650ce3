// The kit's set-up menu in text mode: card, port, IRQ, DMA, mixing rate and
// output mode.
#pragma once

#include "platform/soundkit/drivers.h"

namespace platform {

struct SetupChoice {
    int driver = SoundDriverNone;
    CardSettings card;
    int hostRate = 48000;
    int rateDivisor = 1;  // the card mixes at hostRate / rateDivisor
    int outputMode = SoundOutput16Stereo;
};

inline constexpr int SetupRateDivisors[] = {1, 2, 4};

// Shows the menu on the console and edits `choice` with the keys read; true on
// Enter, false on Esc (or when the input ends).
bool runSetupMenu(SetupChoice& choice);

}  // namespace platform
