/*
 * Runs the show's main loop: wait for a frame, call the current frame handler, read the song
 * position, and start the next event once the music reaches it.
 */
#include "core/timeline.h"

#include "gfx/screen.h"
#include "platform/console.h"
#include "platform/host.h"

namespace core {

volatile Hook frameHandler = nullptr;
volatile Hook syncHook = nullptr;
uint32_t nextEvent = 0;

void setFrameHandler(Hook handler) { frameHandler = handler; }
void setSyncHook(Hook hook) { syncHook = hook; }

void runTimeline(const TimelineEvent* table)
{
    retraceHook = gfx::fadeTick;
    bool ended = false;
    for (;;) {
        if (platform::keyWaiting() || ended) break;
        waitFrame();
        // Copied once, so the test and the call see the same handler.
        const Hook handler = frameHandler;
        if (handler) handler();
        readMusicPosition();
        const TimelineEvent& event = table[nextEvent];
        if (!event.start) {
            ended = true;
            continue;
        }
        const uint32_t eventKey = platform::musicKey(event.order, event.row);
        const uint32_t musicKey = platform::musicKey(musicPosition, musicRow);
        // At most one event starts per frame; events with equal keys start on successive frames.
        if (eventKey > musicKey) continue;
        event.start();
        ++nextEvent;
    }
    // Takes the key that stopped the show; after a normal end this could wait for one.
    if (!ended) platform::readKey();
}

void timelineReset()
{
    frameHandler = nullptr;
    syncHook = nullptr;
    nextEvent = 0;
}

}  // namespace core
