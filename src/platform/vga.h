// The VGA card in mode 13h: screen memory at 0xA0000, the palette DAC behind its
// ports, and the input status register whose bit 3 is the vertical retrace.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint16_t DacWriteIndexPort = 0x3C8;
inline constexpr uint16_t DacDataPort = 0x3C9;
inline constexpr uint16_t InputStatusPort = 0x3DA;
inline constexpr uint8_t RetraceBit = 0x08;

// The 64000-byte screen, row pitch 320.
extern uint8_t* const VideoMemory;

// Video BIOS, interrupt 10h function 00h.
void setVideoMode(int mode);
int videoMode();

// Port I/O as the show sees it.
void outPort(uint16_t port, uint8_t value);
uint8_t inPort(uint16_t port);

// The DAC's 768 6-bit values, for scan-out and tests.
const uint8_t* dacEntries();

void vgaReset();

}  // namespace platform
