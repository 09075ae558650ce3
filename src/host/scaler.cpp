#include "host/scaler.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "host/png_writer.h"
#include "platform/host.h"

namespace host {
namespace {

// Sampling the prescaled image (source * factor pixels) at the centre of each
// output pixel: u = (x + 0.5) * prescaled / out - 0.5, kept exact as a fraction.
std::vector<Scaler::Tap> makeTaps(int source, int out, int factor)
{
    std::vector<Scaler::Tap> taps(static_cast<size_t>(out));
    const int64_t prescaled = int64_t{source} * factor;
    const int64_t den = int64_t{2} * out;
    for (int x = 0; x < out; ++x) {
        const int64_t num = (int64_t{2} * x + 1) * prescaled - out;
        int64_t i = 0;
        int64_t weight = 0;
        if (num > 0) {
            i = num / den;
            weight = ((num % den) * 256 + den / 2) / den;
            if (weight == 256) {
                ++i;
                weight = 0;
            }
        }
        if (i >= prescaled - 1) {
            i = prescaled - 1;
            weight = 0;
        }
        const int64_t j = std::min(i + 1, prescaled - 1);
        Scaler::Tap tap{static_cast<uint16_t>(i / factor), static_cast<uint16_t>(j / factor),
                        static_cast<uint16_t>(weight)};
        if (tap.first == tap.second) tap.weight = 0;
        taps[static_cast<size_t>(x)] = tap;
    }
    return taps;
}

constexpr int32_t YR = 11966, YG = 40254, YB = 4064;
constexpr int32_t UR = -6596, UG = -22189, UB = 28785;
constexpr int32_t VR = 28785, VG = -26145, VB = -2640;

inline uint8_t luma(const uint8_t* rgb)
{
    return static_cast<uint8_t>(((YR * rgb[0] + YG * rgb[1] + YB * rgb[2] + 32768) >> 16) + 16);
}

void lumaRow(const uint8_t* rgb, int width, uint8_t* y)
{
    for (int x = 0; x < width; ++x, rgb += 3) y[x] = luma(rgb);
}

// Chroma of a 2x2 block from the sums of its four pixels' channels.
inline uint8_t chromaU(int32_t r, int32_t g, int32_t b)
{
    return static_cast<uint8_t>((UR * r + UG * g + UB * b + (128 << 18) + (1 << 17)) >> 18);
}
inline uint8_t chromaV(int32_t r, int32_t g, int32_t b)
{
    return static_cast<uint8_t>((VR * r + VG * g + VB * b + (128 << 18) + (1 << 17)) >> 18);
}

// One row of each chroma plane from two rows of the picture.
void chromaRow(const uint8_t* top, const uint8_t* bottom, int width, uint8_t* u, uint8_t* v)
{
    for (int x = 0; x < width; x += 2) {
        const uint8_t* a = top + x * 3;
        const uint8_t* b = bottom + x * 3;
        const int32_t r = a[0] + a[3] + b[0] + b[3];
        const int32_t g = a[1] + a[4] + b[1] + b[4];
        const int32_t bl = a[2] + a[5] + b[2] + b[5];
        u[x / 2] = chromaU(r, g, bl);
        v[x / 2] = chromaV(r, g, bl);
    }
}

// An output row that blends two horizontally scaled rows.
void blendRow(const uint16_t* a, const uint16_t* b, uint32_t wb, size_t count, uint8_t* out)
{
    const uint32_t wa = 256 - wb;
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>((a[i] * wa + b[i] * wb + 32768u) >> 16);
}

}  // namespace

void rgbToYuv420(const uint8_t* rgb, int width, int height, uint8_t* const planes[], const int strides[])
{
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; y += 2) {
        const uint8_t* top = rgb + static_cast<size_t>(y) * rowBytes;
        const uint8_t* bottom = top + rowBytes;
        lumaRow(top, width, planes[0] + static_cast<ptrdiff_t>(y) * strides[0]);
        lumaRow(bottom, width, planes[0] + static_cast<ptrdiff_t>(y + 1) * strides[0]);
        chromaRow(top, bottom, width, planes[1] + static_cast<ptrdiff_t>(y / 2) * strides[1],
                  planes[2] + static_cast<ptrdiff_t>(y / 2) * strides[2]);
    }
}

void dacToRgb(const uint8_t* dac, uint8_t* rgb768)
{
    for (size_t i = 0; i < platform::DacBytes; ++i) rgb768[i] = dacTo8(dac[i] & 0x3F);
}

FrameSize fitFourThree(int width, int height)
{
    int w = std::min(width, height * 4 / 3);
    w -= w % 8;  // a multiple of 8 keeps both sides of 4:3 whole and even
    w = std::max(w, 8);
    return {w, w * 3 / 4};
}

