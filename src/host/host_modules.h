// The window and the recorder bring SDL and FFmpeg with them: well over a
// hundred shared libraries, most of the start-up time and most of the memory of
// a run that needs neither. So the program keeps them in two modules of their
// own, next to the executable, and loads one only when it is asked for.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/record/recorder.h"
#include "host/window/window_host.h"
#include "platform/host.h"

namespace host {

// What each module exports, by these names (extern "C").
using OpenWindowEntry = platform::Host* (*)(const WindowOptions& options, std::string& error);
using OpenRecorderEntry = platform::Host* (*)(const RecorderOptions& options, std::string& error);
using RecorderSucceededEntry = bool (*)(const platform::Host& recorder);
inline constexpr const char* OpenWindowSymbol = "dadadoOpenWindow";
inline constexpr const char* OpenRecorderSymbol = "dadadoOpenRecorder";
inline constexpr const char* RecorderSucceededSymbol = "dadadoRecorderSucceeded";
// Both modules: the versions of the libraries they run on, as one line.
using LibraryVersionsEntry = const char* (*)();
inline constexpr const char* LibraryVersionsSymbol = "dadadoLibraryVersions";
// The window module: SDL's audio output devices, one name a line; null with
// `error` set when SDL's audio cannot start.
using AudioDevicesEntry = const char* (*)(std::string& error);
inline constexpr const char* AudioDevicesSymbol = "dadadoAudioDevices";
inline constexpr const char* WindowModuleName = "dadado-window.so";
inline constexpr const char* RecorderModuleName = "dadado-recorder.so";

// Null with `error` set when the module cannot be loaded or the host not opened.
std::unique_ptr<platform::Host> openWindowModule(const WindowOptions& options, std::string& error);

// SDL's audio output devices by name, asked of the window module; nullopt
// with `error` set when it cannot be loaded or SDL's audio cannot start.
std::optional<std::vector<std::string>> moduleAudioDevices(std::string& error);

// Whether the module's file is there beside the executable.
bool moduleInstalled(const char* moduleName);

// The versions of the libraries a module runs on ("SDL 2.26.5"), loading it to
// ask; empty with `error` set when it cannot be loaded.
std::string moduleLibraryVersions(const char* moduleName, std::string& error);

class RecorderModule {
public:
    // Null with `error` set, as Recorder::open.
    static std::unique_ptr<RecorderModule> open(const RecorderOptions& options, std::string& error);
    platform::Host& host() { return *host_; }
    bool succeeded() const { return succeeded_(*host_); }

private:
    std::unique_ptr<platform::Host> host_;
    RecorderSucceededEntry succeeded_ = nullptr;
};

}  // namespace host
