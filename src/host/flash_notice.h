// Where the default show flashes more than three times a second over a
// quarter of the screen or more, as dadado-flashcheck finds it (each stretch
// covers what it prints; the tests run it and compare), and the notice that
// names them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace host {

struct FlashingStretch {
    const char* scenes;  // in words, as the notice says them
    uint32_t from;       // show time in seconds, from the title's first refresh
    uint32_t to;
};

extern const std::span<const FlashingStretch> FlashingStretches;

// "0:18-0:29"
std::string stretchTimes(const FlashingStretch& stretch);

// The notice, in lines of at most `width` characters, each ending in a line end.
std::string flashingNotice(size_t width = 78);

}  // namespace host
