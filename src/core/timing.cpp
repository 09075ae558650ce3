#include "core/timing.h"

#include "core/timeline.h"
#include "platform/pc.h"

namespace core {

volatile uint32_t frameCount = 0;
volatile uint32_t tickCountA = 0;
volatile uint32_t tickCountB = 0;
volatile uint32_t tickCountC = 0;
volatile Hook retraceHook = nullptr;

uint32_t musicPosition = 0;
uint32_t musicRow = 0;

void onPreRetrace()
{
    frameCount = frameCount + 1;
    tickCountA = tickCountA + 1;
    tickCountC = tickCountC + 1;
    tickCountB = tickCountB + 1;
}

void onRetrace()
{
    const Hook hook = retraceHook;
    if (hook) hook();
}

void onMusicSync(unsigned, unsigned, unsigned)
{
    const Hook hook = syncHook;
    if (hook) hook();
}

void waitFrame()
{
    // On the PC this spins on a word the timer interrupt writes; here every turn
    // of the loop lets the PC reach its next retrace, where that interrupt runs.
    const uint32_t first = frameCount;
    while (frameCount == first) platform::pcRetrace();
}

void timingReset()
{
    frameCount = 0;
    tickCountA = 0;
    tickCountB = 0;
    tickCountC = 0;
    retraceHook = nullptr;
    musicPosition = 0;
    musicRow = 0;
}

}  // namespace core
