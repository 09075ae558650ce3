// The swirling texture.
#pragma once

namespace effects {

void texturedLoad();
void texturedStart();
void texturedStop();

}  // namespace effects