Scaler::Scaler(int width, int height, int sourceWidth, int sourceHeight)
    : width_(width),
      height_(height),
      sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      factorX_(std::max(1, width / sourceWidth)),
      factorY_(std::max(1, height / sourceHeight)),
      columns_(makeTaps(sourceWidth, width, factorX_)),
      rows_(makeTaps(sourceHeight, height, factorY_)),
      wideRows_(static_cast<size_t>(width) * 3 * static_cast<size_t>(sourceHeight)),
      narrowRows_(wideRows_.size())
{
    assert(width > 0 && height > 0 && sourceWidth > 0 && sourceHeight > 0);
}

void Scaler::scaleRows(const uint8_t* screen, const uint8_t* dac)
{
    uint8_t* colours = colours_.data();
    dacToRgb(dac, colours);

    // Horizontal pass, once per screen row: in 8.8 fixed point for the rows that
    // get blended vertically, and rounded to 8 bits for the rows that do not.
    const size_t wideStride = static_cast<size_t>(width_) * 3;
    for (int y = 0; y < sourceHeight_; ++y) {
        const uint8_t* src = screen + static_cast<size_t>(y) * static_cast<size_t>(sourceWidth_);
        uint16_t* wide = wideRows_.data() + static_cast<size_t>(y) * wideStride;
        uint8_t* narrow = narrowRows_.data() + static_cast<size_t>(y) * wideStride;
        for (const Tap& tap : columns_) {
            const uint8_t* a = colours + src[tap.first] * 3;
            if (tap.weight == 0) {
                wide[0] = static_cast<uint16_t>(a[0] << 8);
                wide[1] = static_cast<uint16_t>(a[1] << 8);
                wide[2] = static_cast<uint16_t>(a[2] << 8);
                narrow[0] = a[0];
                narrow[1] = a[1];
                narrow[2] = a[2];
            } else {
                const uint8_t* b = colours + src[tap.second] * 3;
                const unsigned wb = tap.weight;
                const unsigned wa = 256 - wb;
                for (int c = 0; c < 3; ++c) {
                    const unsigned v = a[c] * wa + b[c] * wb;
                    wide[c] = static_cast<uint16_t>(v);
                    narrow[c] = static_cast<uint8_t>((v + 128) >> 8);
                }
            }
            wide += 3;
            narrow += 3;
        }
    }
}

void Scaler::scale(const uint8_t* screen, const uint8_t* dac, uint8_t* rgb, size_t stride)
{
    if (stride == 0) stride = static_cast<size_t>(width_) * 3;
    scaleRows(screen, dac);
    const size_t wideStride = static_cast<size_t>(width_) * 3;
    for (int y = 0; y < height_; ++y) {
        const Tap tap = rows_[static_cast<size_t>(y)];
        uint8_t* out = rgb + static_cast<size_t>(y) * stride;
        if (tap.weight == 0) {
            std::memcpy(out, narrowRows_.data() + tap.first * wideStride, wideStride);
            continue;
        }
        blendRow(wideRows_.data() + tap.first * wideStride, wideRows_.data() + tap.second * wideStride, tap.weight,
                 wideStride, out);
    }
}

