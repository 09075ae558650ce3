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

// Finetune steps per semitone that every player reads alike.
inline constexpr int FinetuneSteps = 16;

// Sets relative note and finetune so that a sample whose waveform sounds
// pitchHz at 44.1 kHz plays every note at its equal-tempered pitch (A-4 = 440 Hz),
// to the nearest sixteenth of a semitone; the finetune is a multiple of 8.
void tuneSample(XmSample& sample, double pitchHz);

// The waveform pitch nearest pitchHz that tuneSample tunes exactly: a
// waveform made at this pitch plays every note in tune.
double tunedPitch(double pitchHz);

// All instruments, in the order of the enum above.
std::vector<XmInstrument> synthesizeInstruments();

}  // namespace forge
