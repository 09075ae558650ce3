// The recorder module's entry points (see host_modules.h).
#include "host/host_modules.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
}

#include <string>

extern "C" __attribute__((visibility("default"))) platform::Host* dadadoOpenRecorder(
    const host::RecorderOptions& options, std::string& error)
{
    return host::Recorder::open(options, error).release();
}

extern "C" __attribute__((visibility("default"))) bool dadadoRecorderSucceeded(const platform::Host& recorder)
{
    return static_cast<const host::Recorder&>(recorder).succeeded();
}

namespace {

std::string libraryVersion(const char* name, unsigned v)
{
    return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(v)) + "." + std::to_string(AV_VERSION_MINOR(v)) +
           "." + std::to_string(AV_VERSION_MICRO(v));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const char* dadadoLibraryVersions()
{
    static std::string text;
    text = std::string("FFmpeg ") + av_version_info() + " (" + libraryVersion("libavformat", avformat_version()) +
           ", " + libraryVersion("libavcodec", avcodec_version()) + ", " +
           libraryVersion("libavutil", avutil_version()) + ", " +
           libraryVersion("libswresample", swresample_version()) + ")";
    return text.c_str();
}
