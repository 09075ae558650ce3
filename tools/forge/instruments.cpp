#include "forge/instruments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace forge {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Fs = SynthRate;
constexpr double C4 = 261.6255653005986;  // equal temperament, A-4 = 440 Hz

size_t frames(double seconds) { return static_cast<size_t>(seconds * Fs + 0.5); }

// xorshift32: the same noise on every run and every machine.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
    double next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_ / 2147483647.5 - 1.0;
    }

private:
    uint32_t state_;
};

// RBJ cookbook biquads, direct form I.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double run(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    enum class Kind { LowPass, HighPass, BandPass };
    void set(Kind kind, double freq, double q)
    {
        const double w = 2 * Pi * freq / Fs;
        const double c = std::cos(w), alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        switch (kind) {
        case Kind::LowPass:
            b0 = (1 - c) / 2;
            b1 = 1 - c;
            b2 = (1 - c) / 2;
            break;
        case Kind::HighPass:
            b0 = (1 + c) / 2;
            b1 = -(1 + c);
            b2 = (1 + c) / 2;
            break;
        case Kind::BandPass:
            b0 = alpha;
            b1 = 0;
            b2 = -alpha;
            break;
        }
        b0 /= a0;
        b1 /= a0;
        b2 /= a0;
        a1 = -2 * c / a0;
        a2 = (1 - alpha) / a0;
    }
};

Biquad makeFilter(Biquad::Kind kind, double freq, double q)
{
    Biquad f;
    f.set(kind, freq, q);
    return f;
}

// Chamberlin state-variable low-pass; cheap to retune every sample.
class SweepLowPass {
public:
    double run(double x, double cutoff, double damping)
    {
        const double f = 2 * std::sin(Pi * std::min(cutoff, Fs / 6) / Fs);
        low_ += f * band_;
        const double high = x - low_ - damping * band_;
        band_ += f * high;
        return low_;
    }

private:
    double low_ = 0, band_ = 0;
};

// Band-limited step correction for naive saw and pulse waves.
double polyBlep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

double phaseAt(size_t i, double hz) { return std::fmod(static_cast<double>(i) * hz / Fs, 1.0); }

double saw(double phase, double hz) { return 2 * phase - 1 - polyBlep(phase, hz / Fs); }

double pulse(double phase, double hz, double duty)
{
    double shifted = phase + (1 - duty);
    if (shifted >= 1) shifted -= 1;
    return saw(phase, hz) - saw(shifted, hz);
}

// The 808's six detuned squares: the metal in the hats and the crash.
double metal(size_t i, double scale)
{
    static constexpr double Freqs[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double v = 0;
    for (double f : Freqs) v += phaseAt(i, f * scale) < 0.5 ? 1.0 : -1.0;
    return v / 6;
}

// A loop that holds a whole number of cycles of a waveform close to pitchHz
// that tuneSample can tune exactly: its length in frames.
size_t tunedLoop(double pitchHz, int cycles)
{
    return static_cast<size_t>(std::lround(cycles * Fs / tunedPitch(pitchHz)));
}

void fadeTail(std::vector<double>& v, double seconds)
{
    const size_t n = std::min(v.size(), frames(seconds));
    for (size_t k = 0; k < n; ++k) v[v.size() - 1 - k] *= static_cast<double>(k) / n;
}

std::vector<int16_t> toPcm(const std::vector<double>& v, double peak = 0.92)
{
    double max = 1e-9;
    for (double x : v) max = std::max(max, std::fabs(x));
    std::vector<int16_t> out(v.size());
    for (size_t i = 0; i < v.size(); ++i) out[i] = static_cast<int16_t>(std::lround(v[i] / max * peak * 32767));
    return out;
}

XmSample makeSample(const char* name, std::vector<double> wave, double pitchHz, uint8_t volume, uint8_t panning)
{
    XmSample s;
    s.name = name;
    s.data = toPcm(wave);
    s.volume = volume;
    s.panning = panning;
    tuneSample(s, pitchHz);
    return s;
}

void loopWhole(XmSample& s)
{
    s.loop = XmLoop::Forward;
    s.loopStart = 0;
    s.loopLength = static_cast<uint32_t>(s.data.size());
}

XmInstrument makeInstrument(const char* name, XmSample sample)
{
    XmInstrument ins;
    ins.name = name;
    ins.samples.push_back(std::move(sample));
    return ins;
}

XmEnvelope sustainEnvelope(std::vector<XmEnvelopePoint> points, uint8_t sustainPoint)
{
    XmEnvelope env;
    env.points = std::move(points);
    env.enabled = true;
    env.sustain = true;
    env.sustainPoint = sustainPoint;
    return env;
}

// A sine falling from about 150 Hz to 45 Hz within a quarter second.
XmInstrument kick()
{
    Noise noise(0x6b1c);
    Biquad clickFilter = makeFilter(Biquad::Kind::LowPass, 3000, 0.7);
    std::vector<double> v(frames(0.36));
    double phase = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = i / Fs;
        const double hz = 45 + 105 * std::exp(-t * 16);
        phase += 2 * Pi * hz / Fs;
        const double attack = std::min(1.0, t / 0.0015);
        const double body = std::sin(phase) * attack * std::exp(-t * 6.5);
        const double click = clickFilter.run(noise.next()) * std::exp(-t * 350) * 0.5;
        v[i] = std::tanh(1.6 * (body + click));
    }
    fadeTail(v, 0.03);
    return makeInstrument("kick", makeSample("kick", v, C4, 64, 128));
}

