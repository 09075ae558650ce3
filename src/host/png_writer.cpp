/*
 * Writes RGB images and palette screens as PNG files with libpng's simplified API. A screen is
 * first expanded to RGB through its DAC, then takes the same route as an RGB image. That route
 * opens an output file, by path or in a folder, and one shared function encodes into it and
 * commits or discards.
 */
#include "host/png_writer.h"

#include <png.h>

#include "system/output_file.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace host {

namespace {

// The image into a file the writer has opened, then committed.
bool writeRgbInto(sys::OutputFile& out, const uint8_t* rgb, int width, int height, std::string& error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    // Cleared first, so that an errno left by an earlier call is not reported as this write's.
    errno = 0;
    // The row stride counts components, one byte each here: 320 pixels make 960.
    if (png_image_write_to_stdio(&image, out.stream(), 0, rgb, width * 3, nullptr) == 0) {
        const int why = std::ferror(out.stream()) ? errno : 0;
        if (!why) {
            // The encoder's own reason: nothing was wrong with the file.
            error = "cannot write " + out.path() + ": " + image.message;
            out.discard();
            return false;
        }
        // The stream failed: the file is told why, and the commit below reports it.
        out.fail(why);
    }
    return out.commit(error);
}

std::vector<uint8_t> screenRgb(const uint8_t* screen, const uint8_t* dac)
{
    std::vector<uint8_t> rgb(platform::ScreenBytes * 3);
    for (size_t i = 0; i < platform::ScreenBytes; ++i) {
        // Three bytes a colour: pixel value 5 reads the DAC from byte 15.
        const uint8_t* entry = dac + screen[i] * 3;
        rgb[i * 3] = dacTo8(entry[0]);
        rgb[i * 3 + 1] = dacTo8(entry[1]);
        rgb[i * 3 + 2] = dacTo8(entry[2]);
    }
    return rgb;
}

}  // namespace

bool writeRgbPng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error, bool replace)
{
    sys::OutputFile out;
    return out.open(path, replace, error) && writeRgbInto(out, rgb, width, height, error);
}

bool writeRgbPng(const sys::Folder& folder, const std::string& name, const uint8_t* rgb, int width, int height,
                 std::string& error, bool replace)
{
    sys::OutputFile out;
    return out.open(folder, name, replace, error) && writeRgbInto(out, rgb, width, height, error);
}

bool writeScreenPng(const std::string& path, const uint8_t* screen, const uint8_t* dac, std::string& error,
                    bool replace)
{
    // The temporary vector lives until the whole call returns, so its data stays valid throughout.
    return writeRgbPng(path, screenRgb(screen, dac).data(), platform::ScreenWidth, platform::ScreenHeight, error,
                       replace);
}

bool writeScreenPng(const sys::Folder& folder, const std::string& name, const uint8_t* screen, const uint8_t* dac,
                    std::string& error, bool replace)
{
    return writeRgbPng(folder, name, screenRgb(screen, dac).data(), platform::ScreenWidth, platform::ScreenHeight,
                       error, replace);
}

}  // namespace host
