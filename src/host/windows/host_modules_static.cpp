// host_modules.h for a build that links the window and the recorder in (the
// Windows build: one exe, no modules beside it to load).
#include <SDL.h>

#include <string>

#include "host/host_modules.h"
#include "host/record/ffmpeg_versions.h"

namespace host {

namespace {

bool recordingSucceeded(const platform::Host& recorder) { return static_cast<const Recorder&>(recorder).succeeded(); }

}  // namespace

std::unique_ptr<platform::Host> openWindowModule(const WindowOptions& options, std::string& error)
{
    return WindowHost::open(options, error);
}

std::optional<std::vector<std::string>> moduleAudioDevices(std::string& error) { return listAudioDevices(error); }

// Nothing is loaded from beside the exe.
bool moduleInstalled(const char*) { return false; }

std::string ffmpegVersionsUnloaded() { return {}; }

std::string moduleLibraryVersions(const char* moduleName, std::string&)
{
    if (std::string(moduleName) == WindowModuleName) {
        SDL_version v{};
        SDL_GetVersion(&v);
        return "SDL " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    }
    return ffmpegLibraryVersions();
}

std::unique_ptr<RecorderModule> RecorderModule::open(const RecorderOptions& options, std::string& error)
{
    std::unique_ptr<platform::Host> host(Recorder::open(options, error).release());
    if (!host) return nullptr;
    auto module = std::unique_ptr<RecorderModule>(new RecorderModule);
    module->host_ = std::move(host);
    module->succeeded_ = recordingSucceeded;
    return module;
}

}  // namespace host
