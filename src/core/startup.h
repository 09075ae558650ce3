// The program's entry: the straight-line sequence from the archive to the
// closing text.
#pragma once

#include <string_view>


namespace core {

// The closing text, code page 437.
extern const std::string_view ClosingText;

using Loader = void (*)();
// Every effect's loader, run once in this order; a null entry ends the list.
extern const Loader LoaderList[];

// Runs the whole program on the PC. Returns the exit status.
int runShow();

}  // namespace core
