// The sound kit's cost per display refresh: the timer with the player stepping
// and, where the host listens, mixing at 48000 Hz.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"
#include "platform/vga.h"

namespace {

// Measures one display refresh with a module playing, with and without a listener. kitRefresh sets
// up the machine, kit, module and timer once, before timing begins, and each timed iteration then
// raises one retrace and reads the player's position. This host reports an audio output in both
// runs, so only its answer to wantsAudio differs.
class BenchHost final : public platform::Host {
public:
    bool listening = false;
    size_t frames = 0;
    void setVideoMode(int) override {}
    void retrace(const platform::ScanOut&) override {}
    bool hasAudioOutput() const override { return true; }
    bool wantsAudio() const override { return listening; }
    void audio(const int16_t*, size_t n) override { frames += n; }
    bool nextKey(int&) override { return false; }
};

// Empty callbacks for soundStartTimer, so the measured refresh carries no drawing or timing work
// of the show.
void beforeRetrace() {}
void duringRetrace() {}

// The default module when it has been forged, else nothing to measure.
std::string modulePath()
{
    const std::string path = std::string(DADADO_DATA_DIR) + "/module.xm";
    // Opened only to learn whether the file exists; an empty path tells kitRefresh to skip.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    std::fclose(file);
    return path;
}

void kitRefresh(benchmark::State& state)
{
    const std::string path = modulePath();
    if (path.empty()) {
        state.SkipWithError("no forged module.xm");
        return;
    }
    BenchHost host;
    host.listening = state.range(0) != 0;
    platform::pcReset();
    platform::soundkitReset();
    platform::pcSetHost(&host);
    platform::soundSetDefaults();
    platform::soundDetect();
    // The measured period is what soundStartTimer receives below, so this comes first.
    int period = 0;
    platform::soundMeasureRefresh(&period);
    platform::soundInit();
    platform::SoundModule* module = nullptr;
    if (platform::soundLoadModule(path.c_str(), 1, nullptr, &module) != 0) {
        state.SkipWithError("module.xm does not load");
        return;
    }
    platform::setVideoMode(0x13);
    platform::soundStartTimer(period, beforeRetrace, nullptr, duringRetrace);
    platform::SoundPlayer* player = nullptr;
    platform::soundPlayModule(module, 0, &player);
    bench_support::timed(state, [&] {
        platform::pcRetrace();
        platform::SoundPlayInfo* info = nullptr;
        platform::soundGetInfo(player, &info);
        // Using the row keeps the compiler from dropping the position read.
        benchmark::DoNotOptimize(info->row);
    });
    state.SetItemsProcessed(state.iterations());
    // Both resets run while host, a local whose address pcSetHost received, still exists.
    platform::soundkitReset();
    platform::pcReset();
}

}  // namespace

// Reported as listening:0 and listening:1; the gap between them is the cost of being heard.
BENCHMARK(kitRefresh)->Arg(0)->Arg(1)->ArgName("listening");
