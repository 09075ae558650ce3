#include "gfx/blit.h"

#include <cstring>

#include "gfx/screen.h"
#include "platform/host.h"

namespace gfx {

namespace {

constexpr int32_t FrameWidth = platform::ScreenWidth;
constexpr int32_t FrameHeight = platform::ScreenHeight;

}  // namespace

ClippedBlock clipToScreen(int32_t x, int32_t y, int32_t width, int32_t height)
{
    ClippedBlock c;
    if (x >= FrameWidth || y >= FrameHeight) return c;
    // The edges are taken in this order, the right and bottom ones from the
    // unclipped position; a block wider than the frame that starts left of it
    // goes through both horizontal steps.
    int32_t w = width;
    int32_t h = height;
    int32_t offset = 0;
    if (x + w > FrameWidth) w = FrameWidth - x;
    if (y + h > FrameHeight) h = FrameHeight - y;
    if (x < 0) {
        if (x + w <= 0) return c;
        w += x;
        offset += -x;
        x = 0;
    }
    if (y < 0) {
        if (y + h <= 0) return c;
        h += y;
        offset += -y * width;
        y = 0;
    }
    if (w <= 0 || h <= 0) return c;
    c.visible = true;
    c.x = x;
    c.y = y;
    c.width = w;
    c.height = h;
    c.sourceOffset = offset;
    c.stride = width;
    return c;
}

void blitOpaque(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* source)
{
    const ClippedBlock c = clipToScreen(x, y, width, height);
    if (!c.visible) return;
    const uint8_t* src = source + c.sourceOffset;
    uint8_t* dst = DrawTarget + c.y * FrameWidth + c.x;
    const size_t rowBytes = static_cast<size_t>(c.width);
    for (int32_t row = 0; row < c.height; ++row) {
        std::memcpy(dst, src, rowBytes);
        src += c.stride;
        dst += FrameWidth;
    }
}

void blitKeyed(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* source)
{
    const ClippedBlock c = clipToScreen(x, y, width, height);
    if (!c.visible) return;
    const uint8_t* src = source + c.sourceOffset;
    uint8_t* dst = DrawTarget + c.y * FrameWidth + c.x;
    const int32_t w = c.width;
    for (int32_t row = 0; row < c.height; ++row) {
        for (int32_t i = 0; i < w; ++i) {
            // A select rather than a branch: the key is as likely as not.
            const uint8_t v = src[i];
            dst[i] = v != 0 ? v : dst[i];
        }
        src += c.stride;
        dst += FrameWidth;
    }
}

}  // namespace gfx
