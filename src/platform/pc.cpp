#include "platform/pc.h"

#include "platform/console.h"
#include "platform/vga.h"

namespace platform {

void vgaRetraceBegins();

namespace {

// A PC with no monitor, no speakers and no keyboard.
class DetachedHost final : public Host {
public:
    void setVideoMode(int) override {}
    void retrace(const ScanOut&) override {}
    bool hasAudioOutput() const override { return false; }
    void audio(const int16_t*, size_t) override {}
    bool nextKey(int&) override { return false; }
};

DetachedHost detached;
Host* host = &detached;
RefreshHandler refreshHandler = nullptr;
uint32_t refreshCount = 0;
int32_t reportedPosition = -1;
int32_t reportedRow = -1;

}  // namespace

void pcSetHost(Host* h) { host = h ? h : &detached; }
Host& pcHost() { return *host; }

void pcRetrace()
{
    // Only the graphics mode is scanned out and counted; the brief mode switch
    // of the refresh measurement happens without a wait, so refresh 0 is the
    // first retrace of the title.
    if (videoMode() == 0x13) {
        const ScanOut shown{VideoMemory, dacEntries(), refreshCount, reportedPosition, reportedRow};
        host->retrace(shown);
        ++refreshCount;
    }
    vgaRetraceBegins();
    if (refreshHandler) refreshHandler();
    int key = 0;
    while (host->nextKey(key)) pushKey(key);
}

uint32_t pcRefreshCount() { return refreshCount; }

void pcSetRefreshHandler(RefreshHandler handler) { refreshHandler = handler; }

void pcReportMusicPosition(int32_t position, int32_t row)
{
    reportedPosition = position;
    reportedRow = row;
}

void pcReset()
{
    host = &detached;
    refreshHandler = nullptr;
    refreshCount = 0;
    reportedPosition = -1;
    reportedRow = -1;
    vgaReset();
    consoleReset();
}

}  // namespace platform
