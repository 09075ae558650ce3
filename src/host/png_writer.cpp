/*
 * Encodes pixels as PNG through libpng's simplified API. The screen writer turns palette indexes
 * into RGB and hands them to the RGB writer, which fills a .part file beside the target and
 * renames it once complete, so a failed write leaves the target as it was.
 */
#include "host/png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace host {

bool writeRgbPng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    const std::string temp = path + ".part";
    // The file is opened here, so that a failure can say why.
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const bool written = png_image_write_to_stdio(&image, file, 0, rgb, width * 3, nullptr) != 0;
    // Read before fclose, which may change errno.
    const int writeErrno = std::ferror(file) ? errno : 0;
    // Buffered bytes may be written out only now, so a full disk can first show up as a failed
    // close.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // The reason is the write's errno, else the close's, else libpng's own text when stdio met
        // no error.
        error = "cannot write " + path + ": " +
                (writeErrno || !closed ? std::strerror(writeErrno ? writeErrno : errno) : image.message);
        std::remove(temp.c_str());
        return false;
    }
    // Over an existing file too, on Windows as well (where rename() will not).
    std::error_code renamed;
    std::filesystem::rename(temp, path, renamed);
    if (renamed) {
        error = "cannot write " + path + ": " + renamed.message();
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool writeScreenPng(const std::string& path, const uint8_t* screen, const uint8_t* dac, std::string& error)
{
    std::vector<uint8_t> rgb(320 * 200 * 3);
    for (int i = 0; i < 320 * 200; ++i) {
        // Three bytes a colour: index 255 reads bytes 765 to 767, so dac must hold 768. A
        // component of 32 becomes (32 * 255 + 31) / 63 = 130.
        const uint8_t* entry = dac + screen[i] * 3;
        rgb[i * 3] = dacTo8(entry[0]);
        rgb[i * 3 + 1] = dacTo8(entry[1]);
        rgb[i * 3 + 2] = dacTo8(entry[2]);
    }
    return writeRgbPng(path, rgb.data(), 320, 200, error);
}

}  // namespace host
