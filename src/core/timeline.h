// The show's script: which function starts at which song position and row,
// and the main loop that walks it once per display refresh.
#pragma once

#include <cstdint>

#include "core/timing.h"

namespace core {

// The original packed these into 6 bytes; here the function pointer keeps its
// natural alignment, which nothing can observe.
struct TimelineEvent {
    uint8_t order;
    uint8_t row;
    Hook start;  // none marks the end record
};

inline constexpr int TimelineLength = 69;  // events, not counting the end record
extern const TimelineEvent Timeline[TimelineLength + 1];

extern volatile Hook frameHandler;
extern volatile Hook syncHook;
extern uint32_t nextEvent;

void setFrameHandler(Hook handler);
void setSyncHook(Hook hook);

// Runs the show over a table ending in an end record. Returns on a key (which is
// consumed) or at the end record.
void runTimeline(const TimelineEvent* table);
inline void runTimeline() { runTimeline(Timeline); }

void timelineReset();

}  // namespace core
