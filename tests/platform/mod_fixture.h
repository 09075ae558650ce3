// A tiny ProTracker MOD writer for the kit's tests: four channels, one looped
// square-wave sample, patterns of plain events.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mod_fixture {

struct Event {
    int row;
    int channel;
    uint16_t period = 0;  // 428 is C-2; 0 = none
    uint8_t sample = 0;   // 1-based, 0 = none
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

struct Module {
    std::vector<uint8_t> orders = {0};
    std::vector<std::vector<Event>> patterns = {{}};  // 64 rows each
};

inline std::vector<uint8_t> write(const Module& m)
{
    constexpr size_t SampleWords = 32;
    std::vector<uint8_t> out(1084, 0);
    std::memcpy(out.data(), "mod fixture", 11);
    // Sample 1: 64 bytes, full volume, looped over its whole length.
    uint8_t* sample = out.data() + 20;
    std::memcpy(sample, "square", 6);
    sample[22] = 0;
    sample[23] = SampleWords;
    sample[25] = 64;
    sample[28] = 0;
    sample[29] = SampleWords;
    for (int s = 1; s < 31; ++s) out[20 + 30 * s + 29] = 1;  // empty samples loop one word
    out[950] = static_cast<uint8_t>(m.orders.size());
    out[951] = 127;
    std::copy(m.orders.begin(), m.orders.end(), out.begin() + 952);
    std::memcpy(out.data() + 1080, "M.K.", 4);
    const size_t patterns = std::max<size_t>(m.patterns.size(),
                                             *std::max_element(m.orders.begin(), m.orders.end()) + 1u);
    for (size_t p = 0; p < patterns; ++p) {
        std::vector<uint8_t> cells(64 * 4 * 4, 0);
        if (p < m.patterns.size())
            for (const Event& e : m.patterns[p]) {
                uint8_t* cell = cells.data() + (static_cast<size_t>(e.row) * 4 + static_cast<size_t>(e.channel)) * 4;
                cell[0] = static_cast<uint8_t>((e.sample & 0xF0) | (e.period >> 8));
                cell[1] = static_cast<uint8_t>(e.period & 0xFF);
                cell[2] = static_cast<uint8_t>(((e.sample & 0x0F) << 4) | (e.effect & 0x0F));
                cell[3] = e.parameter;
            }
        out.insert(out.end(), cells.begin(), cells.end());
    }
    for (size_t i = 0; i < SampleWords * 2; ++i) out.push_back(i < SampleWords ? 0x60 : 0xA0);
    return out;
}

}  // namespace mod_fixture
