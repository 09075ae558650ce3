// A tiny XM writer for the sound kit's tests: patterns of plain events, one
// looped square-wave instrument.
#pragma once

#include <cstdint>
#include <vector>

#include "forge/xm_writer.h"

namespace xm_fixture {

struct Event {
    int row;
    int channel;
    uint8_t note = 0;  // 1..96, 97 = key off, 0 = none
    uint8_t instrument = 0;
    uint8_t volume = 0;  // volume column byte, 0 = none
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

// Effect letters in XM numbering: 0-9, A = 10 ... W = 32.
constexpr uint8_t fx(char letter) { return letter <= '9' ? letter - '0' : letter - 'A' + 10; }

// Written by the forge's XM writer, so the kit is tested on the same bytes
// the default module is made of.
inline std::vector<uint8_t> write(const Module& m)
{
    forge::XmModule xm;
    xm.name = "kit test";
    xm.tracker = "kit test writer";
    xm.channels = m.channels;
    xm.speed = static_cast<uint16_t>(m.speed);
    xm.bpm = static_cast<uint16_t>(m.bpm);
    xm.restartPosition = static_cast<uint16_t>(m.restart);
    // Orders may name patterns that do not exist (the kit must cope); the
    // writer refuses those, so they are written as 0 and put back below.
    for (uint8_t o : m.orders) xm.orders.push_back(o < m.patterns.size() ? o : 0);
    for (const Pattern& p : m.patterns) {
        forge::XmPattern pattern;
        pattern.rows = p.rows;
        pattern.cells.resize(static_cast<size_t>(p.rows) * m.channels);
        for (const Event& e : p.events)
            pattern.cells[static_cast<size_t>(e.row) * m.channels + e.channel] = {e.note, e.instrument, e.volume,
                                                                                  e.effect, e.parameter};
        xm.patterns.push_back(std::move(pattern));
    }

    // One instrument with one looped square wave, 64 samples a period, at
    // the levels an 8-bit sample would hold.
    constexpr uint32_t Length = 64;
    forge::XmSample square;
    square.name = "square";
    for (uint32_t i = 0; i < Length; ++i) {
        const int value = i < Length / 2 ? m.squareLevel : -m.squareLevel - 1;
        square.data.push_back(static_cast<int16_t>(value * 256));
    }
    square.loop = forge::XmLoop::Forward;
    square.loopStart = 0;
    square.loopLength = Length;
    square.volume = 64;
    square.panning = static_cast<uint8_t>(m.samplePan);
    forge::XmInstrument instrument;
    instrument.name = "square";
    instrument.samples.push_back(std::move(square));
    xm.instruments.push_back(std::move(instrument));
    std::vector<uint8_t> bytes = forge::writeXm(xm);
    constexpr size_t OrderTable = 80;
    for (size_t i = 0; i < m.orders.size() && OrderTable + i < bytes.size(); ++i) bytes[OrderTable + i] = m.orders[i];
    return bytes;
}

}  // namespace xm_fixture
