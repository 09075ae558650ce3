// Rectangle copies onto the DrawTarget, clipped to the 320x200 frame.
#pragma once

#include <cstdint>

namespace gfx {

// The part of a block that lands inside the frame: where it goes, how much of
// it, and where in the source it starts. visible is false when nothing shows.
struct ClippedBlock {
    bool visible = false;
    int32_t x = 0;             // destination column
    int32_t y = 0;             // destination row
    int32_t width = 0;         // columns to copy
    int32_t height = 0;        // rows to copy
    int32_t sourceOffset = 0;  // bytes into the source block
    int32_t stride = 0;        // source row stride, the width as passed
};

ClippedBlock clipToScreen(int32_t x, int32_t y, int32_t width, int32_t height);

void blitOpaque(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* source);
// As blitOpaque, but source bytes of 0 are not written.
void blitKeyed(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* source);

}  // namespace gfx
