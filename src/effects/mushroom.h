// The river landscape with the rising silhouette.
#pragma once

namespace effects {

void mushroomStart();
void mushroomFrame();
void mushroomStop();

// Back to the state before the first load (tests, a second show).
void mushroomReset();

}  // namespace effects