// Noise over a 180 Hz body.
XmInstrument snare()
{
    Noise noise(0x5a7e);
    Biquad band = makeFilter(Biquad::Kind::BandPass, 3200, 0.6);
    Biquad high = makeFilter(Biquad::Kind::HighPass, 900, 0.7);
    std::vector<double> v(frames(0.17));
    double phase = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = i / Fs;
        phase += 2 * Pi * (180 + 70 * std::exp(-t * 60)) / Fs;
        const double tone = std::sin(phase) * std::exp(-t * 32);
        const double hiss = high.run(band.run(noise.next())) * std::exp(-t * 20);
        v[i] = (0.6 * tone + 1.5 * hiss) * std::min(1.0, t / 0.0005);
    }
    fadeTail(v, 0.02);
    return makeInstrument("snare", makeSample("snare", v, C4, 48, 124));
}

// Three quick bursts and a short room.
XmInstrument clap()
{
    Noise noise(0xc1a9);
    Biquad band = makeFilter(Biquad::Kind::BandPass, 1300, 1.1);
    Biquad high = makeFilter(Biquad::Kind::HighPass, 600, 0.7);
    std::vector<double> v(frames(0.3));
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = i / Fs;
        double env = 0;
        for (int k = 0; k < 3; ++k) {
            const double start = k * 0.011;
            if (t >= start) env = std::max(env, std::exp(-(t - start) * 260));
        }
        if (t >= 0.03) env = std::max(env, 0.55 * std::exp(-(t - 0.03) * 16));
        v[i] = high.run(band.run(noise.next())) * env * std::min(1.0, t / 0.0005);
    }
    fadeTail(v, 0.03);
    return makeInstrument("clap", makeSample("clap", v, C4, 44, 136));
}

std::vector<double> hat(uint32_t seed, double seconds, double decay)
{
    Noise noise(seed);
    Biquad high1 = makeFilter(Biquad::Kind::HighPass, 7000, 0.7);
    Biquad high2 = makeFilter(Biquad::Kind::HighPass, 7000, 0.7);
    std::vector<double> v(frames(seconds));
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = i / Fs;
        const double src = 0.6 * noise.next() + 0.5 * metal(i, 1.0);
        v[i] = high2.run(high1.run(src)) * std::exp(-t * decay) * std::min(1.0, t / 0.0005);
    }
    fadeTail(v, std::min(0.02, seconds / 4));
    return v;
}

XmInstrument closedHat()
{
    return makeInstrument("closed hat", makeSample("closed hat", hat(0x4a7c, 0.045, 90), C4, 28, 160));
}

XmInstrument openHat()
{
    return makeInstrument("open hat", makeSample("open hat", hat(0x09e7, 0.26, 11), C4, 26, 168));
}

XmInstrument crash()
{
    Noise noise(0xc7a5);
    Biquad high = makeFilter(Biquad::Kind::HighPass, 3500, 0.7);
    Biquad low = makeFilter(Biquad::Kind::LowPass, 12000, 0.7);
    std::vector<double> v(frames(2.0));
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = i / Fs;
        const double src = 0.7 * noise.next() + 0.4 * metal(i, 2.3) + 0.3 * metal(i, 3.1);
        v[i] = low.run(high.run(src)) * std::exp(-t * 2.0) * std::min(1.0, t / 0.001);
    }
    fadeTail(v, 0.1);
    return makeInstrument("crash", makeSample("crash", v, C4, 34, 148));
}

