#include "gfx/scaled.h"

#include <algorithm>
#include <cstring>

#include "data/picture.h"
#include "gfx/screen.h"
#include "platform/host.h"

namespace gfx {

namespace {

constexpr int32_t FrameWidth = platform::ScreenWidth;
constexpr int32_t FrameHeight = platform::ScreenHeight;

inline void storePair(uint8_t* at, uint8_t first, uint8_t second)
{
    const uint16_t pair = static_cast<uint16_t>(first | (second << 8));
    std::memcpy(at, &pair, sizeof pair);
}

}  // namespace

void zoomFromCentre(const uint8_t* source, uint32_t factor, uint8_t* destination)
{
    const uint32_t s = std::min(factor, ZoomFactorLimit);
    // Column x reads 160 + floor(((x - 160) * s + 32768) / 65536); kept as one
    // unsigned 16.16 position that starts at 160.0 - 160 * s + 0.5 and grows by
    // s, so the integer part is the source column itself. Every row uses the
    // same columns, so they are stepped out once.
    uint16_t columns[FrameWidth];
    uint32_t position = 160u * 0x10000u - 160u * s + 0x8000u;
    for (int32_t x = 0; x < FrameWidth; ++x) {
        columns[x] = static_cast<uint16_t>(position >> 16);
        position += s;
    }
    const uint8_t* previous = nullptr;
    uint8_t* out = destination;
    for (int32_t y = 0; y < FrameHeight; ++y, out += FrameWidth) {
        const int64_t offset = (static_cast<int64_t>(y - 100) * s + 0x8000) >> 16;  // floor
        const uint8_t* row = source + (100 + offset) * FrameWidth;
        // Magnified, neighbouring rows often read the same source row.
        if (row == previous) {
            std::memcpy(out, out - FrameWidth, FrameWidth);
            continue;
        }
        previous = row;
        for (int32_t x = 0; x < FrameWidth; x += 2) storePair(out + x, row[columns[x]], row[columns[x + 1]]);
    }
}

void spanScaledBlend(uint8_t* destination, int32_t count, const uint8_t* sourceRow, uint32_t step, const uint8_t* remap,
                     const uint8_t* blend, uint32_t position)
{
    uint32_t p = position;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t v = remap[sourceRow[p >> 16]];
        destination[i] = blend[(static_cast<uint32_t>(destination[i]) << 8) | v];
        p += step;
    }
}

void spanScaledKeyed(uint8_t* destination, int32_t count, const uint8_t* sourceRow, uint32_t step, uint32_t position)
{
    // At full size the source advances a pixel a pixel: the same keyed copy
    // over a contiguous row, which the compiler turns into vector code.
    if (step == 0x10000 && count > 0 && (position >> 16) + static_cast<uint32_t>(count) <= 0x10000) {
        const uint8_t* from = sourceRow + (position >> 16);
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t v = from[i];
            const uint8_t keep = static_cast<uint8_t>((v != 0) - 1);
            destination[i] = static_cast<uint8_t>(v | (destination[i] & keep));
        }
        return;
    }
    uint32_t p = position;
    for (int32_t i = 0; i < count; ++i) {
        // Branch-free: sprites change between key and colour all the time.
        const uint8_t v = sourceRow[p >> 16];
        const uint8_t keep = static_cast<uint8_t>((v != 0) - 1);  // 0xFF where v is the key
        destination[i] = static_cast<uint8_t>(v | (destination[i] & keep));
        p += step;
    }
}

void drawZoomedPicture(float cx, float cy, int32_t scale, const data::Picture& picture)
{
    const int32_t w = picture.width;
    const int32_t h = picture.height;
    if (picture.empty() || scale <= 0) return;

    const double s = scale * 1.52587890625e-05;
    const double hw = w * s * 0.5;
    const double hh = h * s * 0.5;
    const float q = static_cast<float>(1.0 / s);
    const float left = static_cast<float>(static_cast<double>(cx) - hw);
    const int32_t xL = truncToInt32(left);
    const int32_t xR = truncToInt32(static_cast<double>(cx) + hw);
    const int32_t yT = truncToInt32(cy - hh);
    const int32_t yB = truncToInt32(cy + hh);
    float v = static_cast<float>((1.0 - ((cy - hh) - yT)) * q);
    const int32_t u0 = truncToInt32((1.0 - (static_cast<double>(left) - xL)) * q * 65536.0);
    const uint32_t step = static_cast<uint32_t>(truncToInt32(q * 65536.0));
    if (xR <= 0 || xR - xL <= 0) return;

    int32_t runX = xL;
    int32_t runCount = xR - xL;
    uint32_t runStart = static_cast<uint32_t>(u0);
    if (left < 0) {
        runX = 0;
        runCount = xR;
        runStart = static_cast<uint32_t>(truncToInt32(u0 + (-static_cast<double>(xL)) * q * 65536.0));
    }

    const int64_t size = static_cast<int64_t>(picture.pixels.size());
    // The box's last row is not drawn.
    for (int32_t y = yT; y < yB - 1; ++y) {
        const int64_t rowOffset = static_cast<int64_t>(truncToInt32(v)) * w;
        if (y >= 0 && y < FrameHeight) {
            forEachScaledRun(runX, runCount, runStart, step, picture.pixels.data(), size, rowOffset,
                             [&](int32_t x, int32_t count, const uint8_t* row, uint32_t position) {
                                 spanScaledKeyed(BackBuffer + y * FrameWidth + x, count, row, step, position);
                             });
        }
        v += q;
    }
}

}  // namespace gfx
