// The title card shown before the music.
#pragma once

namespace effects {

void adviceLoad();
void adviceShow();
void adviceRelease();

}  // namespace effects
