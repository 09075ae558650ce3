// host_modules.h for a build that links the window in and has no recorder
// (the Windows build: one exe, no modules beside it to load).
#include <SDL.h>

#include <string>

#include "host/host_modules.h"
#include "host/record/ffmpeg_versions.h"

namespace host {

namespace {

constexpr const char* NoRecorder = "this Windows build does not record videos; the Linux build of dadado does";

}  // namespace

std::unique_ptr<platform::Host> openWindowModule(const WindowOptions& options, std::string& error)
{
    return WindowHost::open(options, error);
}

// Nothing is loaded from beside the exe.
bool moduleInstalled(const char*) { return false; }

std::string ffmpegVersionsUnloaded() { return {}; }

std::string moduleLibraryVersions(const char* moduleName, std::string& error)
{
    if (std::string(moduleName) == WindowModuleName) {
        SDL_version v{};
        SDL_GetVersion(&v);
        return "SDL " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    }
    error = "this Windows build does not record";
    return {};
}

std::unique_ptr<RecorderModule> RecorderModule::open(const RecorderOptions&, std::string& error)
{
    error = NoRecorder;
    return nullptr;
}

}  // namespace host
