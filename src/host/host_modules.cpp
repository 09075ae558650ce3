/*
 * Loads the program's shared modules on demand and turns their exported functions into owned
 * hosts, strings and lists. Calls that need a module's code share one lookup, which finds the file
 * beside the executable, opens it and resolves a symbol; a null from it ends the call with the
 * error already set. Checking whether a module is installed only tests the file and loads nothing.
 */
#include "host/host_modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace host {

namespace {

// The modules sit beside the executable, in the build tree and installed alike.
std::string moduleDirectory()
{
    // readlink adds no terminating zero, so the string is built from the returned length.
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string exe(path, static_cast<size_t>(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

// Loaded once and never unloaded: the hosts made by a module run its code up to
// the end of the program.
void* entry(const char* module, const char* symbol, std::string& error)
{
    const std::string path = moduleDirectory() + "/" + module;
    // RTLD_NOW makes an unresolved symbol fail here, with a message, and not in the middle of a
    // show. Opening the same module again gives the library already loaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // Kept in a variable because dlerror clears its message once read; a second call would
        // return null.
        const char* why = dlerror();
        error = std::string("cannot load ") + path + (why ? std::string(": ") + why : std::string());
        return nullptr;
    }
    void* found = dlsym(handle, symbol);
    if (!found) error = std::string("no ") + symbol + " in " + path;
    return found;
}

}  // namespace

std::unique_ptr<platform::Host> openWindowModule(const WindowOptions& options, std::string& error)
{
    auto open = reinterpret_cast<OpenWindowEntry>(entry(WindowModuleName, OpenWindowSymbol, error));
    if (!open) return nullptr;
    // The caller owns the raw pointer the module returns; a null passes through as an empty
    // pointer.
    return std::unique_ptr<platform::Host>(open(options, error));
}

std::optional<std::vector<std::string>> moduleAudioDevices(std::string& error)
{
    auto devices = reinterpret_cast<AudioDevicesEntry>(entry(WindowModuleName, AudioDevicesSymbol, error));
    if (!devices) return std::nullopt;
    const char* text = devices(error);
    if (!text) return std::nullopt;
    std::vector<std::string> names;
    // "A\nB" and "A\nB\n" both give A and B. An empty text gives an empty list, which is not the
    // nullopt of a failure.
    for (const char* at = text; *at;) {
        const char* end = std::strchr(at, '\n');
        if (!end) end = at + std::strlen(at);
        names.emplace_back(at, end);
        at = *end ? end + 1 : end;
    }
    return names;
}

bool moduleInstalled(const char* moduleName)
{
    return access((moduleDirectory() + "/" + moduleName).c_str(), R_OK) == 0;
}

std::string moduleLibraryVersions(const char* moduleName, std::string& error)
{
    auto versions = reinterpret_cast<LibraryVersionsEntry>(entry(moduleName, LibraryVersionsSymbol, error));
    return versions ? std::string(versions()) : std::string();
}

std::unique_ptr<RecorderModule> RecorderModule::open(const RecorderOptions& options, std::string& error)
{
    auto open = reinterpret_cast<OpenRecorderEntry>(entry(RecorderModuleName, OpenRecorderSymbol, error));
    auto succeeded = reinterpret_cast<RecorderSucceededEntry>(
        entry(RecorderModuleName, RecorderSucceededSymbol, error));
    // Both functions are resolved before a recorder is made, so a module lacking one of them
    // starts no recording.
    if (!open || !succeeded) return nullptr;
    std::unique_ptr<platform::Host> host(open(options, error));
    if (!host) return nullptr;
    auto module = std::unique_ptr<RecorderModule>(new RecorderModule);
    module->host_ = std::move(host);
    module->succeeded_ = succeeded;
    return module;
}

}  // namespace host
