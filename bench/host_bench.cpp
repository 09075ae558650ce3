// The host's per-refresh costs: the sharp scaler at the recorder's and the
// screenshot's sizes, and a whole recording refresh (scale, convert, encode).
// A recording keeps up with the show when a refresh costs less than 14.27 ms.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/record/recorder.h"
#include "host/scaler.h"

namespace {

struct Frame {
    std::array<uint8_t, platform::ScreenBytes> screen{};
    std::array<uint8_t, platform::DacBytes> dac{};
    // A moving plasma in a smooth palette, like the show's warped textures.
    explicit Frame(uint32_t n = 0)
    {
        for (int y = 0; y < platform::ScreenHeight; ++y)
            for (int x = 0; x < platform::ScreenWidth; ++x) {
                const double v = std::sin(x * 0.05 + n * 0.1) + std::sin(y * 0.07 - n * 0.05) +
                                 std::sin((x + y) * 0.03 + n * 0.02);
                screen[static_cast<size_t>(y) * platform::ScreenWidth + x] = static_cast<uint8_t>((v + 3.0) * 42.0);
            }
        for (int i = 0; i < 256; ++i) {
            dac[i * 3] = static_cast<uint8_t>(i / 4);
            dac[i * 3 + 1] = static_cast<uint8_t>((i * 3 / 4 + 16) & 63);
            dac[i * 3 + 2] = static_cast<uint8_t>(63 - i / 4);
        }
    }
};

void BM_Scale(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    host::Scaler scaler(w, h);
    Frame frame;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
    for (auto _ : state) {
        scaler.scale(frame.screen.data(), frame.dac.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Scale)->Args({1440, 1080})->Args({1600, 1200})->Args({1280, 960})->Unit(benchmark::kMillisecond);

// What a recording converter does per picture for the mp4: the scale and the
// YUV conversion (0: true colour, then converted; 1: straight to YUV, as the
// recorder does).
void BM_ScaleToYuv(benchmark::State& state)
{
    const int w = 1440;
    const int h = 1080;
    host::Scaler scaler(w, h);
    Frame frame;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    std::vector<uint8_t> planes(static_cast<size_t>(w) * h * 3 / 2);
    uint8_t* const yuv[3] = {planes.data(), planes.data() + w * h, planes.data() + w * h * 5 / 4};
    const int strides[3] = {w, w / 2, w / 2};
    for (auto _ : state) {
        if (state.range(0) == 0) {
            scaler.scale(frame.screen.data(), frame.dac.data(), rgb.data());
            host::rgbToYuv420(rgb.data(), w, h, yuv, strides);
        } else {
            scaler.scaleYuv420(frame.screen.data(), frame.dac.data(), yuv, strides);
        }
        benchmark::DoNotOptimize(planes.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScaleToYuv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One refresh recorded, averaged over a run of refreshes whose pictures move.
void BM_RecordRefresh(benchmark::State& state)
{
    const bool mp4 = state.range(0) == 0;
    const std::string path = "/tmp/dadado-bench-" + std::to_string(getpid()) + (mp4 ? ".mp4" : ".mkv");
    host::RecorderOptions options;
    options.path = path;
    options.quiet = true;
    std::string error;
    auto recorder = host::Recorder::open(options, error);
    if (!recorder) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<Frame> frames;
    for (uint32_t n = 0; n < 64; ++n) frames.emplace_back(n);
    std::vector<int16_t> samples(2 * 685, 0);
    uint32_t refresh = 0;
    for (auto _ : state) {
        const Frame& f = frames[refresh % frames.size()];
        recorder->retrace({f.screen.data(), f.dac.data(), refresh, -1, -1});
        recorder->audio(samples.data(), 685);
        ++refresh;
    }
    recorder->finish();
    recorder.reset();
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
