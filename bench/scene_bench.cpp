// Reading the default scene at start-up: one member walked chunk by chunk,
// each field fetched with its own read.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "scene3d/scene.h"

namespace {

void BM_LoadScene(benchmark::State& state)
{
    // The archive stays open for the benchmarks after this one.
    if (!bench_support::needAssets(state)) return;
    int64_t faces = 0;
    bench_support::timed(state, [&] {
        benchmark::DoNotOptimize(scene3d::loadScene("dadado.3ds"));
        faces = 0;
        for (const scene3d::Mesh& mesh : scene3d::scene()) faces += mesh.faceCount;
    });
    state.counters["faces"] = static_cast<double>(faces);
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMicrosecond);

}  // namespace
