// What the operating system leaves to the program itself at its start.
#pragma once

#include <string>

namespace host {

struct ProgramStart {
    // Started from a console or with its output sent somewhere, rather than
    // from the desktop (Explorer, a shortcut).
    bool fromConsole = true;
};

// First thing in main. On Windows: attaches to the console of the program
// that started this one, if any (see host/windows/windows_start.h).
ProgramStart startProgram();

// Started from the desktop, the data is the program's own: the default
// archive and music come in the exe's folder, which becomes the current one.
// False with `error` set when that fails; true (and nothing done) otherwise.
bool enterProgramFolder(const ProgramStart& start, std::string& error);

// --loop's next round: the program once more from a fresh start, in
// `startDir` with the same arguments. On Linux this process becomes it (exec)
// and returns only on failure; Windows has no such call, and the status to
// end with comes back (host/windows/windows_start.h says how).
int startAgain(const std::string& startDir, char** argv);

}  // namespace host
