// The still picture.
#pragma once

namespace effects {

void stillLoad();
void stillStart();
void stillFrame();
void stillStop();

}  // namespace effects
