// The recorder module's entry points (see host_modules.h).
#include "host/host_modules.h"

#include <string>

extern "C" __attribute__((visibility("default"))) platform::Host*
dadadoOpenRecorder(const host::RecorderOptions& options, std::string& error)
{
    // Ownership passes to the caller as a raw pointer; null means the open failed and `error` says
    // why.
    return host::Recorder::open(options, error).release();
}

extern "C" __attribute__((visibility("default"))) bool dadadoRecorderSucceeded(const platform::Host& recorder)
{
    // The cast is unchecked, so `recorder` must really be a host::Recorder.
    return static_cast<const host::Recorder&>(recorder).succeeded();
}

extern "C" __attribute__((visibility("default"))) const char* dadadoLibraryVersions()
{
    // Static, so the returned pointer outlives the call.
    static std::string text;
    text = host::ffmpegLibraryVersions();
    return text.c_str();
}
