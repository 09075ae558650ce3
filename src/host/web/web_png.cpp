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

bool writeScreenPng(const sys::Folder& folder, const std::string& name, const uint8_t* screen, const uint8_t* dac,
                    std::string& error, bool replace)
{
    return writeScreenPng(folder.pathOf(name), screen, dac, error, replace);
}

bool writeRgbPng(const sys::Folder& folder, const std::string& name, const uint8_t* rgb, int width, int height,
                 std::string& error, bool replace)
{
    return writeRgbPng(folder.pathOf(name), rgb, width, height, error, replace);
}

}  // namespace host
