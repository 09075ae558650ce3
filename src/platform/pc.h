// The emulated PC: which host it runs on, and the vertical retrace that drives
// everything. Every wait of the show ends up in pcRetrace(), which in this order
//   1. scans the frame now on the screen out to the host,
//   2. runs the refresh handler (the sound kit's timer interrupt), and
//   3. turns host input into waiting keys.
#pragma once

#include <cstdint>

#include "platform/host.h"

namespace platform {

// Mode 13h refreshes at 25.175 MHz / (800 x 449) = 70.0863 Hz, kept as an exact
// fraction so that samples and video frames per refresh never drift.
inline constexpr uint32_t RefreshRateNumerator = 125875;  // Hz x RefreshRateDenominator
inline constexpr uint32_t RefreshRateDenominator = 1796;
// The seconds refresh n starts at, n * 1796 / 125875.
constexpr double refreshSeconds(double refresh) { return refresh * RefreshRateDenominator / RefreshRateNumerator; }
// The programmable interval timer's input clock.
inline constexpr uint32_t PitClockHz = 1193182;

void pcSetHost(Host* host);
Host& pcHost();

// Advances the PC to the start of the next vertical retrace.
void pcRetrace();

// Retraces counted so far since mode 13h was first set for good (the first
// retrace is refresh 0).
uint32_t pcRefreshCount();

// The timer interrupt. The sound kit installs it; it runs once per retrace.
using RefreshHandler = void (*)();
void pcSetRefreshHandler(RefreshHandler handler);

// The position the kit last reported to the show, for the host's logs.
void pcReportMusicPosition(int32_t position, int32_t row);

// Forgets everything: host, handler, counters, screen, DAC, keys. Tests use it
// to start each case on a fresh machine.
void pcReset();

}  // namespace platform
