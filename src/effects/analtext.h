// The shaded text tunnel.
#pragma once

namespace effects {

void analtextLoad();
void analtextStart();
void analtextStop();

}  // namespace effects
