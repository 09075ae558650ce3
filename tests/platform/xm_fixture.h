// A tiny XM writer for the sound kit's tests: patterns of plain events, one
// looped square-wave instrument.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace xm_fixture {

struct Event {
    int row;
    int channel;
    uint8_t note = 0;        // 1..96, 97 = key off, 0 = none
    uint8_t instrument = 0;
    uint8_t volume = 0;      // volume column byte, 0 = none
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

struct Pattern {
    int rows;
    std::vector<Event> events;
};

struct Module {
    int channels = 2;
    int speed = 6;
    int bpm = 125;
    int restart = 0;
    std::vector<uint8_t> orders;
    std::vector<Pattern> patterns;
    int8_t squareLevel = 127;  // the sample's peak
    int samplePan = 128;       // 0 left .. 255 right
};

inline void put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline void putText(std::vector<uint8_t>& out, const char* text, size_t width)
{
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < width; ++i) out.push_back(i < n ? static_cast<uint8_t>(text[i]) : 0);
}

// Effect letters in XM numbering: 0-9, A = 10 ... W = 32.
constexpr uint8_t fx(char letter) { return letter <= '9' ? letter - '0' : letter - 'A' + 10; }

inline std::vector<uint8_t> write(const Module& m)
{
    std::vector<uint8_t> out;
    putText(out, "Extended Module: ", 17);
    putText(out, "kit test", 20);
    out.push_back(0x1A);
    putText(out, "kit test writer", 20);
    put16(out, 0x0104);
    put32(out, 276);
    put16(out, static_cast<unsigned>(m.orders.size()));
    put16(out, static_cast<unsigned>(m.restart));
    put16(out, static_cast<unsigned>(m.channels));
    put16(out, static_cast<unsigned>(m.patterns.size()));
    put16(out, 1);  // instruments
    put16(out, 1);  // linear frequencies
    put16(out, static_cast<unsigned>(m.speed));
    put16(out, static_cast<unsigned>(m.bpm));
    for (int i = 0; i < 256; ++i) out.push_back(i < static_cast<int>(m.orders.size()) ? m.orders[i] : 0);

    for (const Pattern& p : m.patterns) {
        std::vector<uint8_t> data;
        for (int row = 0; row < p.rows; ++row) {
            for (int channel = 0; channel < m.channels; ++channel) {
                const Event* e = nullptr;
                for (const Event& candidate : p.events)
                    if (candidate.row == row && candidate.channel == channel) e = &candidate;
                if (!e) {
                    data.push_back(0x80);
                    continue;
                }
                uint8_t flags = 0x80;
                if (e->note) flags |= 0x01;
                if (e->instrument) flags |= 0x02;
                if (e->volume) flags |= 0x04;
                if (e->effect || e->parameter) flags |= 0x18;
                data.push_back(flags);
                if (e->note) data.push_back(e->note);
                if (e->instrument) data.push_back(e->instrument);
                if (e->volume) data.push_back(e->volume);
                if (e->effect || e->parameter) {
                    data.push_back(e->effect);
                    data.push_back(e->parameter);
                }
            }
        }
        put32(out, 9);
        out.push_back(0);
        put16(out, static_cast<unsigned>(p.rows));
        put16(out, static_cast<unsigned>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }

    // One instrument with one looped 8-bit square wave, 64 samples a period.
    const size_t instrumentStart = out.size();
    put32(out, 263);
    putText(out, "square", 22);
    out.push_back(0);
    put16(out, 1);
    put32(out, 40);
    for (int i = 0; i < 96; ++i) out.push_back(0);   // every note plays sample 0
    for (int i = 0; i < 96; ++i) out.push_back(0);   // envelopes unused
    out.push_back(0);
    out.push_back(0);
    for (int i = 0; i < 6; ++i) out.push_back(0);
    out.push_back(0);  // volume envelope off
    out.push_back(0);  // panning envelope off
    for (int i = 0; i < 4; ++i) out.push_back(0);
    put16(out, 0);  // fadeout
    while (out.size() < instrumentStart + 263) out.push_back(0);

    constexpr uint32_t Length = 64;
    put32(out, Length);
    put32(out, 0);
    put32(out, Length);
    out.push_back(64);  // volume
    out.push_back(0);   // finetune
    out.push_back(1);   // forward loop, 8-bit
    out.push_back(static_cast<uint8_t>(m.samplePan));
    out.push_back(0);   // relative note
    out.push_back(0);
    putText(out, "square", 22);
    int8_t previous = 0;
    for (uint32_t i = 0; i < Length; ++i) {
        const int8_t value = i < Length / 2 ? m.squareLevel : static_cast<int8_t>(-m.squareLevel - 1);
        out.push_back(static_cast<uint8_t>(static_cast<int8_t>(value - previous)));
        previous = value;
    }
    return out;
}

}  // namespace xm_fixture
