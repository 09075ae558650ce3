// The versions of the FFmpeg libraries the recorder module runs on, found
// without loading the module: loading it brings in well over a hundred shared
// libraries (every codec's), most of what `--version` would cost.
#pragma once

#include <string>

namespace host {

// "FFmpeg 5.1 (libavformat 59.27.100, libavcodec ..., libavutil ..., libswresample ...)",
// as the module itself reports it; empty when any of it cannot be found this
// way (the caller then asks the module).
std::string ffmpegVersionsUnloaded();

// The "0.0.0" after `tag` in a library file, as a whole string ("Lavc" finds
// "59.37.100" in "Lavc59.37.100"); looked for in the file's .rodata first
// (an ELF file's read-only data, where it is), then anywhere. Empty if none.
std::string versionInLibraryFile(const std::string& path, const char* tag);

}  // namespace host
