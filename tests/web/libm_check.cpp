// Prints a hash of everything the show computes with sin, cos and atan2:
// the start-up maps, and the per-frame tables over a long range of tick
// counts. The native and the WebAssembly builds must print the same lines,
// which says their maths libraries agree wherever the show asks them.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/precalc.h"
#include "effects/analtext.h"
#include "effects/cool.h"
#include "effects/textured.h"
#include "gfx/mapfill.h"

namespace {

// Far more refreshes than a show of any sane length (about 48 minutes).
constexpr uint32_t Ticks = 200000;

struct Hash {
    uint64_t value = 0xcbf29ce484222325ull;
    void bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
    }
    template <class T>
    void add(const T& v)
    {
        bytes(&v, sizeof v);
    }
};

void report(const char* name, const Hash& h) { std::printf("%-8s %016" PRIx64 "\n", name, h.value); }

}  // namespace

int main()
{
    core::precalcTables();
    Hash maps;
    maps.bytes(core::RadiusMap.data(), core::RadiusMap.size());
    maps.bytes(core::ShadeLevelMap.data(), core::ShadeLevelMap.size());
    maps.bytes(core::AngleMap.data(), core::AngleMap.size() * 2);
    maps.bytes(core::AngleMap4.data(), core::AngleMap4.size() * 2);
    maps.bytes(core::DepthMap.data(), core::DepthMap.size());
    report("maps", maps);

    Hash warp;
    Hash swirl;
    Hash sway;
    Hash glow;
    for (uint32_t t = 0; t < Ticks; ++t) {
        effects::buildWarpTables(t, t);
        warp.bytes(gfx::ColumnShiftTable, sizeof gfx::ColumnShiftTable);
        warp.bytes(gfx::RowShiftTable, sizeof gfx::RowShiftTable);
        effects::texturedShiftTable(t);
        swirl.bytes(gfx::ColumnShiftTable, sizeof gfx::ColumnShiftTable);
        sway.add(effects::analtextSway(t));
        // The glow sprites' brightness and place, as the effect forms them: the
        // doubles differ in the last bit now and then, the floats kept of them
        // must not.
        float phase = static_cast<float>(t * 0.005299999999999999);
        for (int sprite = 0; sprite < 2; ++sprite, phase += 0.3f) {
            glow.add(static_cast<float>((std::cos(10.0 * phase) + 1.1) * 0.5));
            glow.add(static_cast<float>(160.0 + 0.5 * 20.0 * std::sin(4.0 * phase)));
            glow.add(static_cast<float>(100.0 + 0.5 * 20.0 * std::cos(4.0 * phase)));
        }
    }
    report("warp", warp);
    report("swirl", swirl);
    report("sway", sway);
    report("glow", glow);
    return 0;
}
