// PNG files of what the screen shows.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The 6-bit DAC value as an 8-bit colour component.
constexpr uint8_t dacTo8(uint8_t v) { return static_cast<uint8_t>((v * 255 + 31) / 63); }

// Writes the 320x200 screen in the true colours of the DAC. Writes to a
// temporary name and renames, so a failure leaves no partial file.
bool writeScreenPng(const std::string& path, const uint8_t* screen, const uint8_t* dac, std::string& error);
// Writes an RGB image (3 bytes a pixel, rows top to bottom).
bool writeRgbPng(const std::string& path, const uint8_t* rgb, int width, int height, std::string& error);

}  // namespace host
