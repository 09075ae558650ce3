// Each effect's whole per-frame function on the default assets, as the timeline
// starts it, and the start-up's builds: ns per frame (or per call) and the same
// as a multiple of a 64000-byte memcpy measured in the same run (vs_memcpy).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_support.h"
#include "core/precalc.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "data/colourset.h"
#include "effects/analtext.h"
#include "effects/cool.h"
#include "effects/credits.h"
#include "effects/fight.h"
#include "effects/figure.h"
#include "effects/glow.h"
#include "effects/mushroom.h"
#include "effects/rave.h"
#include "effects/slides.h"
#include "effects/textured.h"

namespace {

using bench_support::needAssets;
using bench_support::timed;

struct Effect {
    const char* name;
    void (*start)();
    void (*frame)();
    // The mushroom stops drawing once its silhouette has risen (400 refreshes);
    // its clock goes round so that every frame measured is one that draws.
    uint32_t clockPeriod = 0;
};

// In show order; each is started once, as the timeline does, and then drawn
// frame after frame with the refresh counters advancing in between. (The still
// picture draws only at its start.)
const Effect Effects[] = {
    {"mushroom", effects::mushroomStart, effects::mushroomFrame, 400},
    {"rave", effects::raveStart, effects::raveFrame},
    {"textured", effects::texturedStart, effects::texturedFrame},
    {"glow", effects::glowStart, effects::glowFrame},
    {"figure", effects::figureStart, effects::figureFrame},
    {"analtext", effects::analtextStart, effects::analtextFrame},
    {"fight", effects::fightStart, effects::fightFrame},
    {"cool", effects::coolStart, effects::coolFrame},
    {"slides-opas2", effects::slidesStartOpas2, effects::slidesOpas2Frame},
    {"slides-solmu", effects::slidesStartSolmu, effects::slidesSolmuFrame},
    {"credits", effects::creditsStart, effects::creditsFrame},
};

void BM_EffectFrame(benchmark::State& state)
{
    const Effect& effect = Effects[state.range(0)];
    state.SetLabel(effect.name);
    if (!needAssets(state)) return;
    effect.start();
    timed(state, [&] {
        effect.frame();
        core::onPreRetrace();
        if (effect.clockPeriod && core::tickCountC >= effect.clockPeriod) core::tickCountC = 0;
        benchmark::ClobberMemory();
    });
    core::setFrameHandler(nullptr);
    core::setSyncHook(nullptr);
}
BENCHMARK(BM_EffectFrame)->DenseRange(0, static_cast<int>(std::size(Effects)) - 1);

// Start-up: the five maps; the tunnel's colour set with its shade table (the
// analtext loader); the glow's colour set (its loader) and blend table (its
// start).
void BM_PrecalcTables(benchmark::State& state)
{
    timed(state, [] {
        core::precalcTables();
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_PrecalcTables)->Unit(benchmark::kMillisecond);

void BM_AnaltextLoad(benchmark::State& state)
{
    if (!needAssets(state)) return;
    timed(state, [] {
        effects::analtextLoad();
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_AnaltextLoad)->Unit(benchmark::kMillisecond);

void BM_LoadColourSet(benchmark::State& state)
{
    if (!needAssets(state)) return;
    data::ColourSet set;
    timed(state, [&] {
        data::loadColourSet(set, "kivo.pal", "kivo.ccb");
        benchmark::DoNotOptimize(set.bytes.data());
    });
}
BENCHMARK(BM_LoadColourSet)->Unit(benchmark::kMicrosecond);

void BM_GlowLoadAndBlendTable(benchmark::State& state)
{
    if (!needAssets(state)) return;
    timed(state, [] {
        effects::glowLoad();
        effects::glowStart();
        benchmark::ClobberMemory();
    });
    core::setFrameHandler(nullptr);
    core::setSyncHook(nullptr);
}
BENCHMARK(BM_GlowLoadAndBlendTable)->Unit(benchmark::kMillisecond);

}  // namespace
