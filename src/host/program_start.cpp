#include "host/program_start.h"

#ifdef _WIN32
#include "host/windows/windows_start.h"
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

}  // namespace host
