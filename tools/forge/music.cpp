// The show's music: a party tune in A minor, 125 BPM at speed 6, four bars
// of sixteenth-note rows per pattern, one pattern per song position. The
// sections follow the show's timeline; the W commands (sync) sit on the hits
// the pictures react to.
#include <array>
#include <cassert>
#include <vector>

#include "forge/forge.h"
#include "forge/instruments.h"
#include "forge/xm_writer.h"
#include "platform/soundkit/xm_sync.h"

namespace forge {

namespace {

constexpr int Rows = 64;
constexpr int Bar = 16;
constexpr int Orders = 42;

constexpr uint8_t FxPanning = 0x08;
constexpr uint8_t FxTonePorta = 0x03;
constexpr uint8_t FxSync = platform::XmSyncEffect;
constexpr uint8_t VolumeSlideDown = 0x60;  // volume column: down by the low digit each tick

enum Channel : int {
    ChKick,
    ChSnare,
    ChHat,
    ChFx,
    ChBass,
    ChPadLow,
    ChPadMid,
    ChPadHigh,
    ChLead,
    ChPluck,
    ChEcho,
    ChStab,
    ChSync,
    ChannelCount
};

// The mixing desk: every volume written on a channel is scaled by its fader
// (percent), so the parts can be balanced without touching the notes.
constexpr int Fader[ChannelCount] = {
    100,           // kick
    115,           // snare, clap
    125,           // hats
    90,            // crash, riser
    88,            // bass
    85,  85,  85,  // pads
    118,           // lead: above the pads
    120, 120,      // pluck and its echo
    86,            // stab
    100,           // sync
};

int mixed(int channel, int v) { return (v * Fader[channel] + 50) / 100; }

// Absolute row: position * 64 + row.
constexpr int at(int order, int row) { return order * Rows + row; }

// Pitch classes.
enum Pc : int { C = 0, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B };

constexpr int note(int pc, int octave) { return xmNote(octave, pc); }

struct Chord {
    int root;
    int third;
    int fifth;
    std::array<int, 3> pad;  // low, middle, high voice
    int bass;
};

const Chord Am{A, C, E, {note(A, 3), note(C, 4), note(E, 4)}, note(A, 1)};
const Chord Fmaj{F, A, C, {note(A, 3), note(C, 4), note(F, 4)}, note(F, 1)};
const Chord Cmaj{C, E, G, {note(G, 3), note(C, 4), note(E, 4)}, note(C, 2)};
const Chord Gmaj{G, B, D, {note(G, 3), note(B, 3), note(D, 4)}, note(G, 1)};
const Chord Dm{D, F, A, {note(A, 3), note(D, 4), note(F, 4)}, note(D, 2)};
const Chord Emaj{E, Gs, B, {note(Gs, 3), note(B, 3), note(E, 4)}, note(E, 1)};
const Chord Em{E, G, B, {note(G, 3), note(B, 3), note(E, 4)}, note(E, 1)};

using Bars = std::array<const Chord*, 4>;

const Bars HomeLoop{&Am, &Fmaj, &Cmaj, &Gmaj};

struct Tone {
    int row;  // within the pattern
    int note;
    int length;
};
using Phrase = std::vector<Tone>;

// The chord tones an arpeggio walks: root, third, fifth, octave, rising from
// the root between E-4 and D#-5.
std::array<int, 4> arpTones(const Chord& c)
{
    const int root = note(c.root, c.root >= E ? 4 : 5);
    auto above = [root, &c](int pc) {
        int n = root - c.root + pc;
        while (n <= root) n += 12;
        return n;
    };
    return {root, above(c.third), above(c.fifth), root + 12};
}

class Song {
public:
    Song()
    {
        module_.name = "dadado";
        module_.channels = ChannelCount;
        module_.speed = 6;
        module_.bpm = 125;
        module_.linearFrequencies = true;
        module_.patterns.resize(Orders);
        for (int o = 0; o < Orders; ++o) {
            module_.orders.push_back(static_cast<uint8_t>(o));
            module_.patterns[o].rows = Rows;
            module_.patterns[o].cells.resize(Rows * ChannelCount);
        }
    }

    XmCell& cell(int absRow, int channel)
    {
        assert(absRow >= 0 && absRow < Orders * Rows);
        return module_.patterns[absRow / Rows].cells[(absRow % Rows) * ChannelCount + channel];
    }

    void hit(int absRow, int channel, int n, int instrument, int volume = -1)
    {
        XmCell& c = cell(absRow, channel);
        c.note = static_cast<uint8_t>(n);
        c.instrument = static_cast<uint8_t>(instrument);
        c.volume = volume < 0 ? 0 : xmVolume(mixed(channel, volume));
    }

    void drum(int absRow, int channel, int instrument, int volume)
    {
        hit(absRow, channel, note(C, 4), instrument, volume);
    }

    void keyOff(int absRow, int channel)
    {
        XmCell& c = cell(absRow, channel);
        if (c.note == XmNoNote) c.note = XmKeyOff;
    }

    void volume(int absRow, int channel, int v) { cell(absRow, channel).volume = xmVolume(mixed(channel, v)); }

    void effect(int absRow, int channel, uint8_t type, uint8_t param)
    {
        XmCell& c = cell(absRow, channel);
        c.effect = type;
        c.param = param;
    }

