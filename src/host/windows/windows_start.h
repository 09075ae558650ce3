// What a Windows program has to do for itself that a Linux one gets from its
// terminal. dadado.exe is a windows program, so Explorer opens no console
// window for it; started from cmd or PowerShell it writes to that console.
#pragma once
#ifdef _WIN32

#include <cstddef>
#include <string>

namespace host {

struct WindowsStart {
    // Started from a console, or with its output sent somewhere (a file, a pipe).
    bool fromConsole = false;
};

// First thing in main: attaches to the console of the program that started
// this one, if any, and has it show UTF-8 (as a Linux terminal does) until
// the program ends.
WindowsStart windowsStart();

// Makes the exe's own folder the current one: started from Explorer or a
// shortcut the working directory may be anything, and the default archive and
// music sit beside the exe. False with `error` set when that fails.
bool changeToExeFolder(std::string& error);

// --loop's next round, where the show ended asking for one. Windows cannot
// replace a running program with a fresh start of itself (Linux's exec), so
// the first process keeps the rounds: it starts the program again in
// `startDir`, with the arguments and standard handles it was given, waits,
// and does so again for as long as a round ends asking for another. Returns
// the status to end with: in a round, the one that asks the first process for
// the next; in the first process, the status of the round that ended the show.
int startNextRound(const std::string& startDir);

// The most memory the process has had in use, in bytes.
size_t peakMemoryBytes();

}  // namespace host

#endif
