// The credits scroller.
#pragma once

#include "gfx/text.h"

namespace effects {

void creditsLoad();
void creditsStart();
void creditsStop();
void creditsFrame();
void creditsOnSync();

inline constexpr int CreditsLineCount = 45;
// Holds 46 entries, one more than CreditsLineCount, so index 45 is still valid.
extern const gfx::TextLine CreditsLines[CreditsLineCount + 1];

// Back to the state before the first load (tests, a second show).
void creditsReset();

}  // namespace effects
