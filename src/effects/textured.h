// The swirling texture.
#pragma once

#include <cstdint>

namespace effects {

void texturedLoad();
void texturedStart();
void texturedFrame();
void texturedStop();

// Writes the ColumnShiftTable for refresh t: every ring turned by its own
// blend of three slow sines, the whole picture by one column per 32 refreshes.
void texturedShiftTable(uint32_t t);

// Back to the state before the first load (tests, a second show).
void texturedReset();

}  // namespace effects
