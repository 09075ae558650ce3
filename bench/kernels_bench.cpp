// The drawing kernels, one whole frame's work each, on the default assets: the
// real maps, textures, pictures and tables the show draws with. Each reports
// ns_per_frame, ns_per_pixel and the same as a multiple of a 64000-byte memcpy
// measured in the same run (vs_memcpy).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_support.h"
#include "core/precalc.h"
#include "core/timing.h"
#include "data/picture.h"
#include "effects/analtext.h"
#include "effects/cool.h"
#include "effects/glow.h"
#include "effects/textured.h"
#include "gfx/blit.h"
#include "gfx/mapfill.h"
#include "gfx/scaled.h"
#include "gfx/screen.h"

namespace {

using bench_support::needAssets;
using bench_support::timed;

constexpr double FullScreen = 64000;

// The frame every kernel draws into.
struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64000, 0);
    uint8_t* savedBack = gfx::BackBuffer;
    uint8_t* savedTarget = gfx::DrawTarget;
    Frame()
    {
        gfx::BackBuffer = pixels.data();
        gfx::DrawTarget = pixels.data();
    }
    ~Frame()
    {
        gfx::BackBuffer = savedBack;
        gfx::DrawTarget = savedTarget;
    }
    void touch()
    {
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
};

// A picture of the default archive, loaded once.
const data::Picture& picture(const char* member)
{
    static std::vector<std::pair<std::string, data::Picture>> loaded;
    for (const auto& [name, p] : loaded)
        if (name == member) return p;
    loaded.emplace_back(member, data::Picture{});
    data::loadPicture(loaded.back().second, member);
    return loaded.back().second;
}

bool needPicture(benchmark::State& state, const data::Picture& p, size_t bytes)
{
    if (p.pixels.size() >= bytes) return true;
    state.SkipWithError("picture missing from the default archive");
    return false;
}

// The rave picture pulsing: the zoom factors one pulse steps through.
void BM_ZoomFromCentre(benchmark::State& state)
{
    if (!needAssets(state)) return;
    const data::Picture& rave = picture("graffa\\raveon.scx");
    if (!needPicture(state, rave, 64000)) return;
    Frame frame;
    uint32_t age = 0;
    timed(
        state,
        [&] {
            gfx::zoomFromCentre(rave.pixels.data(), 0x10000 - (16 - age) * 1024, frame.pixels.data());
            age = (age + 1) & 15;
            frame.touch();
        },
        FullScreen);
}
BENCHMARK(BM_ZoomFromCentre);

// Spans: 200 rows of 320 pixels from a glow sprite frame through the glow's own
// remap and blend table (glowStart builds it), and the fighter keyed.
void BM_SpanScaledBlend(benchmark::State& state)
{
    if (!needAssets(state)) return;
    const data::Picture& sprite = picture("kivot\\kivo1.scx");
    if (!needPicture(state, sprite, 1) || sprite.width <= 0) return;
    effects::glowStart();
    effects::buildGlowRemap(0.8f);
    const uint8_t* blend = effects::glowBlendTable();
    Frame frame;
    const int32_t w = sprite.width;
    const int32_t h = static_cast<int32_t>(sprite.pixels.size() / static_cast<size_t>(w));
    const uint32_t step = static_cast<uint32_t>(static_cast<int64_t>(w) * 65536 / 320);
    timed(
        state,
        [&] {
            for (int y = 0; y < 200; ++y)
                gfx::spanScaledBlend(frame.pixels.data() + y * 320, 320, sprite.pixels.data() + (y * h / 200) * w, step,
                                     effects::GlowRemap, blend, 0);
            frame.touch();
        },
        FullScreen);
}
BENCHMARK(BM_SpanScaledBlend);

void BM_SpanScaledKeyed(benchmark::State& state)
{
    if (!needAssets(state)) return;
    const data::Picture& fighter = picture("graffa\\tomra.scx");
    if (!needPicture(state, fighter, 1) || fighter.width <= 0) return;
    Frame frame;
    const int32_t w = fighter.width;
    const int32_t h = static_cast<int32_t>(fighter.pixels.size() / static_cast<size_t>(w));
    const uint32_t step = static_cast<uint32_t>(static_cast<int64_t>(w) * 65536 / 320);
    timed(
        state,
        [&] {
            for (int y = 0; y < 200; ++y)
                gfx::spanScaledKeyed(frame.pixels.data() + y * 320, 320, fighter.pixels.data() + (y * h / 200) * w,
                                     step, 0);
            frame.touch();
        },
        FullScreen);
}
BENCHMARK(BM_SpanScaledKeyed);

