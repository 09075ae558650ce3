// The drawing kernels, one whole frame's work each: ns_per_frame and the same
// as a multiple of a 64000-byte memcpy (vs_memcpy).
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "bench_support.h"
#include "core/precalc.h"
#include "data/picture.h"
#include "gfx/blit.h"
#include "gfx/mapfill.h"
#include "gfx/scaled.h"
#include "gfx/screen.h"

namespace {

using bench_support::timed;

std::vector<uint8_t> noise(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// The frame every kernel draws into.
struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64000, 0);
    Frame()
    {
        gfx::BackBuffer = pixels.data();
        gfx::DrawTarget = pixels.data();
    }
    ~Frame()
    {
        gfx::BackBuffer = nullptr;
        gfx::DrawTarget = nullptr;
    }
    void touch()
    {
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
};

void BM_ZoomFromCentre(benchmark::State& state)
{
    Frame frame;
    const auto source = noise(64000, 1);
    uint32_t age = 0;
    timed(state, [&] {
        gfx::zoomFromCentre(source.data(), 0x10000 - (16 - age) * 1024, frame.pixels.data());
        age = (age + 1) & 15;
        frame.touch();
    });
}
BENCHMARK(BM_ZoomFromCentre);

// Spans: 200 rows of 320 pixels, a full-screen scaled picture at 0.8.
void BM_SpanScaledBlend(benchmark::State& state)
{
    Frame frame;
    const auto source = noise(400 * 250, 2);
    const auto blend = noise(65536, 3);
    std::vector<uint8_t> remap(256);
    std::iota(remap.begin(), remap.end(), 0);
    const uint32_t step = 0x14000;
    timed(state, [&] {
        for (int y = 0; y < 200; ++y)
            gfx::spanScaledBlend(frame.pixels.data() + y * 320, 320, source.data() + (y * 5 / 4) * 400, step,
                                 remap.data(), blend.data(), 0x8000);
        frame.touch();
    });
}
BENCHMARK(BM_SpanScaledBlend);

void BM_SpanScaledKeyed(benchmark::State& state)
{
    Frame frame;
    auto source = noise(400 * 250, 4);
    for (size_t i = 0; i < source.size(); i += 3) source[i] = 0;  // a third transparent
    const uint32_t step = 0x14000;
    timed(state, [&] {
        for (int y = 0; y < 200; ++y)
            gfx::spanScaledKeyed(frame.pixels.data() + y * 320, 320, source.data() + (y * 5 / 4) * 400, step, 0x8000);
        frame.touch();
    });
}
BENCHMARK(BM_SpanScaledKeyed);

struct Maps {
    std::vector<uint8_t> texture = noise(65536, 5);
    std::vector<uint8_t> shadeTable = noise(64 * 256, 6);
    Maps()
    {
        core::precalcTables();
        for (int i = 0; i < 256; ++i) {
            gfx::ColumnShiftTable[i] = i * 517 - 30000;
            gfx::RowShiftTable[i] = static_cast<uint8_t>(i * 3);
        }
    }
};

void BM_FillMapped(benchmark::State& state)
{
    Frame frame;
    const Maps maps;
    timed(state, [&] {
        gfx::fillMapped(frame.pixels.data(), core::RadiusMap.data(), core::AngleMap.data(), maps.texture.data());
        frame.touch();
    });
}
BENCHMARK(BM_FillMapped);

void BM_FillMappedWarped(benchmark::State& state)
{
    Frame frame;
    const Maps maps;
    uint32_t k = 0;
    timed(state, [&] {
        gfx::fillMappedWarped(frame.pixels.data(), core::RadiusMap.data(), core::AngleMap.data(), maps.texture.data(),
                              k++);
        frame.touch();
    });
}
BENCHMARK(BM_FillMappedWarped);

void BM_FillMappedShaded(benchmark::State& state)
{
    Frame frame;
    const Maps maps;
    uint32_t k = 0;
    timed(state, [&] {
        gfx::fillMappedShaded(frame.pixels.data(), core::DepthMap.data(), core::AngleMap4.data(), maps.texture.data(),
                              (k++ & 0xFF) | 0xFF000000u, core::ShadeLevelMap.data(), maps.shadeTable.data());
        frame.touch();
    });
}
BENCHMARK(BM_FillMappedShaded);

// Blits: a full-screen block placed partly outside, as the fighters stand.
void BM_BlitOpaque(benchmark::State& state)
{
    Frame frame;
    const auto block = noise(320 * 200, 7);
    timed(state, [&] {
        gfx::blitOpaque(-3, 1, 320, 200, block.data());
        frame.touch();
    });
}
BENCHMARK(BM_BlitOpaque);

void BM_BlitKeyed(benchmark::State& state)
{
    Frame frame;
    auto block = noise(320 * 200, 8);
    for (size_t i = 0; i < block.size(); i += 3) block[i] = 0;
    timed(state, [&] {
        gfx::blitKeyed(-3, 1, 320, 200, block.data());
        frame.touch();
    });
}
BENCHMARK(BM_BlitKeyed);

void BM_DrawPicture(benchmark::State& state)
{
    Frame frame;
    data::Picture picture;
    picture.width = 320;
    picture.height = 200;
    picture.pixels = noise(64000, 9);
    picture.palette.assign(768, 0);
    timed(state, [&] {
        data::drawPicture(picture);
        frame.touch();
    });
}
BENCHMARK(BM_DrawPicture);

void BM_PresentFrame(benchmark::State& state)
{
    Frame frame;
    frame.pixels = noise(64000, 10);
    gfx::BackBuffer = frame.pixels.data();
    timed(state, [&] {
        gfx::presentFrame();
        frame.touch();
    });
}
BENCHMARK(BM_PresentFrame);

}  // namespace
