// SCX pictures: an 8-bit indexed image with its own 256-colour palette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace data {

inline constexpr int ScxHeaderBytes = 10;
inline constexpr int ScxPaletteBytes = 768;
// The most pixels a loaded picture may hold, far above any picture of a show:
// the buffer a header may ask for is capped, nothing else about its sizes.
inline constexpr int64_t PicturePixelLimit = int64_t{16} << 20;
// The side of the largest picture the pack tool and decodeScx take.
inline constexpr int PictureSizeLimit = 4096;

struct Picture {
    std::vector<uint8_t> pixels;   // width x height, empty until loaded
    std::vector<uint8_t> palette;  // 768 bytes, empty until loaded
    int32_t width = 0;
    int32_t height = 0;

    bool empty() const { return pixels.empty(); }
    bool hasPalette() const { return palette.size() == ScxPaletteBytes; }
    // The pixel at (x, y), or 0 outside the image or its buffer.
    uint8_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        const size_t index = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        return index < pixels.size() ? pixels[index] : 0;
    }
};

void loadPicture(Picture& picture, const char* memberName);
void releasePicture(Picture& picture);
void drawPicture(const Picture& picture);
void uploadPicturePalette(const Picture& picture);
void usePicturePalette(const Picture& picture);
int nearestColour(const Picture& picture, int red, int green, int blue);
int nearestColour(const Picture& picture, const uint8_t rgb[3]);
// The same search over a bare 768-byte palette.
int nearestPaletteColour(const uint8_t* palette, int red, int green, int blue);

// SCX bytes for a picture (the forge and the pack tool).
std::vector<uint8_t> encodeScx(int width, int height, const uint8_t* palette, const uint8_t* pixels);
// Parses SCX bytes in memory; false with a reason when they do not hold a whole image.
bool decodeScx(const std::vector<uint8_t>& bytes, Picture& picture, std::string& error);

}  // namespace data