void Scaler::scaleYuv420(const uint8_t* screen, const uint8_t* dac, uint8_t* const planes[], const int strides[])
{
    scaleRows(screen, dac);
    const size_t wideStride = static_cast<size_t>(width_) * 3;
    const size_t chromaWidth = static_cast<size_t>(width_) / 2;
    if (lumaRows_.empty()) {
        lumaRows_.resize(static_cast<size_t>(width_) * platform::ScreenHeight);
        chromaRows_.resize(chromaWidth * 2 * platform::ScreenHeight);
        lumaFrame_.assign(platform::ScreenHeight, 0);
        chromaFrame_.assign(platform::ScreenHeight, 0);
        blended_.resize(wideStride * 2);
    }
    ++frame_;
    // A screen row's pixel that no column blends is one palette colour, whose
    // luma, and chroma over a block of four, are looked up.
    std::array<uint8_t, 256> lumaOfColour;
    std::array<uint8_t, 256> uOfColour;
    std::array<uint8_t, 256> vOfColour;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = colours_.data() + i * 3;
        lumaOfColour[static_cast<size_t>(i)] = luma(c);
        uOfColour[static_cast<size_t>(i)] = chromaU(4 * c[0], 4 * c[1], 4 * c[2]);
        vOfColour[static_cast<size_t>(i)] = chromaV(4 * c[0], 4 * c[1], 4 * c[2]);
    }
    const auto screenLuma = [&](int row, const uint8_t* rgb, uint8_t* out) {
        const uint8_t* src = screen + row * platform::ScreenWidth;
        for (int x = 0; x < width_; ++x) {
            const Tap& tap = columns_[static_cast<size_t>(x)];
            out[x] = tap.weight == 0 ? lumaOfColour[src[tap.first]] : luma(rgb + x * 3);
        }
    };
    const auto screenChroma = [&](int row, const uint8_t* rgb, uint8_t* u, uint8_t* v) {
        const uint8_t* src = screen + row * platform::ScreenWidth;
        for (int x = 0; x < width_; x += 2) {
            const Tap& left = columns_[static_cast<size_t>(x)];
            const Tap& right = columns_[static_cast<size_t>(x) + 1];
            if (left.weight == 0 && right.weight == 0 && left.first == right.first) {
                u[x / 2] = uOfColour[src[left.first]];
                v[x / 2] = vOfColour[src[left.first]];
            } else {
                const uint8_t* a = rgb + x * 3;
                const int32_t r = 2 * (a[0] + a[3]), g = 2 * (a[1] + a[4]), b = 2 * (a[2] + a[5]);
                u[x / 2] = chromaU(r, g, b);
                v[x / 2] = chromaV(r, g, b);
            }
        }
    };
    // Output row y in true colour: a screen row as it is, or two blended.
    const auto rgbRow = [&](int y, uint8_t* scratch) -> const uint8_t* {
        const Tap tap = rows_[static_cast<size_t>(y)];
        if (tap.weight == 0) return narrowRows_.data() + tap.first * wideStride;
        blendRow(wideRows_.data() + tap.first * wideStride, wideRows_.data() + tap.second * wideStride, tap.weight,
                 wideStride, scratch);
        return scratch;
    };
    const auto lumaOf = [&](int y, const uint8_t* rgb, uint8_t* out) {
        const Tap tap = rows_[static_cast<size_t>(y)];
        if (tap.weight != 0) {
            lumaRow(rgb, width_, out);
            return;
        }
        uint8_t* kept = lumaRows_.data() + static_cast<size_t>(tap.first) * width_;
        if (lumaFrame_[tap.first] != frame_) {
            screenLuma(tap.first, rgb, kept);
            lumaFrame_[tap.first] = frame_;
        }
        std::memcpy(out, kept, static_cast<size_t>(width_));
    };
    for (int y = 0; y < height_; y += 2) {
        const uint8_t* top = rgbRow(y, blended_.data());
        const uint8_t* bottom = rgbRow(y + 1, blended_.data() + wideStride);
        lumaOf(y, top, planes[0] + static_cast<ptrdiff_t>(y) * strides[0]);
        lumaOf(y + 1, bottom, planes[0] + static_cast<ptrdiff_t>(y + 1) * strides[0]);
        uint8_t* u = planes[1] + static_cast<ptrdiff_t>(y / 2) * strides[1];
        uint8_t* v = planes[2] + static_cast<ptrdiff_t>(y / 2) * strides[2];
        const Tap a = rows_[static_cast<size_t>(y)];
        const Tap b = rows_[static_cast<size_t>(y + 1)];
        if (a.weight != 0 || b.weight != 0 || a.first != b.first) {
            chromaRow(top, bottom, width_, u, v);
            continue;
        }
        // Both rows the same screen row: its chroma taken with itself.
        uint8_t* kept = chromaRows_.data() + static_cast<size_t>(a.first) * chromaWidth * 2;
        if (chromaFrame_[a.first] != frame_) {
            screenChroma(a.first, top, kept, kept + chromaWidth);
            chromaFrame_[a.first] = frame_;
        }
        std::memcpy(u, kept, chromaWidth);
        std::memcpy(v, kept + chromaWidth, chromaWidth);
    }
}

void Scaler::scaleXrgb(const uint8_t* screen, const uint8_t* dac, uint32_t* pixels, size_t stride)
{
    scaleRows(screen, dac);
    const size_t wideStride = static_cast<size_t>(width_) * 3;
    for (int y = 0; y < height_; ++y) {
        const Tap tap = rows_[static_cast<size_t>(y)];
        auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * stride);
        if (tap.weight == 0) {
            const uint8_t* in = narrowRows_.data() + tap.first * wideStride;
            for (int x = 0; x < width_; ++x, in += 3) out[x] = uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
            continue;
        }
        const uint16_t* a = wideRows_.data() + tap.first * wideStride;
        const uint16_t* b = wideRows_.data() + tap.second * wideStride;
        const uint32_t wb = tap.weight;
        const uint32_t wa = 256 - wb;
        for (int x = 0; x < width_; ++x, a += 3, b += 3) {
            const uint32_t r = (a[0] * wa + b[0] * wb + 32768u) >> 16;
            const uint32_t g = (a[1] * wa + b[1] * wb + 32768u) >> 16;
            const uint32_t bl = (a[2] * wa + b[2] * wb + 32768u) >> 16;
            out[x] = r << 16 | g << 8 | bl;
        }
    }
}

std::vector<uint8_t> Scaler::scale(const uint8_t* screen, const uint8_t* dac)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(width_) * height_ * 3);
    scale(screen, dac, rgb.data());
    return rgb;
}

}  // namespace host
