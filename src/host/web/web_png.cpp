// The web builds have no libpng: the frame log is their check, and captures
// are made by the native program.
#include "host/png_writer.h"

namespace host {

bool writeScreenPng(const std::string& path, const uint8_t*, const uint8_t*, std::string& error, bool)
{
    error = "cannot write " + path + ": PNG captures need the native build";
    return false;
}

bool writeRgbPng(const std::string& path, const uint8_t*, int, int, std::string& error, bool)
{
    error = "cannot write " + path + ": PNG captures need the native build";
    return false;
}

}  // namespace host
