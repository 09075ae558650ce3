// From the 320x200 indexed screen to true-colour pictures of any size: the DAC's
// 6-bit levels widened to 8 bits, then the "sharp" scale every output of the
// show uses (window screenshot, video file): a nearest-neighbour upscale to an
// integer multiple of the screen, then a linear scale to the target size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host.h"

namespace host {

// 256 entries of 8-bit red, green, blue.
void dacToRgb(const uint8_t* dac, uint8_t* rgb768);

// RGB24 to BT.709 limited-range YUV 4:2:0, chroma from the mean of each 2x2
// block, in 16.16 fixed point. Even sides only.
void rgbToYuv420(const uint8_t* rgb, int width, int height, uint8_t* const planes[], const int strides[]);

// The scaler's row loops run in AVX2 where the processor has it; false keeps
// them to plain x86-64 code, as elsewhere (the tests run both).
void scalerUseVectorLoops(bool on);

// The largest 4:3 size with even sides inside width x height (at least 2x2).
struct FrameSize {
    int width = 0;
    int height = 0;
};
FrameSize fitFourThree(int width, int height);

// Precomputed taps for one target size; reuse it for every frame of that size.
// The source is the 320x200 screen, or another indexed picture (the 720x400
// text screen) of the size given.
class Scaler {
public:
    Scaler(int width, int height, int sourceWidth = platform::ScreenWidth, int sourceHeight = platform::ScreenHeight);

    int width() const { return width_; }
    int height() const { return height_; }
    // The integer prescale factors of the nearest-neighbour step.
    int factorX() const { return factorX_; }
    int factorY() const { return factorY_; }

    // screen: sourceWidth x sourceHeight indices; dac: 768 6-bit values. Writes width x height RGB24
    // pixels, rows of `stride` bytes (0: tightly packed).
    void scale(const uint8_t* screen, const uint8_t* dac, uint8_t* rgb, size_t stride = 0);
    std::vector<uint8_t> scale(const uint8_t* screen, const uint8_t* dac);
    // The same picture as rgbToYuv420 makes of it (even sides only), without
    // the true-colour picture in between: the rows the nearest-neighbour step
    // repeats are converted once a frame and then copied.
    void scaleYuv420(const uint8_t* screen, const uint8_t* dac, uint8_t* const planes[], const int strides[]);
    // The same picture as 32-bit 0xXXRRGGBB pixels (in the machine's byte
    // order), rows of `stride` bytes: what a window's surface takes as is.
    void scaleXrgb(const uint8_t* screen, const uint8_t* dac, uint32_t* pixels, size_t stride);

    // For one output column or row: the two source pixels blended, and the
    // weight of the second in 1/256.
    struct Tap {
        uint16_t first;
        uint16_t second;
        uint16_t weight;
    };

private:
    // The horizontal pass into wideRows_ and narrowRows_.
    void scaleRows(const uint8_t* screen, const uint8_t* dac);
    // One screen row's horizontal pass in 8.8 fixed point, each channel a
    // plane of width() values: the rows a frame's output rows take are made
    // as they come, the last two kept.
    const uint16_t* wideRow(const uint8_t* screen, int row);
    // Output row y in 8 bits a channel, each a plane of width() values.
    void rgbRow(const uint8_t* screen, int y, uint8_t* out);

    int width_;
    int height_;
    int sourceWidth_;
    int sourceHeight_;
    int factorX_;
    int factorY_;
    std::vector<Tap> columns_;
    std::array<uint8_t, 768> colours_{};  // this frame's DAC in 8 bits
    std::vector<Tap> rows_;
    // Each screen row scaled horizontally, in 8.8 fixed point per channel.
    std::vector<uint16_t> wideRows_;
    // The same rows rounded to 8 bits, for output rows that take one row as is.
    std::vector<uint8_t> narrowRows_;

    // The columns again, for the passes that make each distinct output row
    // once: the runs of columns that take one source pixel as is, and the
    // columns that blend two.
    struct Run {
        uint16_t first;  // output columns first..last - 1
        uint16_t last;
        uint16_t pixel;
    };
    struct Blend {
        uint16_t column;
        Tap tap;
    };
    std::vector<Run> runs_;
    std::vector<Blend> blends_;
    // Each run is filled this many columns at a time, into planes with room
    // for the last fill.
    static constexpr unsigned FillWidth = 8;
    size_t widePitch() const { return static_cast<size_t>(width_) + FillWidth; }
    using Fill = std::array<uint16_t, FillWidth>;
    std::array<Fill, 768> fills_{};      // this frame's DAC in 8.8 fixed point, repeated
    std::array<uint64_t, 256> lanes_{};  // and in 8 bits, red, green, blue in lanes of 16
    // This frame's colours, and none of the last frame's rows.
    void newFrame(const uint8_t* dac);
    std::vector<uint16_t> wide_;  // two screen rows, planar
    std::array<int, 2> wideOf_{-1, -1};
    std::vector<uint8_t> rgb_;  // two output rows, planar
    std::vector<uint16_t> pairs_;
};

}  // namespace host
