/*
 * Starts and restarts the program: on Windows through the windows_start helpers, elsewhere with
 * nothing to do at the start and an exec for the restart.
 */
#include "host/program_start.h"

#ifdef _WIN32
#include "host/windows/windows_start.h"
#else
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace host {

ProgramStart startProgram()
{
#ifdef _WIN32
    return {windowsStart().fromConsole};
#else
    return {};
#endif
}

bool enterProgramFolder(const ProgramStart& start, std::string& error)
{
#ifdef _WIN32
    return start.fromConsole || changeToExeFolder(error);
#else
    (void)start;
    (void)error;
    return true;
#endif
}

int startAgain(const std::string& startDir, char** argv)
{
#ifdef _WIN32
    (void)argv;
    return startNextRound(startDir);
#else
    // /proc/self/exe names the running binary whatever the current folder, so the chdir before it
    // does no harm.
    if (!startDir.empty() && chdir(startDir.c_str()) == 0) execv("/proc/self/exe", argv);
    std::fprintf(stderr, "dadado: cannot start the show again: %s\n", std::strerror(errno));
    return 1;
#endif
}

}  // namespace host
