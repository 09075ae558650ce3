// PNG files of what the screen shows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host.h"
#include "system/output_file.h"

namespace host {

using platform::dacTo8;

// Writes the 320x200 screen in the true colours of the DAC, through the
// program's output writer: a failure leaves no partial file, and an existing
// file is replaced only with `replace`.
bool writeScreenPng(const std::string& path, const uint8_t* screen, const uint8_t* dac, std::string& error,
                    bool replace = false);
// Writes an RGB image (3 bytes a pixel, rows top to bottom).
bool writeRgbPng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error,
                 bool replace = false);
// The same for NAME in a folder the caller holds open.
bool writeScreenPng(const sys::Folder& folder, const std::string& name, const uint8_t* screen, const uint8_t* dac,
                    std::string& error, bool replace = false);
bool writeRgbPng(const sys::Folder& folder, const std::string& name, const uint8_t* rgb, int width, int height,
                 std::string& error, bool replace = false);

}  // namespace host