// What every filler has to do at the least: for each pixel, both maps read and
// one texel fetched (row = byte, column = the word's high byte). The fillers'
// ns_per_pixel against this one's is how much their tables cost.
void BM_PureGather(benchmark::State& state)
{
    if (!needAssets(state)) return;
    const data::Picture& texture = picture("textures\\kivo.scx");
    if (!needPicture(state, texture, gfx::TextureBytes)) return;
    Frame frame;
    const uint8_t* byteMap = core::RadiusMap.data();
    const uint16_t* wordMap = core::AngleMap.data();
    const uint8_t* texels = texture.pixels.data();
    timed(
        state,
        [&] {
            uint8_t* out = frame.pixels.data();
            for (int p = 0; p < 64000; ++p) out[p] = texels[uint32_t{byteMap[p]} << 8 | wordMap[p] >> 8];
            frame.touch();
        },
        FullScreen);
}
BENCHMARK(BM_PureGather);

// The three fillers as their effects call them: the textured effect's rings,
// the cool warp, the analtext tunnel with its shade table.
void BM_FillMapped(benchmark::State& state)
{
    if (!needAssets(state)) return;
    const data::Picture& texture = picture("textures\\kivo.scx");
    if (!needPicture(state, texture, gfx::TextureBytes)) return;
    Frame frame;
    uint32_t t = 0;
    timed(
        state,
        [&] {
            effects::texturedShiftTable(t++);
            gfx::fillMapped(frame.pixels.data(), core::RadiusMap.data(), core::AngleMap.data(), texture.pixels.data());
            frame.touch();
        },
        FullScreen);
}
BENCHMARK(BM_FillMapped);

void BM_FillMappedWarped(benchmark::State& state)
{
    if (!needAssets(state)) return;
    const data::Picture& texture = picture("textures\\cool.scx");
    if (!needPicture(state, texture, gfx::TextureBytes)) return;
    Frame frame;
    // The tables of one warp frame; building them is BM_BuildWarpTables.
    effects::buildWarpTables(1234, 321);
    uint32_t k = 0;
    timed(
        state,
        [&] {
            gfx::fillMappedWarped(frame.pixels.data(), core::RadiusMap.data(), core::AngleMap.data(),
                                  texture.pixels.data(), k++);
            frame.touch();
        },
        FullScreen);
}
BENCHMARK(BM_FillMappedWarped);

void BM_FillMappedShaded(benchmark::State& state)
{
    if (!needAssets(state)) return;
    const data::Picture& texture = effects::analtextTexture();
    if (!needPicture(state, texture, gfx::TextureBytes)) return;
    Frame frame;
    uint32_t t = 0;
    timed(
        state,
        [&] {
            const uint32_t packed = static_cast<uint32_t>(effects::analtextSway(t)) * 65536u + t;
            ++t;
            gfx::fillMappedShaded(frame.pixels.data(), core::DepthMap.data(), core::AngleMap4.data(),
                                  texture.pixels.data(), packed, core::ShadeLevelMap.data(), effects::ShadeTable);
            frame.touch();
        },
        FullScreen);
}
BENCHMARK(BM_FillMappedShaded);

// Blits: the fight background placed partly outside, and a fighter keyed.
void BM_BlitOpaque(benchmark::State& state)
{
    if (!needAssets(state)) return;
    const data::Picture& background = picture("graffa\\fight.scx");
    if (!needPicture(state, background, 64000)) return;
    Frame frame;
    timed(
        state,
        [&] {
            gfx::blitOpaque(-3, 1, 320, 200, background.pixels.data());
            frame.touch();
        },
        FullScreen);
}
BENCHMARK(BM_BlitOpaque);

void BM_BlitKeyed(benchmark::State& state)
{
    if (!needAssets(state)) return;
    const data::Picture& fighter = picture("graffa\\kelda.scx");
    if (!needPicture(state, fighter, 1) || fighter.width <= 0) return;
    Frame frame;
    const int32_t w = fighter.width;
    const int32_t h = static_cast<int32_t>(fighter.pixels.size() / static_cast<size_t>(w));
    timed(
        state,
        [&] {
            gfx::blitKeyed(100 - w / 2, 180 - h, w, h, fighter.pixels.data());
            frame.touch();
        },
        static_cast<double>(w) * h);
}
BENCHMARK(BM_BlitKeyed);

void BM_DrawPicture(benchmark::State& state)
{
    if (!needAssets(state)) return;
    const data::Picture& still = picture("graffa\\kivo.scx");
    if (!needPicture(state, still, 64000)) return;
    Frame frame;
    timed(
        state,
        [&] {
            data::drawPicture(still);
            frame.touch();
        },
        FullScreen);
}
BENCHMARK(BM_DrawPicture);

void BM_PresentFrame(benchmark::State& state)
{
    if (!needAssets(state)) return;
    Frame frame;
    data::drawPicture(picture("graffa\\river.scx"));
    timed(
        state,
        [&] {
            gfx::presentFrame();
            frame.touch();
        },
        FullScreen);
}
BENCHMARK(BM_PresentFrame);

}  // namespace
