// The module's instruments, synthesized at 44.1 kHz.
#pragma once

#include <vector>

#include "forge/xm_writer.h"

namespace forge {

inline constexpr double SynthRate = 44100.0;

// 1-based instrument numbers as the patterns use them.
enum Instrument : uint8_t {
    InsKick = 1,
    InsSnare,
    InsClap,
    InsClosedHat,
    InsOpenHat,
    InsCrash,
    InsBass,
    InsPadLeft,
    InsPadMiddle,
    InsPadRight,
    InsLead,
    InsPluck,
    InsStab,
    InsRiser,
    InstrumentCount = InsRiser
};

// Sets relative note and finetune so that a sample whose waveform sounds
// pitchHz at 44.1 kHz plays every note at its equal-tempered pitch (A-4 = 440 Hz).
void tuneSample(XmSample& sample, double pitchHz);

// All instruments, in the order of the enum above.
std::vector<XmInstrument> synthesizeInstruments();

}  // namespace forge