    void sync(int absRow) { effect(absRow, ChSync, FxSync, static_cast<uint8_t>(++syncs_ & 0xFF)); }

    XmModule take(std::vector<XmInstrument> instruments)
    {
        module_.instruments = std::move(instruments);
        return std::move(module_);
    }

private:
    XmModule module_;
    int syncs_ = 0;
};

// ---- parts that every section uses -------------------------------------------

// A held chord on the three pad voices. The first chord of a phrase starts
// the instruments (slow attack); later ones glide there with a fast tone
// portamento so the envelope keeps running instead of starting over.
void pads(Song& s, int order, const Bars& bars, int vol, bool start)
{
    static constexpr int Voice[3] = {ChPadLow, ChPadMid, ChPadHigh};
    static constexpr int Ins[3] = {InsPadLeft, InsPadMiddle, InsPadRight};
    for (int b = 0; b < 4; ++b) {
        const int row = at(order, b * Bar);
        for (int v = 0; v < 3; ++v) {
            if (b == 0 && start) {
                s.hit(row, Voice[v], bars[b]->pad[v], Ins[v], vol);
            } else {
                s.hit(row, Voice[v], bars[b]->pad[v], 0, vol);
                s.effect(row, Voice[v], FxTonePorta, 0xFF);
            }
        }
    }
}

void padsOff(Song& s, int absRow)
{
    for (int ch : {ChPadLow, ChPadMid, ChPadHigh}) s.keyOff(absRow, ch);
}

// Volume ramp on the pads without touching the notes (swells and fades).
void padRamp(Song& s, int from, int to, int v0, int v1, int step = 2)
{
    for (int r = from; r <= to; r += step) {
        const int v = v0 + (v1 - v0) * (r - from) / (to - from);
        for (int ch : {ChPadLow, ChPadMid, ChPadHigh}) s.volume(r, ch, v);
    }
}

void lead(Song& s, int order, const Phrase& phrase, int vol)
{
    for (size_t i = 0; i < phrase.size(); ++i) {
        const Tone& t = phrase[i];
        s.hit(at(order, t.row), ChLead, t.note, InsLead, vol);
        const int end = t.row + t.length;
        const bool joined = i + 1 < phrase.size() && phrase[i + 1].row == end;
        // A note that reaches the end of the pattern is let go at the next
        // one's first row, unless a note starts there.
        if (!joined && at(order, end) < Orders * Rows) s.keyOff(at(order, end), ChLead);
    }
}

// Plucked note with its dotted-eighth echo, thrown to the other side.
void pluck(Song& s, int absRow, int n, int vol)
{
    s.hit(absRow, ChPluck, n, InsPluck, vol);
    s.effect(absRow, ChPluck, FxPanning, 0x68);
    if (absRow + 3 < Orders * Rows) {
        s.hit(absRow + 3, ChEcho, n, InsPluck, vol * 4 / 10);
        s.effect(absRow + 3, ChEcho, FxPanning, 0xB8);
    }
}

// Eighth-note arpeggio over each bar's chord.
void arpeggio(Song& s, int order, const Bars& bars, int vol, int stepRows = 2)
{
    static constexpr int Walk[16] = {0, 1, 2, 3, 2, 1, 2, 3, 0, 2, 1, 3, 2, 3, 1, 2};
    for (int r = 0; r < Rows; r += stepRows) {
        const auto tones = arpTones(*bars[r / Bar]);
        pluck(s, at(order, r), tones[Walk[(r / stepRows) % 16]], vol);
    }
}

enum class BassStyle { Held, Offbeat, Groove, Driving, Bounce };

void bassline(Song& s, int order, const Bars& bars, BassStyle style, int vol)
{
    for (int b = 0; b < 4; ++b) {
        const int base = at(order, b * Bar);
        const int root = bars[b]->bass;
        switch (style) {
        case BassStyle::Held:
            s.hit(base, ChBass, root, InsBass, vol);
            s.keyOff(base + 14, ChBass);
            break;
        case BassStyle::Offbeat:
            for (int r = 2; r < Bar; r += 4) {
                s.hit(base + r, ChBass, root + 12, InsBass, vol);
                s.keyOff(base + r + 1, ChBass);
            }
            s.hit(base, ChBass, root, InsBass, vol);
            s.keyOff(base + 1, ChBass);
            break;
        case BassStyle::Groove: {
            static constexpr int Hits[] = {0, 3, 6, 8, 10, 11, 14};
            static constexpr int Octave[] = {0, 0, 12, 0, 0, 12, 0};
            for (size_t k = 0; k < 7; ++k) {
                s.hit(base + Hits[k], ChBass, root + Octave[k], InsBass, vol);
                s.keyOff(base + Hits[k] + 1, ChBass);
            }
            break;
        }
        case BassStyle::Driving:
            for (int r = 0; r < Bar; r += 2) {
                s.hit(base + r, ChBass, root + ((r % 8) == 6 ? 12 : 0), InsBass, vol);
                s.keyOff(base + r + 1, ChBass);
            }
            break;
        case BassStyle::Bounce: {
            static constexpr int Hits[] = {0, 3, 8, 11, 14};
            static constexpr int Octave[] = {0, 12, 0, 12, 7};
            for (size_t k = 0; k < 5; ++k) {
                s.hit(base + Hits[k], ChBass, root + Octave[k], InsBass, vol);
                s.keyOff(base + Hits[k] + 2, ChBass);
            }
            break;
        }
        }
    }
}

// ---- drums -------------------------------------------------------------------

enum class Beat { FourFloor, House, HalfTime, Broken, EveryEight, Hop, Turn };

void drumBar(Song& s, int absBar, Beat beat, int variant = 0)
{
    const int base = absBar;
    auto kick = [&](int r, int v = 64) { s.drum(base + r, ChKick, InsKick, v); };
    auto snare = [&](int r, int v = 48) { s.drum(base + r, ChSnare, InsSnare, v); };
    auto clap = [&](int r, int v = 44) { s.drum(base + r, ChSnare, InsClap, v); };
    auto closed = [&](int r, int v) { s.drum(base + r, ChHat, InsClosedHat, v); };
    auto open = [&](int r, int v) { s.drum(base + r, ChHat, InsOpenHat, v); };
    switch (beat) {
    case Beat::FourFloor:  // open hats on the off-beat, clap on two and four
        for (int r = 0; r < Bar; r += 4) {
            kick(r);
            closed(r, 20);
            open(r + 2, 34);
        }
        clap(4);
        clap(12);
        break;
    case Beat::House:
        for (int r = 0; r < Bar; r += 4) kick(r);
        snare(4);
        snare(12);
        for (int r = 0; r < Bar; ++r) {
            if (r == 14) open(r, 30);
            else if (r != 15) closed(r, r % 2 ? 18 : 30);
        }
        if (variant) snare(15, 22);
        break;
    case Beat::HalfTime:  // room for the text
        kick(0);
        if (variant) kick(10, 48);
        snare(8, 44);
        for (int r = 0; r < Bar; r += 2) closed(r, r % 4 ? 16 : 24);
        break;
    case Beat::Broken:
        kick(0);
        kick(6, 56);
        kick(variant ? 11 : 10, 60);
        snare(4);
        snare(12);
        if (variant) snare(15, 20);
        else snare(9, 18);
        for (int r = 0; r < Bar; ++r) {
            if (r == 7) open(r, 26);
            else if (r != 8) closed(r, r % 2 ? 16 : 28);
        }
        break;
    case Beat::EveryEight:  // the figure's beat: a hit every eight rows
        kick(0);
        clap(8);
        kick(8, 52);
        for (int r = 2; r < Bar; r += 4) open(r, 24);
        for (int r = 0; r < Bar; r += 4) closed(r, 18);
        break;
    case Beat::Hop:
        kick(0);
        kick(8);
        clap(4, 30);
        clap(12, 30);
        for (int r = 0; r < Bar; r += 2) closed(r, r % 4 ? 24 : 14);
        break;
    case Beat::Turn:  // two-step: kick skips, hats in sixteenths
        kick(0);
        kick(10, 58);
        snare(4);
        snare(12);
        if (variant) kick(7, 44);
        for (int r = 0; r < Bar; ++r) closed(r, r % 4 == 2 ? 30 : 14);
        break;
    }
}

void drums(Song& s, int order, Beat beat, int bars = 4)
{
    for (int b = 0; b < bars; ++b) drumBar(s, at(order, b * Bar), beat, b % 2);
}

// A roll that speeds up and swells: eighths, then sixteenths.
void snareRoll(Song& s, int absFrom, int absTo, int v0, int v1)
{
    const int half = absFrom + (absTo - absFrom) / 2;
    for (int r = absFrom; r < absTo; ++r) {
        if (r < half && (r - absFrom) % 2) continue;
        s.drum(r, ChSnare, InsSnare, v0 + (v1 - v0) * (r - absFrom) / (absTo - absFrom));
    }
}

void crash(Song& s, int absRow, int vol = 48) { s.drum(absRow, ChFx, InsCrash, vol); }

// Two bars of rising noise, ending at the next pattern.
void riser(Song& s, int order, int vol = 40) { s.drum(at(order, 32), ChFx, InsRiser, vol); }

void stab(Song& s, int absRow, const Chord& c, int vol) { s.hit(absRow, ChStab, note(c.root, 3), InsStab, vol); }

const Chord& chordAt(const Bars& bars, int row) { return *bars[row / Bar]; }

// ---- melodies ----------------------------------------------------------------

const Phrase ThemeA{{0, note(E, 5), 6},  {6, note(D, 5), 2},  {8, note(C, 5), 4},  {12, note(B, 4), 2},
                    {14, note(C, 5), 2}, {16, note(A, 4), 6}, {22, note(G, 4), 2}, {24, note(A, 4), 4},
                    {28, note(C, 5), 4}, {32, note(E, 5), 6}, {38, note(D, 5), 2}, {40, note(E, 5), 4},
                    {44, note(G, 5), 4}, {48, note(D, 5), 8}, {56, note(B, 4), 4}, {60, note(G, 4), 4}};

const Phrase ThemeA2{{0, note(E, 5), 4},  {4, note(A, 5), 4},  {8, note(G, 5), 4},  {12, note(E, 5), 4},
                     {16, note(F, 5), 6}, {22, note(E, 5), 2}, {24, note(C, 5), 8}, {32, note(G, 5), 4},
                     {36, note(E, 5), 4}, {40, note(C, 5), 4}, {44, note(E, 5), 4}, {48, note(D, 5), 12},
                     {60, note(B, 4), 4}};

const Phrase ThemeB{{0, note(A, 5), 2},  {2, note(A, 5), 2},  {4, note(G, 5), 2},  {6, note(A, 5), 4},
                    {10, note(C, 6), 2}, {12, note(B, 5), 2}, {14, note(G, 5), 2}, {16, note(A, 5), 8},
                    {24, note(F, 5), 4}, {28, note(E, 5), 4}, {32, note(G, 5), 2}, {34, note(G, 5), 2},
                    {36, note(E, 5), 2}, {38, note(G, 5), 4}, {42, note(C, 6), 2}, {44, note(B, 5), 2},
                    {46, note(G, 5), 2}, {48, note(B, 5), 8}, {56, note(D, 6), 4}, {60, note(B, 5), 4}};

// Over Am - G - F - E.
const Phrase ThemeDescent{{0, note(E, 5), 4},   {4, note(C, 5), 2},  {6, note(A, 4), 2},  {8, note(E, 5), 4},
                          {12, note(D, 5), 4},  {16, note(D, 5), 4}, {20, note(B, 4), 2}, {22, note(G, 4), 2},
                          {24, note(D, 5), 4},  {28, note(C, 5), 4}, {32, note(C, 5), 4}, {36, note(A, 4), 2},
                          {38, note(F, 4), 2},  {40, note(C, 5), 4}, {44, note(B, 4), 4}, {48, note(B, 4), 8},
                          {56, note(Gs, 4), 4}, {60, note(B, 4), 4}};

// Over Dm - Am - E - E.
const Phrase ThemeTension{{0, note(F, 5), 6},   {6, note(E, 5), 2},  {8, note(D, 5), 8},
                          {16, note(C, 5), 6},  {22, note(B, 4), 2}, {24, note(A, 4), 8},
                          {32, note(Gs, 4), 8}, {40, note(B, 4), 8}, {48, note(E, 5), 16}};

// Over C - G - Am - F: the credits.
const Phrase ThemeLift{{0, note(G, 5), 6},  {6, note(E, 5), 2},  {8, note(C, 5), 4},  {12, note(E, 5), 4},
                       {16, note(D, 5), 6}, {22, note(B, 4), 2}, {24, note(G, 4), 4}, {28, note(B, 4), 4},
                       {32, note(C, 5), 6}, {38, note(E, 5), 2}, {40, note(A, 5), 8}, {48, note(A, 5), 4},
                       {52, note(G, 5), 4}, {56, note(F, 5), 4}, {60, note(E, 5), 4}};

const Phrase ThemeLift2{{0, note(E, 5), 4},  {4, note(G, 5), 4},  {8, note(C, 6), 8},  {16, note(B, 5), 4},
                        {20, note(G, 5), 4}, {24, note(D, 5), 8}, {32, note(C, 5), 4}, {36, note(E, 5), 4},
                        {40, note(A, 5), 6}, {46, note(G, 5), 2}, {48, note(F, 5), 4}, {52, note(A, 5), 4},
                        {56, note(C, 6), 8}};

// ---- the sections ------------------------------------------------------------

// Order 0: the mushroom rises out of a pad swell. No drums.
void opening(Song& s)
{
    const Bars bars{&Am, &Am, &Fmaj, &Gmaj};
    pads(s, 0, bars, 10, true);
    padRamp(s, at(0, 2), at(0, 62), 12, 44);
    s.hit(at(0, 32), ChBass, note(A, 1), InsBass, 24);
    s.keyOff(at(0, 47), ChBass);
    s.hit(at(0, 48), ChBass, note(G, 1), InsBass, 30);
    pluck(s, at(0, 8), note(E, 5), 28);
    pluck(s, at(0, 20), note(C, 5), 30);
    pluck(s, at(0, 28), note(A, 4), 30);
    pluck(s, at(0, 40), note(F, 5), 32);
    pluck(s, at(0, 52), note(D, 5), 34);
    riser(s, 0, 44);
}

// Orders 1-3: four on the floor, a stab on every bar (the zoom pulses),
// a fill at row 60 of orders 1 and 2 (the picture breaks up).
void rave(Song& s)
{
    for (int o = 1; o <= 3; ++o) {
        pads(s, o, HomeLoop, 30, o == 1);
        bassline(s, o, HomeLoop, BassStyle::Offbeat, 52);
        arpeggio(s, o, HomeLoop, o == 1 ? 26 : 20);
        drums(s, o, Beat::FourFloor);
        if (o < 3) {
            // The fill: the beat stops at row 60 for a snare burst.
            for (int r = 60; r < 64; ++r) {
                s.cell(at(o, r), ChKick) = {};
                s.drum(at(o, r), ChSnare, InsSnare, 40 + (r - 60) * 6);
            }
            s.drum(at(o, 60), ChFx, InsCrash, 30);
        } else {
            snareRoll(s, at(o, 56), at(o, 64), 24, 52);
            riser(s, o, 34);
        }
        for (int b = 0; b < 4; ++b) stab(s, at(o, b * Bar), *HomeLoop[b], 40);
        crash(s, at(o, 0), o == 3 ? 40 : 46);
    }
    lead(s, 2, ThemeA, 34);
    lead(s, 3, ThemeA2, 36);
}

// Order 4: the still picture: no beat, the arpeggio and pads alone, then a
// build into the groove.
void breakdown(Song& s)
{
    pads(s, 4, HomeLoop, 36, true);
    arpeggio(s, 4, HomeLoop, 30);
    bassline(s, 4, HomeLoop, BassStyle::Held, 40);
    for (int r = 32; r < 64; r += 2) s.drum(at(4, r), ChHat, InsClosedHat, 10 + (r - 32) / 2);
    snareRoll(s, at(4, 48), at(4, 64), 16, 48);
    riser(s, 4, 40);
    s.hit(at(4, 0), ChLead, note(E, 5), InsLead, 20);
    s.keyOff(at(4, 24), ChLead);
}

// Orders 5-7: the groove under the swirl; a stab and a sync on every bar.
void groove(Song& s)
{
    const Phrase* themes[3] = {&ThemeA, &ThemeA2, &ThemeB};
    for (int o = 5; o <= 7; ++o) {
        pads(s, o, HomeLoop, 26, o == 5);
        bassline(s, o, HomeLoop, BassStyle::Groove, 50);
        arpeggio(s, o, HomeLoop, 16);
        drums(s, o, Beat::House);
        lead(s, o, *themes[o - 5], 36);
        for (int b = 0; b < 4; ++b) {
            stab(s, at(o, b * Bar), *HomeLoop[b], 34);
            // A sync on the swirl's first row would play before the swirl
            // has started listening.
            if (o != 5 || b != 0) s.sync(at(o, b * Bar));
        }
        crash(s, at(o, 0), o == 5 ? 50 : 36);
    }
    snareRoll(s, at(6, 60), at(6, 64), 30, 44);
    // Into the calm: the beat stops for a last snare fill.
    for (int r = 56; r < 64; ++r) {
        s.cell(at(7, r), ChKick) = {};
        s.cell(at(7, r), ChHat) = {};
    }
    snareRoll(s, at(7, 56), at(7, 64), 30, 50);
}

// Order 8: the glow sprites: a calm interlude, no drums.
void interlude(Song& s)
{
    const Bars bars{&Fmaj, &Gmaj, &Am, &Am};
    pads(s, 8, bars, 34, true);
    bassline(s, 8, bars, BassStyle::Held, 34);
    lead(s, 8,
         {{0, note(C, 5), 12}, {12, note(A, 4), 4}, {16, note(D, 5), 12}, {28, note(B, 4), 4}, {32, note(E, 5), 20}},
         26);
    for (int r : {4, 10, 20, 26, 36, 42, 52, 58}) pluck(s, at(8, r), arpTones(chordAt(bars, r))[(r / 6) % 4], 22);
    riser(s, 8, 36);
    for (int r = 60; r < 64; ++r) s.drum(at(8, r), ChSnare, InsClap, 24 + (r - 60) * 5);
}

// Orders 9-10: the figure. A hit every eight rows; the swing lands at row 32.
void figure(Song& s)
{
    for (int o = 9; o <= 10; ++o) {
        pads(s, o, HomeLoop, 24, o == 9);
        bassline(s, o, HomeLoop, BassStyle::Bounce, 50);
        drums(s, o, Beat::EveryEight);
        lead(s, o, o == 9 ? ThemeA : ThemeA2, 32);
        s.drum(at(o, 0), ChFx, InsRiser, 30);  // the whoosh of the swing, peaking at row 32
        crash(s, at(o, 32), 50);
        stab(s, at(o, 32), Cmaj, 44);
        s.sync(at(o, 32));
    }
    snareRoll(s, at(10, 56), at(10, 64), 20, 40);
}

// The text lines' rhythm: a dotted run, then straight eighths. Nine a pattern.
constexpr int LineRows[9] = {4, 10, 16, 22, 28, 36, 44, 52, 60};

// Orders 11-14: the text tunnel. Half-time, a pluck per text line.
void tunnel(Song& s)
{
    const Bars last{&Am, &Fmaj, &Dm, &Emaj};
    static constexpr int Walk[9] = {2, 3, 1, 2, 0, 1, 2, 3, 2};
    for (int o = 11; o <= 14; ++o) {
        const Bars& bars = o == 14 ? last : HomeLoop;
        pads(s, o, bars, 26, o == 11);
        bassline(s, o, bars, BassStyle::Held, 46);
        drums(s, o, Beat::HalfTime);
        for (int k = 0; k < 9; ++k) {
            const int r = LineRows[k];
            pluck(s, at(o, r), arpTones(chordAt(bars, r))[Walk[k]] + 12 * (k == 7 && o % 2), 34);
            s.sync(at(o, r));
        }
    }
    lead(s, 13, {{0, note(E, 5), 16}, {16, note(C, 5), 16}, {32, note(E, 5), 14}, {48, note(D, 5), 14}}, 22);
    lead(s, 14, {{0, note(C, 5), 16}, {16, note(A, 4), 16}, {32, note(F, 5), 14}, {48, note(Gs, 5), 14}}, 24);
    crash(s, at(11, 0), 36);
    riser(s, 14, 40);
    snareRoll(s, at(14, 56), at(14, 64), 24, 52);
}

// Orders 15-24: the fight. A broken beat; the dodges on a clap and stab at
// rows 14 and 46; the tension from order 21 row 32, the climax at 23/27.
void fight(Song& s)
{
    const Bars descent{&Am, &Gmaj, &Fmaj, &Emaj};
    const Bars turn21{&Am, &Fmaj, &Dm, &Emaj};
    const Bars tension{&Dm, &Am, &Emaj, &Emaj};
    const Bars climax{&Dm, &Emaj, &Emaj, &Emaj};
    const Bars* plan[10] = {&HomeLoop, &HomeLoop, &descent, &HomeLoop, &descent,
                            &HomeLoop, &turn21,   &tension, &climax,   &HomeLoop};
    const Phrase* melody[10] = {&ThemeA,  &ThemeA2, &ThemeDescent, &ThemeB, &ThemeDescent,
                                &ThemeA2, nullptr,  &ThemeTension, nullptr, &ThemeB};
    for (int o = 15; o <= 24; ++o) {
        const Bars& bars = *plan[o - 15];
        pads(s, o, bars, o >= 21 ? 30 : 22, o == 15);
        bassline(s, o, bars, BassStyle::Driving, 50);
        if (o != 23) drums(s, o, Beat::Broken);
        if (melody[o - 15]) lead(s, o, *melody[o - 15], 34);
        if (o <= 20) {
            for (int r : {14, 46}) {
                s.drum(at(o, r), ChSnare, InsClap, 48);
                stab(s, at(o, r), chordAt(bars, r), 36);
                s.sync(at(o, r));
            }
        }
        if (o >= 17 && o <= 20) arpeggio(s, o, bars, 14, 4);
    }
    // Two-pattern phrases: a roll at the end of each, a crash to start the next.
    for (int o : {16, 18, 20}) snareRoll(s, at(o, 56), at(o, 64), 22, 46);
    crash(s, at(15, 0), 50);
    crash(s, at(17, 0), 40);
    crash(s, at(19, 0), 40);
    crash(s, at(21, 0), 40);

    // Order 21: the last dodge, then Dm - E and the growing.
    s.drum(at(21, 14), ChSnare, InsClap, 48);
    stab(s, at(21, 14), Am, 36);
    s.sync(at(21, 14));
    lead(s, 21,
         {{0, note(E, 5), 6},
          {6, note(D, 5), 2},
          {8, note(C, 5), 4},
          {12, note(B, 4), 2},
          {14, note(C, 5), 2},
          {16, note(A, 4), 6},
          {22, note(G, 4), 2},
          {24, note(A, 4), 8},
          {32, note(F, 5), 8},
          {40, note(A, 5), 8},
          {48, note(Gs, 5), 8},
          {56, note(B, 5), 8}},
         36);
    crash(s, at(21, 32), 46);
    stab(s, at(21, 32), Dm, 44);
    arpeggio(s, 22, tension, 18, 2);
    riser(s, 22, 36);

    // Order 23: build, the climax at row 27, a breath, then everything back.
    drumBar(s, at(23, 0), Beat::Broken);
    for (int r = 16; r < 27; r += 2) s.drum(at(23, r), ChSnare, InsSnare, 24 + r);
    s.drum(at(23, 27), ChKick, InsKick, 64);
    s.drum(at(23, 27), ChSnare, InsClap, 56);
    crash(s, at(23, 27), 56);
    stab(s, at(23, 27), Emaj, 52);
    lead(s, 23,
         {{0, note(D, 5), 4},
          {4, note(F, 5), 4},
          {8, note(A, 5), 8},
          {16, note(Gs, 5), 11},
          {27, note(E, 6), 21},
          {48, note(D, 6), 4},
          {52, note(B, 5), 4},
          {56, note(Gs, 5), 4},
          {60, note(B, 5), 4}},
         38);
    drumBar(s, at(23, 32), Beat::Broken);
    drumBar(s, at(23, 48), Beat::Broken, 1);
    snareRoll(s, at(23, 56), at(23, 64), 30, 54);
    crash(s, at(24, 0), 52);
    riser(s, 24, 36);
}

// Orders 25-28: the cool warp. A flash on each stab; the music drops out
// with the picture at order 26 row 49 and turns at order 27.
void cool(Song& s)
{
    const Bars turn{&Fmaj, &Gmaj, &Em, &Am};
    const Bars last{&Fmaj, &Gmaj, &Emaj, &Emaj};
    for (int o = 25; o <= 28; ++o) {
        const Bars& bars = o < 27 ? HomeLoop : (o == 27 ? turn : last);
        pads(s, o, bars, 28, o == 25 || o == 27);
        bassline(s, o, bars, o < 27 ? BassStyle::Groove : BassStyle::Bounce, 50);
        drums(s, o, o < 27 ? Beat::House : Beat::Turn);
        arpeggio(s, o, bars, 14);
    }
    lead(s, 25, ThemeA, 34);
    lead(s, 26,
         {{0, note(E, 5), 4},
          {4, note(A, 5), 4},
          {8, note(G, 5), 4},
          {12, note(E, 5), 4},
          {16, note(F, 5), 6},
          {22, note(E, 5), 2},
          {24, note(C, 5), 8},
          {32, note(G, 5), 4},
          {36, note(E, 5), 4},
          {40, note(C, 5), 8}},
         34);
    lead(s, 27,
         {{0, note(A, 5), 6},
          {6, note(G, 5), 2},
          {8, note(F, 5), 4},
          {12, note(C, 5), 4},
          {16, note(B, 4), 6},
          {22, note(D, 5), 2},
          {24, note(G, 5), 8},
          {32, note(B, 4), 6},
          {38, note(E, 5), 2},
          {40, note(G, 5), 8},
          {48, note(A, 5), 8},
          {56, note(E, 5), 4},
          {60, note(C, 5), 4}},
         34);
    lead(s, 28,
         {{0, note(A, 5), 6},
          {6, note(G, 5), 2},
          {8, note(F, 5), 4},
          {12, note(C, 5), 4},
          {16, note(B, 4), 6},
          {22, note(D, 5), 2},
          {24, note(G, 5), 8},
          {32, note(Gs, 5), 8},
          {40, note(B, 5), 8},
          {48, note(E, 5), 16}},
         34);

    // None on the first row (the warp is not listening yet) nor in the fade.
    const int flashes[][2] = {{25, 16}, {25, 32}, {25, 48}, {26, 0},  {26, 16}, {26, 32}, {27, 16},
                              {27, 32}, {27, 48}, {28, 0},  {28, 16}, {28, 32}, {28, 48}};
    for (const auto& f : flashes) {
        const Bars& bars = f[0] < 27 ? HomeLoop : (f[0] == 27 ? turn : last);
        stab(s, at(f[0], f[1]), chordAt(bars, f[1]), 38);
        s.sync(at(f[0], f[1]));
    }
    crash(s, at(25, 0), 50);
    stab(s, at(25, 0), Am, 38);

    // The drop: one last hit at row 48, then only the pads and a riser.
    for (int r = 49; r < 64; ++r)
        for (int ch : {ChKick, ChSnare, ChHat, ChBass, ChPluck, ChEcho, ChLead}) s.cell(at(26, r), ch) = {};
    s.drum(at(26, 48), ChKick, InsKick, 64);
    s.drum(at(26, 48), ChSnare, InsClap, 48);
    s.keyOff(at(26, 50), ChBass);
    s.drum(at(26, 48), ChFx, InsCrash, 44);
    s.drum(at(26, 50), ChFx, InsRiser, 40);
    crash(s, at(27, 0), 50);
    s.drum(at(27, 0), ChKick, InsKick, 64);
    snareRoll(s, at(28, 56), at(28, 64), 28, 52);
}

// Orders 29-35: the slideshow: light, then hopping, a moody page, hopping
// again, and the idiot's fade that hands over to the credits.
void slideshow(Song& s)
{
    const Bars light{&Fmaj, &Cmaj, &Gmaj, &Am};
    const Bars light2{&Fmaj, &Cmaj, &Gmaj, &Emaj};
    const Bars moody{&Dm, &Am, &Emaj, &Emaj};
    const Bars handover{&Am, &Fmaj, &Gmaj, &Gmaj};

    // 29: the travel guide: pluck and pads, a clap for a pulse.
    pads(s, 29, light, 30, true);
    arpeggio(s, 29, light, 30);
    bassline(s, 29, light, BassStyle::Held, 40);
    for (int b = 0; b < 4; ++b) {
        s.drum(at(29, b * Bar + 4), ChSnare, InsClap, 26);
        s.drum(at(29, b * Bar + 12), ChSnare, InsClap, 30);
        for (int r = 2; r < Bar; r += 4) s.drum(at(29, b * Bar + r), ChHat, InsOpenHat, 18);
    }
    crash(s, at(29, 0), 40);
    // 30: the crowd: a half-time beat and a tune.
    pads(s, 30, light2, 28, false);
    arpeggio(s, 30, light2, 22);
    bassline(s, 30, light2, BassStyle::Bounce, 46);
    drums(s, 30, Beat::HalfTime);
    lead(s, 30,
         {{0, note(A, 5), 8},
          {8, note(G, 5), 4},
          {12, note(F, 5), 4},
          {16, note(E, 5), 8},
          {24, note(G, 5), 8},
          {32, note(D, 5), 8},
          {40, note(B, 4), 4},
          {44, note(D, 5), 4},
          {48, note(B, 4), 8},
          {56, note(Gs, 4), 8}},
         32);
    snareRoll(s, at(30, 56), at(30, 64), 20, 44);

    // The sprite hops every eight rows: a kick and a high pluck under each.
    // The first row of a page has the beat but no sync: the sprite is only
    // put up on the pass after it.
    auto hopPattern = [&](int o, const Phrase* melody, bool padsStart, bool newPage) {
        pads(s, o, HomeLoop, 24, padsStart);
        bassline(s, o, HomeLoop, BassStyle::Bounce, 48);
        drums(s, o, Beat::Hop);
        if (melody) lead(s, o, *melody, 32);
        for (int r = 0; r < Rows; r += 8) {
            const auto tones = arpTones(chordAt(HomeLoop, r));
            pluck(s, at(o, r), tones[(r / 8) % 2 ? 2 : 3] + 12, 30);
            s.drum(at(o, r), ChKick, InsKick, 64);
            if (r > 0 || !newPage) s.sync(at(o, r));
        }
    };
    hopPattern(31, &ThemeA, true, true);
    crash(s, at(31, 0), 46);
    hopPattern(32, &ThemeA2, false, false);

    // 33: homeboy: moody, bass and hats, the tension theme.
    pads(s, 33, moody, 30, false);
    bassline(s, 33, moody, BassStyle::Groove, 46);
    for (int b = 0; b < 4; ++b) drumBar(s, at(33, b * Bar), Beat::HalfTime, 1);
    lead(s, 33, ThemeTension, 32);
    snareRoll(s, at(33, 56), at(33, 64), 20, 44);

    hopPattern(34, &ThemeB, false, true);
    crash(s, at(34, 0), 46);

    // 35: two bars of hops, then the picture fades and the music hands over.
    pads(s, 35, handover, 26, false);
    bassline(s, 35, handover, BassStyle::Bounce, 48);
    drums(s, 35, Beat::Hop, 2);
    for (int r = 0; r <= 24; r += 8) {
        pluck(s, at(35, r), arpTones(chordAt(handover, r))[3] + (r % 16 ? 7 : 0), 30);
        s.drum(at(35, r), ChKick, InsKick, 64);
        s.sync(at(35, r));
    }
    s.drum(at(35, 32), ChFx, InsCrash, 36);
    riser(s, 35, 44);
    padRamp(s, at(35, 32), at(35, 62), 26, 40);
    lead(s, 35, {{32, note(D, 5), 16}, {48, note(B, 4), 8}, {56, note(D, 5), 8}}, 28);
    snareRoll(s, at(35, 48), at(35, 64), 16, 52);
}

// Orders 36-40: the credits in C major, the full beat back. A pluck riff
// carries the 45 text lines.
void credits(Song& s)
{
    const Bars lift{&Cmaj, &Gmaj, &Am, &Fmaj};
    const Bars last{&Cmaj, &Gmaj, &Fmaj, &Cmaj};
    const Phrase* melody[5] = {nullptr, &ThemeLift, &ThemeLift2, &ThemeLift, nullptr};
    static constexpr int Walk[9] = {3, 2, 1, 2, 0, 2, 3, 1, 2};
    for (int o = 36; o <= 40; ++o) {
        const Bars& bars = o == 40 ? last : lift;
        pads(s, o, bars, 28, o == 36);
        bassline(s, o, bars, BassStyle::Driving, 50);
        drums(s, o, o == 36 ? Beat::FourFloor : Beat::House);
        if (melody[o - 36]) lead(s, o, *melody[o - 36], 36);
        for (int k = 0; k < 9; ++k) {
            const int r = LineRows[k];
            pluck(s, at(o, r), arpTones(chordAt(bars, r))[Walk[k]], o == 40 && r > 48 ? 26 : 32);
            s.sync(at(o, r));
        }
        crash(s, at(o, 0), o == 36 ? 52 : 38);
    }
    lead(s, 40,
         {{0, note(G, 5), 6},
          {6, note(E, 5), 2},
          {8, note(C, 5), 8},
          {16, note(D, 5), 6},
          {22, note(B, 4), 2},
          {24, note(G, 4), 8},
          {32, note(A, 4), 4},
          {36, note(C, 5), 4},
          {40, note(F, 5), 4},
          {44, note(G, 5), 4},
          {48, note(C, 6), 6}},
         36);
    snareRoll(s, at(40, 40), at(40, 48), 30, 52);
}

// The last bar of the credits: the closing chord, C, struck at order 40
// row 48 and let go, so that everything has died away when the show ends
// at order 41 row 0. Order 41 stays empty.
void ending(Song& s)
{
    const int hit = at(40, 48), end = at(41, 0);
    for (int r = hit; r < end; ++r)
        for (int ch : {ChKick, ChSnare, ChHat, ChBass, ChStab, ChFx}) s.cell(r, ch) = {};
    s.drum(hit, ChKick, InsKick, 64);
    s.drum(hit, ChSnare, InsClap, 48);
    crash(s, hit, 50);
    s.hit(hit, ChBass, note(C, 2), InsBass, 50);
    s.keyOff(hit + 8, ChBass);
    stab(s, hit, Cmaj, 46);
    padRamp(s, hit + 2, end - 2, 28, 0);
    padsOff(s, end - 2);
    // The crash's ring and the last text line's pluck are damped by volume
    // slides, and no echo answers the pluck after the bar.
    for (int r = at(40, 58); r < end; ++r) s.cell(r, ChFx).volume = VolumeSlideDown | 2;
    for (int r = at(40, 61); r < end; ++r) s.cell(r, ChPluck).volume = VolumeSlideDown | 4;
    s.cell(at(40, 63), ChEcho) = {};
}

}  // namespace

std::vector<uint8_t> forgeModule(std::string* problem)
{
    Song song;
    opening(song);
    rave(song);
    breakdown(song);
    groove(song);
    interlude(song);
    figure(song);
    tunnel(song);
    fight(song);
    cool(song);
    slideshow(song);
    credits(song);
    ending(song);
    const XmModule module = song.take(synthesizeInstruments());
    if (problem) *problem = xmModuleProblem(module);
    return writeXm(module);
}

}  // namespace forge
