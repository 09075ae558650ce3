#include "platform/vga.h"

#include <array>
#include <cstring>

#include "platform/pc.h"
#include "platform/textmode.h"

namespace platform {
namespace {

std::array<uint8_t, ScreenBytes> screenMemory{};
std::array<uint8_t, 768> dac{};
uint8_t dacWriteIndex = 0;
int dacComponent = 0;
int mode = 0x03;
// The PC's "now" is either at the start of a retrace or in the display period
// after it. Polling the status register moves time on to the next edge, so a
// loop that waits for the retrace bit costs exactly one refresh.
bool inRetrace = true;

}  // namespace

uint8_t* const VideoMemory = screenMemory.data();

void setVideoMode(int newMode)
{
    mode = newMode;
    // The BIOS mode set clears the screen memory, the text screen's too.
    screenMemory.fill(0);
    if (newMode == 0x03) textClear();
    pcHost().setVideoMode(newMode);
    if (newMode == 0x03) pcHost().showText(textScreen());
}

int videoMode() { return mode; }

void outPort(uint16_t port, uint8_t value)
{
    switch (port) {
    case DacWriteIndexPort:
        dacWriteIndex = value;
        dacComponent = 0;
        break;
    case DacDataPort:
        dac[dacWriteIndex * 3 + dacComponent] = value & 0x3F;
        if (++dacComponent == 3) {
            dacComponent = 0;
            dacWriteIndex = static_cast<uint8_t>(dacWriteIndex + 1);
        }
        break;
    default: break;
    }
}

uint8_t inPort(uint16_t port)
{
    if (port != InputStatusPort) return 0xFF;
    if (inRetrace) {
        inRetrace = false;
        return 0;
    }
    pcRetrace();
    return RetraceBit;
}

const uint8_t* dacEntries() { return dac.data(); }

// Called by the PC at each retrace.
void vgaRetraceBegins() { inRetrace = true; }

void vgaReset()
{
    screenMemory.fill(0);
    dac.fill(0);
    dacWriteIndex = 0;
    dacComponent = 0;
    mode = 0x03;
    inRetrace = true;
    textClear();
}

}  // namespace platform