// A saw through a low-pass that closes within the first 300 ms, then a
// looped steady tail so long notes hold.
XmInstrument bass()
{
    // Eight cycles of about 65.5 Hz, just above C-2, in the loop.
    constexpr int Cycles = 8;
    const size_t loopLength = tunedLoop(65.6, Cycles);
    const double hz = Cycles * Fs / static_cast<double>(loopLength);
    const size_t loopStart = frames(0.45);
    SweepLowPass filter;
    std::vector<double> v(loopStart + loopLength);
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = i / Fs;
        const double ph = std::fmod(static_cast<double>(i % loopLength) * Cycles / loopLength, 1.0);
        const double src = saw(ph, hz) - 0.6 * std::sin(2 * Pi * ph);  // the saw's own fundamental is -sin
        const double open = std::max(0.0, 1 - t / 0.3);
        const double cutoff = 240 + 2600 * open * open * open;
        v[i] = filter.run(src, cutoff, 0.55) * std::min(1.0, t / 0.002);
    }
    XmSample s = makeSample("bass", v, hz, 52, 128);
    s.loop = XmLoop::Forward;
    s.loopStart = static_cast<uint32_t>(loopStart);
    s.loopLength = static_cast<uint32_t>(loopLength);
    XmInstrument ins = makeInstrument("bass", std::move(s));
    ins.volumeEnvelope = sustainEnvelope({{0, 64}, {10, 52}, {40, 46}}, 2);
    ins.fadeout = 4000;
    return ins;
}

// Three detuned saws and one an octave down. All run a whole number of
// cycles in the loop of about a second, so it loops without a seam; the
// middle saw's 262 cycles are in tune.
XmInstrument pad(const char* name, uint32_t seed, const int (&detune)[3], uint8_t panning, uint16_t drift)
{
    Noise noise(seed);
    constexpr int Cycles = 262;
    const size_t length = tunedLoop(262.0, Cycles);
    const double hz = Cycles * Fs / static_cast<double>(length);  // a cycle a loop is this many hertz
    const double perCycle = hz / Cycles;
    const double freqs[4] = {hz + detune[0] * perCycle, hz + detune[1] * perCycle, hz + detune[2] * perCycle, hz / 2};
    double offsets[4];
    for (double& o : offsets) o = (noise.next() + 1) / 2;
    Biquad low = makeFilter(Biquad::Kind::LowPass, 2600, 0.6);
    std::vector<double> v(length);
    // Run the filter through two loops and keep the second, already settled.
    for (size_t i = 0; i < 2 * length; ++i) {
        double x = 0;
        for (int k = 0; k < 4; ++k) {
            double ph = phaseAt(i, freqs[k]) + offsets[k];
            if (ph >= 1) ph -= 1;
            x += (k == 3 ? 0.35 : 1.0) * saw(ph, freqs[k]);
        }
        const double y = low.run(x);
        if (i >= length) v[i - length] = y;
    }
    XmSample s = makeSample(name, v, hz, 30, panning);
    loopWhole(s);
    XmInstrument ins = makeInstrument(name, std::move(s));
    ins.volumeEnvelope = sustainEnvelope({{0, 0}, {20, 34}, {50, 56}, {80, 64}}, 3);
    ins.fadeout = 450;
    // A slow sway around the sample's place; each voice at its own pace.
    ins.panningEnvelope.points = {{0, 32},
                                  {drift, 40},
                                  {static_cast<uint16_t>(3 * drift), 24},
                                  {static_cast<uint16_t>(4 * drift), 32}};
    ins.panningEnvelope.enabled = true;
    ins.panningEnvelope.loop = true;
    ins.panningEnvelope.loopStart = 0;
    ins.panningEnvelope.loopEnd = 3;
    return ins;
}

// Two pulses a hertz apart: their slow beating is the lead's movement.
XmInstrument lead()
{
    constexpr int Cycles = 262;
    const size_t length = tunedLoop(262.0, Cycles);
    const double hz = Cycles * Fs / static_cast<double>(length);
    const double beat = hz + hz / Cycles;  // one cycle more a loop
    Biquad low = makeFilter(Biquad::Kind::LowPass, 4500, 0.7);
    std::vector<double> v(length);
    for (size_t i = 0; i < 2 * length; ++i) {
        const double x = 0.6 * pulse(phaseAt(i, hz), hz, 0.5) + 0.35 * pulse(phaseAt(i, beat), beat, 0.3);
        const double y = low.run(x);
        if (i >= length) v[i - length] = y;
    }
    XmSample s = makeSample("lead", v, hz, 36, 104);
    loopWhole(s);
    XmInstrument ins = makeInstrument("lead", std::move(s));
    ins.volumeEnvelope = sustainEnvelope({{0, 64}, {6, 58}, {24, 50}}, 2);
    ins.fadeout = 2200;
    return ins;
}

