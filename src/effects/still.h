// The still picture.
#pragma once

namespace effects {

void stillLoad();
void stillStart();
void stillStop();

}  // namespace effects
