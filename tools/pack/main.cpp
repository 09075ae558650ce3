// dadado-pack COMMAND ...: see `dadado-pack help`.
#include <cstdio>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "system/terminal.h"

// Sets up the process through sys, then hands the arguments after the program's name to
// pack::runPack and returns its result as the exit status.
int main(int argc, char** argv)
{
    sys::openClosedStandardDescriptors();
    sys::checkStandardOutputAtExit("dadado-pack");
    sys::endOutOfMemoryCalmly("dadado-pack");
    sys::setActivity("running the command");
    std::vector<std::string> args(argv + 1, argv + argc);
    return pack::runPack(args, stdout, stderr);
}
