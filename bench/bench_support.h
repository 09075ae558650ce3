// What every kernel benchmark reports besides its own time: the same work as a
// multiple of one 64000-byte memcpy, measured in the same run (vs_memcpy).
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/precalc.h"
#include "core/startup.h"
#include "data/archive.h"
#include "data/picture.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "platform/pc.h"
#include "platform/vga.h"

namespace bench_support {

using Clock = std::chrono::steady_clock;

// Nanoseconds for one 64000-byte memcpy, the best of a few batches.
inline double memcpyNanos()
{
    static const double nanos = [] {
        std::vector<uint8_t> from(64000, 1), to(64000);
        double best = 1e30;
        for (int batch = 0; batch < 20; ++batch) {
            const auto start = Clock::now();
            for (int i = 0; i < 200; ++i) {
                from[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
                std::memcpy(to.data(), from.data(), 64000);
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
            }
            const double n = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / 200;
            if (n < best) best = n;
        }
        return best;
    }();
    return nanos;
}

// A PC with a monitor and nothing else: no card, no keys.
class QuietHost final : public platform::Host {
public:
    void setVideoMode(int) override {}
    void retrace(const platform::ScanOut&) override {}
    bool hasAudioOutput() const override { return false; }
    void audio(const int16_t*, size_t) override {}
    bool nextKey(int&) override { return false; }
};

// The default archive (build/share/dadado) as the start-up leaves it before the
// title: maps built, every effect's loader run, the font loaded, mode 13h set.
// False when the assets have not been forged.
inline bool defaultAssets()
{
    static QuietHost host;
    static std::vector<uint8_t> backBuffer(64000);
    static const bool ok = [] {
        platform::pcReset();
        platform::pcSetHost(&host);
        const std::string archive = std::string(DADADO_DATA_DIR) + "/dadado";
        if (!data::openArchive(archive.c_str())) return false;
        gfx::BackBuffer = backBuffer.data();
        gfx::DrawTarget = backBuffer.data();
        core::precalcTables();
        for (const core::Loader* loader = core::LoaderList; *loader; ++loader) (*loader)();
        data::loadPicture(gfx::FontPicture, "graffa\\font.scx");
        platform::setVideoMode(0x13);
        return true;
    }();
    if (ok) {
        gfx::BackBuffer = backBuffer.data();
        gfx::DrawTarget = backBuffer.data();
    }
    return ok;
}

// The default assets or a skipped benchmark.
inline bool needAssets(benchmark::State& state)
{
    if (defaultAssets()) return true;
    state.SkipWithError("no default archive; build the assets first");
    return false;
}

// Runs body once per iteration and reports its time against the memcpy.
template <typename Body>
void timed(benchmark::State& state, Body body, double pixels = 0)
{
    const auto start = Clock::now();
    int64_t n = 0;
    for (auto _ : state) {
        body();
        ++n;
    }
    const double each = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / static_cast<double>(n);
    state.counters["ns_per_frame"] = each;
    state.counters["vs_memcpy"] = each / memcpyNanos();
    if (pixels > 0) state.counters["ns_per_pixel"] = each / pixels;
}

}  // namespace bench_support
