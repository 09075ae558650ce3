// The river landscape with the rising silhouette.
#pragma once

namespace effects {

void mushroomStart();
void mushroomFrame();
void mushroomStop();

}  // namespace effects
