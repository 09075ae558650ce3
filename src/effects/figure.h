// The dancing figure and the swing.
#pragma once

#include <cstdint>

namespace effects {

void figureLoad();
void figureStart();
void figureBeat();
void figureStop();
void figureFrame();
void figureOnSync();

// Background frame index per beat step, and the paths figureStart builds.
extern const int32_t FigureFrameSequence[8];
extern int32_t ApproachPath[64];
extern int32_t KnockPath[64];

int32_t figureBeatStep();
// Back to program start: flags, beat step and empty pictures (tests).
void figureReset();

}  // namespace effects
