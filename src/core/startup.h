// The program's entry: the straight-line sequence from the archive to the
// closing text.
#pragma once

#include <string_view>

namespace core {

// The closing text, code page 437.
extern const std::string_view ClosingText;

// The title's refreshes: 128 fade-in steps, 70 held, 128 fade-out steps. No
// key is read before the last of them.
inline constexpr unsigned TitleRefreshes = 128 + 70 + 128;

using Loader = void (*)();
// Every effect's loader, run once in this order; a null entry ends the list.
extern const Loader LoaderList[];

// Runs the whole program on the PC. Returns the exit status.
int runShow();

}  // namespace core
