// The warped textures.
#pragma once

namespace effects {

void coolLoad();
void coolStart();
void coolSwitch();
void coolStop();

}  // namespace effects
