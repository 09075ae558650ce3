// The window module's entry point (see host_modules.h).
#include "host/host_modules.h"

#include <SDL.h>

#include <string>

extern "C" __attribute__((visibility("default"))) platform::Host* dadadoOpenWindow(const host::WindowOptions& options,
                                                                                   std::string& error)
{
    return host::WindowHost::open(options, error).release();
}

extern "C" __attribute__((visibility("default"))) const char* dadadoAudioDevices(std::string& error)
{
    static std::string text;
    const auto names = host::listAudioDevices(error);
    if (!names) return nullptr;
    text.clear();
    // A name with a line end in it could not be told apart; SDL's have none.
    for (const std::string& name : *names)
        if (name.find('\n') == std::string::npos) text += name + "\n";
    return text.c_str();
}

extern "C" __attribute__((visibility("default"))) const char* dadadoLibraryVersions()
{
    static std::string text;
    SDL_version v{};
    SDL_GetVersion(&v);
    text = "SDL " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    return text.c_str();
}
