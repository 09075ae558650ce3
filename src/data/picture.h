// SCX pictures: an 8-bit indexed image with its own 256-colour palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "system/memory.h"

namespace data {

inline constexpr int ScxHeaderBytes = 10;
inline constexpr int ScxPaletteBytes = 768;
// The most pixels a loaded picture may hold, far above any picture of a show:
// the buffer a header may ask for is capped, nothing else about its sizes.
inline constexpr int64_t PicturePixelLimit = int64_t{16} << 20;
// The side of the largest picture the pack tool and decodeScx take.
inline constexpr int PictureSizeLimit = 4096;

// Storage for pixels that costs memory only where it is written: a large
// buffer comes as fresh zero pages that stay untouched until something lands
// in them, and making the vector sets no element again (they are zero
// already). A header may claim far more pixels than its file holds.
template <class T>
struct ZeroPageAllocator {
    using value_type = T;
    ZeroPageAllocator() = default;
    template <class U>
    ZeroPageAllocator(const ZeroPageAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(sys::allocateZeroed(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { sys::releaseZeroed(p, n * sizeof(T)); }
    // Only ever on memory that came zeroed from allocate: `pixels(n)` writes
    // nothing. (Shrinking and growing back keeps the old values: nothing does.)
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }
    template <class U>
    bool operator==(const ZeroPageAllocator<U>&) const noexcept
    {
        return true;
    }
};
using PixelBuffer = std::vector<uint8_t, ZeroPageAllocator<uint8_t>>;

struct Picture {
    PixelBuffer pixels;            // width x height, empty until loaded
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
bool decodeScx(std::span<const uint8_t> bytes, Picture& picture, std::string& error);

}  // namespace data
