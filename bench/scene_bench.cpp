// Reading the default scene at start-up: one member walked chunk by chunk,
// each field fetched with its own read.
#include <benchmark/benchmark.h>

#include <string>

#include "data/archive.h"
#include "scene3d/scene.h"

namespace {

void BM_LoadScene(benchmark::State& state)
{
    const std::string archive = std::string(DADADO_DATA_DIR) + "/dadado";
    if (!data::openArchive(archive.c_str())) {
        state.SkipWithError("no default archive; build the assets first");
        return;
    }
    int64_t faces = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene3d::loadScene("dadado.3ds"));
        faces = 0;
        for (const scene3d::Mesh& mesh : scene3d::scene()) faces += mesh.faceCount;
    }
    state.counters["faces"] = static_cast<double>(faces);
    data::closeArchive();
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMicrosecond);

}  // namespace
