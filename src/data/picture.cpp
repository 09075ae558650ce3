#include "data/picture.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "data/archive.h"
#include "gfx/screen.h"
#include "platform/host.h"

namespace data {
namespace {

int16_t readLe16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

}  // namespace

void loadPicture(Picture& picture, const char* memberName)
{
    MemberScope member(openMember(memberName));
    if (!member) return;
    uint8_t size[4] = {};
    seekMember(member.get(), 4, 1);
    readMember(size, 2, 1, member.get());
    readMember(size + 2, 2, 1, member.get());
    seekMember(member.get(), 2, 1);
    const int32_t width = readLe16(size);
    const int32_t height = readLe16(size + 2);

    // Sizes come from the file and are taken as they stand; a body cut short
    // leaves the rest of the picture 0. Only a buffer that cannot be had is
    // refused: a negative pixel count, or one past the limit.
    const int64_t pixelCount = static_cast<int64_t>(width) * height;
    if (pixelCount < 0 || pixelCount > PicturePixelLimit) return;

    std::vector<uint8_t> palette(ScxPaletteBytes, 0);
    readMember(palette.data(), ScxPaletteBytes, 1, member.get());
    // Zero until read: only the part the file holds is ever written.
    PixelBuffer pixels(static_cast<size_t>(pixelCount));
    if (pixelCount > 0) readMember(pixels.data(), static_cast<size_t>(pixelCount), 1, member.get());

    picture.width = width;
    picture.height = height;
    picture.palette = std::move(palette);
    picture.pixels = std::move(pixels);
}

void releasePicture(Picture& picture)
{
    // Buffers gone and marked absent, so a released picture is never drawn
    // again; its sizes stay as they were.
    picture.pixels = {};
    picture.palette = {};
}

void drawPicture(const Picture& picture)
{
    if (picture.empty() || !gfx::BackBuffer || picture.width <= 0) return;
    // Row y goes to offset y * 320 whatever the width: a wider picture spills
    // into the rows below. Only what would land outside the frame is left out.
    constexpr int64_t Frame = platform::ScreenBytes;
    const auto width = static_cast<int64_t>(picture.width);
    for (int64_t y = 0; y < picture.height && y * 320 < Frame; ++y)
        std::memcpy(gfx::BackBuffer + y * 320, picture.pixels.data() + y * width,
                    static_cast<size_t>(std::min(width, Frame - y * 320)));
}

void uploadPicturePalette(const Picture& picture)
{
    if (picture.hasPalette()) gfx::setDacRange(picture.palette.data(), 0, 256);
}

void usePicturePalette(const Picture& picture)
{
    if (picture.hasPalette()) gfx::setCurrentPalette(picture.palette.data());
}

int nearestPaletteColour(const uint8_t* palette, int red, int green, int blue)
{
    int best = INT_MAX;
    int index = 0;
    for (int i = 0; i < 256; ++i) {
        const int dr = palette[i * 3] - red;
        const int dg = palette[i * 3 + 1] - green;
        const int db = palette[i * 3 + 2] - blue;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best) {
            best = distance;
            index = i;
        }
    }
    return index;
}

int nearestColour(const Picture& picture, int red, int green, int blue)
{
    if (!picture.hasPalette()) return 0;
    return nearestPaletteColour(picture.palette.data(), red, green, blue);
}

int nearestColour(const Picture& picture, const uint8_t rgb[3])
{
    return nearestColour(picture, rgb[0], rgb[1], rgb[2]);
}

std::vector<uint8_t> encodeScx(int width, int height, const uint8_t* palette, const uint8_t* pixels)
{
    std::vector<uint8_t> out{'R', 'I', 'X', '3'};
    out.push_back(static_cast<uint8_t>(width));
    out.push_back(static_cast<uint8_t>(width >> 8));
    out.push_back(static_cast<uint8_t>(height));
    out.push_back(static_cast<uint8_t>(height >> 8));
    out.push_back(0xAF);  // 256-colour VGA palette
    out.push_back(0x00);  // uncompressed
    out.insert(out.end(), palette, palette + ScxPaletteBytes);
    out.insert(out.end(), pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    return out;
}

bool decodeScx(std::span<const uint8_t> bytes, Picture& picture, std::string& error)
{
    if (bytes.size() < static_cast<size_t>(ScxHeaderBytes + ScxPaletteBytes)) {
        error = "too short for an SCX header and palette";
        return false;
    }
    const int32_t width = readLe16(bytes.data() + 4);
    const int32_t height = readLe16(bytes.data() + 6);
    if (width < 0 || height < 0 || width > PictureSizeLimit || height > PictureSizeLimit) {
        error = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " is out of range";
        return false;
    }
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (bytes.size() < ScxHeaderBytes + ScxPaletteBytes + pixelCount) {
        error = "pixel data is shorter than " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    const auto body = bytes.begin() + ScxHeaderBytes;
    picture.width = width;
    picture.height = height;
    picture.palette.assign(body, body + ScxPaletteBytes);
    picture.pixels.assign(body + ScxPaletteBytes, body + ScxPaletteBytes + static_cast<long>(pixelCount));
    return true;
}

}  // namespace data
