// The picture pulsing on the beat.
#pragma once

namespace effects {

void raveLoad();
void raveStart();
void ravePulse();
void raveGlitch();
void raveStop();

}  // namespace effects
