// The dancing figure and the swing.
#pragma once

namespace effects {

void figureLoad();
void figureStart();
void figureBeat();
void figureStop();

}  // namespace effects
