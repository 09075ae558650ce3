// The screen, the palette DAC, presentation and the timed fade engine.
#pragma once

#include <cstdint>

namespace gfx {

// The 320x200 off-screen frame every effect draws into, and the target of the
// clipped blits. The start-up sets both once.
extern uint8_t* BackBuffer;
extern uint8_t* DrawTarget;

// The fade engine's state, shared between the starters and fadeTick (which runs
// in the timer interrupt).
struct FadeState {
    volatile int32_t level = 0;
    volatile int32_t step = 1;
    volatile uint32_t fadingIn = 0;
    volatile uint32_t fadingOut = 0;
    volatile uint32_t toWhite = 0;
    volatile uint32_t finishPending = 0;
};
extern FadeState Fade;

extern uint8_t CurrentPalette[768];

// Copies the BackBuffer to VideoMemory.
void presentFrame();

void setDacRange(const uint8_t* source, int first, int count);
void blackOutDac();
void setDacScaled(const uint8_t* source, int first, int count, int level);
void setDacWhitened(const uint8_t* source, int first, int count, int level);
void setCurrentPalette(const uint8_t* source);

// Returns at the start of a vertical retrace (polls the status register).
void waitRetraceStart();

void fadeTick();
void startFadeIn();
void startWhiteFlash();
void startFadeOut();
void startFastFadeOut();

void screenReset();

}  // namespace gfx
