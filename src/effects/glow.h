// Two glowing sprites circling the centre.
#pragma once

namespace effects {

void glowLoad();
void glowStart();
void glowStop();

}  // namespace effects
