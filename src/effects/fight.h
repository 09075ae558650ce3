// The staged fight.
#pragma once

#include <cstdint>

namespace effects {

void fightLoad();
void fightStart();
void fightAdvance();
void fightGrow();
void fightFinish();
void fightStop();
void fightFrame();
void fightOnSync();

// Hop heights above y = 60; only every fourth entry is read.
extern int32_t HopTable[128];

// What the frame handler moves, for the tests and the frame log.
struct FightState {
    float centreX;       // fighter T
    int32_t exitOffset;  // fighter K
    uint32_t dodge;
    uint32_t exit;
};
FightState fightState();
// Back to program start (tests).
void fightReset();

}  // namespace effects