// Karplus-Strong: a burst of noise circulating in a 172.5-sample delay
// (255.65 Hz, a third of a cent from a pitch the finetune reaches).
XmInstrument pluck()
{
    Noise noise(0x9106);
    constexpr size_t Delay = 172;
    std::vector<double> v(frames(1.6));
    Biquad soften = makeFilter(Biquad::Kind::LowPass, 6000, 0.7);
    for (size_t i = 0; i <= Delay; ++i) v[i] = soften.run(noise.next());
    for (size_t i = Delay + 1; i < v.size(); ++i) v[i] = 0.4985 * (v[i - Delay] + v[i - Delay - 1]);
    for (size_t i = 0; i < v.size(); ++i) v[i] *= std::min(1.0, i / (Fs * 0.001));
    fadeTail(v, 0.1);
    return makeInstrument("pluck", makeSample("pluck", v, Fs / (Delay + 0.5), 36, 120));
}

// Root, fifth and octave: a chord that fits any bass note of the key.
XmInstrument stab()
{
    const double root = tunedPitch(131.25);  // about 131 Hz
    const double ratios[] = {1.0, 1.004, 1.5, 1.497, 2.0, 2.006};
    SweepLowPass filter;
    std::vector<double> v(frames(0.6));
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = i / Fs;
        double x = 0;
        for (double r : ratios) x += saw(phaseAt(i, root * r), root * r);
        const double cutoff = 500 + 5000 * std::exp(-t * 9);
        v[i] = filter.run(x, cutoff, 0.4) * std::exp(-t * 4.5) * std::min(1.0, t / 0.002);
    }
    fadeTail(v, 0.05);
    return makeInstrument("stab", makeSample("stab", v, root, 36, 128));
}

// Noise through a band-pass rising from 400 Hz to 9 kHz over two bars.
XmInstrument riser()
{
    Noise noise(0x715e);
    const double seconds = 32 * 0.12;
    std::vector<double> v(frames(seconds));
    Biquad band1, band2;
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = i / Fs;
        const double u = t / seconds;
        const double centre = 400 * std::pow(9000.0 / 400, u);
        if (i % 32 == 0) {
            band1.set(Biquad::Kind::BandPass, centre, 2.5);
            band2.set(Biquad::Kind::BandPass, centre * 1.5, 2.5);
        }
        const double n = noise.next();
        v[i] = (band1.run(n) + 0.6 * band2.run(n)) * std::pow(u, 1.6);
    }
    fadeTail(v, 0.01);
    XmInstrument ins = makeInstrument("riser", makeSample("riser", v, C4, 34, 128));
    // It circles once across the stereo field while it rises (32 rows of 6 ticks).
    ins.panningEnvelope.points = {{0, 32}, {48, 12}, {144, 52}, {192, 32}};
    ins.panningEnvelope.enabled = true;
    return ins;
}

}  // namespace

void tuneSample(XmSample& sample, double pitchHz)
{
    // A note k plays at 8363 * 2^((k - C-4 + relative + finetune/128) / 12) Hz.
    // Solve for the offset that makes it sound 440 * 2^((k - A-4) / 12), in
    // sixteenths of a semitone: FastTracker 2 reads only the finetune's upper
    // five bits, so a finetune off a multiple of 8 plays differently in
    // players that read all of it.
    const double offset = 12 * std::log2(440.0 * Fs / (8363.0 * pitchHz)) - 9;
    const long sixteenths = std::lround(offset * FinetuneSteps);
    int relative = static_cast<int>(std::floor(static_cast<double>(sixteenths) / FinetuneSteps));
    int fine = static_cast<int>(sixteenths - relative * FinetuneSteps) * 8;
    if (fine > 63) {  // keep finetune in -64..56, the range trackers show
        fine -= 128;
        ++relative;
    }
    sample.relativeNote = static_cast<int8_t>(relative);
    sample.finetune = static_cast<int8_t>(fine);
}

double tunedPitch(double pitchHz)
{
    XmSample probe;
    tuneSample(probe, pitchHz);
    const double offset = probe.relativeNote + probe.finetune / 128.0;
    return 440.0 * Fs / 8363.0 * std::exp2(-(offset + 9) / 12);
}

std::vector<XmInstrument> synthesizeInstruments()
{
    static constexpr int PadLeft[3] = {-2, 0, 1};
    static constexpr int PadMiddle[3] = {-1, 0, 2};
    static constexpr int PadRight[3] = {-3, 0, 2};
    std::vector<XmInstrument> list;
    list.push_back(kick());
    list.push_back(snare());
    list.push_back(clap());
    list.push_back(closedHat());
    list.push_back(openHat());
    list.push_back(crash());
    list.push_back(bass());
    list.push_back(pad("pad left", 0x1ef7, PadLeft, 44, 90));
    list.push_back(pad("pad middle", 0x3a1d, PadMiddle, 128, 130));
    list.push_back(pad("pad right", 0x77a2, PadRight, 212, 110));
    list.push_back(lead());
    list.push_back(pluck());
    list.push_back(stab());
    list.push_back(riser());
    return list;
}

}  // namespace forge
