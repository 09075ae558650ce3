// The picture pulsing on the beat.
#pragma once

#include <cstdint>

namespace effects {

void raveLoad();
void raveStart();
void ravePulse();
void raveGlitch();
void raveStop();
void raveFrame();

// The effect's pseudo-random numbers, 0..32767: state 1 at program start,
// never reseeded.
uint32_t raveRandom();

// Back to program start: picture released, flags, flip count and the random
// state as they were (tests).
void raveReset();

}  // namespace effects
