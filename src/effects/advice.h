// The title card shown before the music.
#pragma once

namespace effects {

void adviceLoad();
void adviceShow();
void adviceRelease();

// Back to the state before the first load (tests, a second show).
void adviceReset();

}  // namespace effects
