// The staged fight.
#pragma once

namespace effects {

void fightLoad();
void fightStart();
void fightAdvance();
void fightGrow();
void fightFinish();
void fightStop();

}  // namespace effects
