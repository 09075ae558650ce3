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

}  // namespace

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
    uint8_t colours[platform::DacBytes];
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
        const uint16_t* a = wideRows_.data() + tap.first * wideStride;
        const uint16_t* b = wideRows_.data() + tap.second * wideStride;
        const uint32_t wb = tap.weight;
        const uint32_t wa = 256 - wb;
        for (size_t i = 0; i < wideStride; ++i)
            out[i] = static_cast<uint8_t>((a[i] * wa + b[i] * wb + 32768u) >> 16);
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
