// FastTracker 2 extended module (XM, version 0x0104) writer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace forge {

// Note column values: 1 = C-0 ... 96 = B-7, 97 = key off, 0 = nothing.
inline constexpr uint8_t XmNoNote = 0;
inline constexpr uint8_t XmKeyOff = 97;

// Note from octave and semitone (0 = C): xmNote(4, 0) is C-4, 49.
constexpr uint8_t xmNote(int octave, int semitone) { return static_cast<uint8_t>(octave * 12 + semitone + 1); }

// Volume column: 0 = nothing, 0x10 + v sets volume v (0..64).
constexpr uint8_t xmVolume(int v) { return static_cast<uint8_t>(0x10 + (v < 0 ? 0 : v > 64 ? 64 : v)); }

struct XmCell {
    uint8_t note = 0;
    uint8_t instrument = 0;  // 1-based, 0 = none
    uint8_t volume = 0;      // volume column byte
    uint8_t effect = 0;      // effect type (0..35)
    uint8_t param = 0;
    bool empty() const { return note == 0 && instrument == 0 && volume == 0 && effect == 0 && param == 0; }
};

struct XmPattern {
    int rows = 64;
    std::vector<XmCell> cells;  // rows * channels, row-major
};

struct XmEnvelopePoint {
    uint16_t tick = 0;
    uint16_t value = 0;  // 0..64
};

struct XmEnvelope {
    std::vector<XmEnvelopePoint> points;  // at most 12, first at tick 0
    bool enabled = false;
    bool sustain = false;
    bool loop = false;
    uint8_t sustainPoint = 0;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
};

enum class XmLoop : uint8_t { None = 0, Forward = 1, PingPong = 2 };

struct XmSample {
    std::string name;
    std::vector<int16_t> data;  // 16-bit mono
    XmLoop loop = XmLoop::None;
    uint32_t loopStart = 0;   // in sample frames
    uint32_t loopLength = 0;  // in sample frames
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;     // this writer keeps one sample per instrument in use
    std::array<uint8_t, 96> keymap{};  // sample index per note
    XmEnvelope volumeEnvelope;
    XmEnvelope panningEnvelope;
    uint8_t vibratoType = 0;  // 0 sine, 1 square, 2 ramp down, 3 ramp up
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;
};

struct XmModule {
    std::string name;
    std::string tracker = "dadado forge";
    int channels = 8;
    bool linearFrequencies = true;
    uint16_t restartPosition = 0;
    uint16_t speed = 6;
    uint16_t bpm = 125;
    std::vector<uint8_t> orders;  // pattern number per song position
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// Packs a pattern's cells the FastTracker 2 way (a leading flag byte names the
// fields that follow; a full cell is written unpacked).
std::vector<uint8_t> packXmPattern(const XmPattern& pattern, int channels);

// The whole file, or nothing when xmModuleProblem names a problem (a field
// would not fit its place in the file).
std::vector<uint8_t> writeXm(const XmModule& module);

// What would make the module unwritable, or an empty string.
std::string xmModuleProblem(const XmModule& module);

}  // namespace forge
