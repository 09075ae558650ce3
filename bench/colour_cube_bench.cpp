// The forge's colour cube builder on the two palettes it builds cubes for:
// the tunnel's ramps (entries crowd towards black) and the glow lattice.
#include <benchmark/benchmark.h>

#include "forge/canvas.h"
#include "forge/first_half.h"

static void BM_ColourCubeRamps(benchmark::State& state)
{
    const std::vector<uint8_t> palette = forge::analtextPalette();
    for (auto _ : state) benchmark::DoNotOptimize(forge::buildColourCube(palette));
}
BENCHMARK(BM_ColourCubeRamps)->Unit(benchmark::kMillisecond);

static void BM_ColourCubeLattice(benchmark::State& state)
{
    const std::vector<uint8_t> palette = forge::kivoPalette();
    for (auto _ : state) benchmark::DoNotOptimize(forge::buildColourCube(palette));
}
BENCHMARK(BM_ColourCubeLattice)->Unit(benchmark::kMillisecond);
