// The credits scroller.
#pragma once

namespace effects {

void creditsLoad();
void creditsStart();
void creditsStop();

}  // namespace effects
