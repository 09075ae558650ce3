// PNG in and out of memory, through libpng, for the pack tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct PngImage {
    int width = 0;
    int height = 0;
    // Palette PNGs: the palette (8-bit RGB, 3 bytes an entry, as many entries
    // as the file holds) and one index a pixel. Others: 4 bytes RGBA a pixel.
    bool indexed = false;
    std::vector<uint8_t> palette;
    std::vector<uint8_t> pixels;
};

// Any PNG: palette images keep their indices and palette (bit depths below 8
// are unpacked); grey, RGB, 16-bit and alpha images become 8-bit RGBA.
bool decodePng(const std::vector<uint8_t>& bytes, PngImage& image, std::string& error);
// An 8-bit palette PNG with all 256 entries of the given 8-bit palette.
bool encodePngIndexed(int width, int height, const uint8_t* palette768, const uint8_t* indices,
                      std::vector<uint8_t>& out, std::string& error);
// An 8-bit RGB PNG.
bool encodePngRgb(int width, int height, const uint8_t* rgb, std::vector<uint8_t>& out, std::string& error);

}  // namespace pack
