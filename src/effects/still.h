// The still picture.
#pragma once

namespace effects {

void stillLoad();
void stillStart();
void stillFrame();
void stillStop();

// Back to the state before the first load (tests, a second show).
void stillReset();

}  // namespace effects
