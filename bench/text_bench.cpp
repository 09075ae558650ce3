// The text layer's kernels and the texture warp, each also reported as a
// multiple of one 64000-byte memcpy measured in the same run (vs_memcpy).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_support.h"

#include "core/precalc.h"
#include "core/timing.h"
#include "data/picture.h"
#include "effects/cool.h"
#include "gfx/text.h"

namespace {

using bench_support::timed;

void BM_Memcpy64000(benchmark::State& state)
{
    std::vector<uint8_t> from(64000, 1), to(64000);
    timed(state, [&] {
        std::memcpy(to.data(), from.data(), 64000);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_Memcpy64000);

void BM_MergeLayer(benchmark::State& state)
{
    std::vector<uint8_t> frame(64000), layer(64000);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(i * 13);
        layer[i] = static_cast<uint8_t>((i / 320 + i / 7) % 3);
    }
    gfx::buildMergeTable(0, 255);
    timed(state, [&] {
        gfx::mergeLayer(frame.data(), layer.data(), gfx::MergeTable);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    });
    state.SetBytesProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_MergeLayer);

// A whole 32-character line of glyphs, as printNextLine draws it.
void BM_DrawGlyphLine(benchmark::State& state)
{
    gfx::FontPicture.width = 320;
    gfx::FontPicture.height = 10;
    gfx::FontPicture.pixels.resize(3200);
    for (size_t i = 0; i < 3200; ++i) gfx::FontPicture.pixels[i] = static_cast<uint8_t>((i * 7 + i / 320) % 3);
    std::vector<uint8_t> layer(64000, 0);
    const char* line = "mio pomodoro la sua testa tutti!";
    timed(state, [&] {
        for (int i = 0; i < 32; ++i) gfx::drawGlyph(layer.data() + 10 * i, line[i]);
        benchmark::DoNotOptimize(layer.data());
        benchmark::ClobberMemory();
    });
    state.SetItemsProcessed(state.iterations() * 32);
}
BENCHMARK(BM_DrawGlyphLine);

void BM_DrawTextureWarp(benchmark::State& state)
{
    core::precalcTables();
    std::vector<uint8_t> frame(64000);
    // The warp reads the shared texture; give the first one a pattern.
    auto& texture = const_cast<data::Picture&>(*effects::SharedTexture);
    texture.width = texture.height = 256;
    texture.palette.assign(768, 0);
    texture.pixels.resize(65536);
    for (size_t i = 0; i < 65536; ++i) texture.pixels[i] = static_cast<uint8_t>(i ^ (i >> 8));
    uint32_t t = 0;
    timed(state, [&] {
        core::tickCountC = t;
        core::tickCountA = t++;
        effects::drawTextureWarp(frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_DrawTextureWarp);

// The tables alone: 256 x (four sines for the columns, one for the rows).
void BM_BuildWarpTables(benchmark::State& state)
{
    uint32_t t = 0;
    timed(state, [&] {
        effects::buildWarpTables(t, t);
        ++t;
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_BuildWarpTables);

}  // namespace

BENCHMARK_MAIN();
