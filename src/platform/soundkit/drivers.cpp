/*
 * Picks the sound driver and its card settings from what the environment offers, and holds the
 * table of drivers with their card names, default settings and permitted ports, interrupts and DMA
 * channels. detectSoundDriver walks that table in order and takes the first driver whose detect
 * function accepts. The detectors for the UltraSound and the Sound Blaster pass their variable to
 * parseUltrasnd or parseBlaster, which split the text, turn its pieces into numbers and check them
 * against the same lists the table shows. A parser that refuses a value leaves the caller's card
 * as it was, so a detector can go on to its next source.
 */
#include "platform/soundkit/drivers.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace platform {
namespace {

constexpr const char* GusCards[] = {"Gravis UltraSound", "Gravis UltraSound MAX", "AMD InterWave"};
constexpr const char* PasCards[] = {"Pro Audio Spectrum", "Pro Audio Spectrum Plus", "Pro Audio Spectrum 16"};
constexpr const char* WssCards[] = {"Windows Sound System"};
constexpr const char* SbCards[] = {"Sound Blaster 1.0", "Sound Blaster 2.0", "Sound Blaster Pro", "Sound Blaster 16"};
constexpr const char* NoCards[] = {"No Sound"};

constexpr int GusPorts[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
constexpr int GusIrqs[] = {2, 3, 5, 7, 11, 12, 15};
constexpr int GusDmas[] = {1, 3, 5, 6, 7};
constexpr int PasPorts[] = {0x388, 0x384, 0x38C, 0x288};
constexpr int PasIrqs[] = {2, 3, 5, 7, 10, 11, 12, 15};
constexpr int PasDmas[] = {0, 1, 3, 5, 6, 7};
constexpr int WssPorts[] = {0x530, 0x604, 0xE80, 0xF40};
constexpr int WssIrqs[] = {7, 9, 10, 11};
constexpr int WssDmas[] = {0, 1, 3};
constexpr int SbPorts[] = {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x280};
constexpr int SbIrqs[] = {2, 3, 5, 7, 10};
constexpr int SbDmas[] = {0, 1, 3, 5, 6, 7};
constexpr int SbLowDmas[] = {0, 1, 3};
constexpr int SbHighDmas[] = {5, 6, 7};
constexpr int NoChoice[] = {0};

// Card types count from 1 through the driver's list of names: 4 is the fourth entry of SbCards,
// and the InterWave's 3 the third of GusCards.
constexpr int SbType16 = 4;
constexpr int GusTypeInterWave = 3;

bool inList(std::span<const int> list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }

// The whole text must be a number in the given base, so "7x", an empty text or a value too large
// for an int is refused. from_chars takes no "0x" prefix: a port is written "220" and read as
// 0x220.
bool parseNumber(std::string_view text, int base, int& value)
{
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    return ec == std::errc() && ptr == end;
}

// Empty pieces are kept, so n separators give n + 1 parts and an empty text gives one empty part.
// The parts point into `text` and last no longer than its characters do.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

bool detectGus(const SoundEnvironment& environment, CardSettings& found)
{
    if (environment.ultrasnd && parseUltrasnd(environment.ultrasnd, found)) {
        // Only the type changes; port, interrupt and DMA stay as ULTRASND gave them.
        if (environment.interwave && *environment.interwave) found.cardType = GusTypeInterWave;
        return true;
    }
    // An InterWave names its configuration file; the card then has its defaults.
    if (environment.interwave && *environment.interwave) {
        found = {GusTypeInterWave, 0x220, 11, 5};
        return true;
    }
    return false;
}

// Software mixing on the UltraSound, the Pro Audio Spectrum and the Windows
// Sound System have no environment of their own: they are chosen in the menu.
bool detectNothing(const SoundEnvironment&, CardSettings&) { return false; }

bool detectSb(const SoundEnvironment& environment, CardSettings& found)
{
    if (environment.blaster && parseBlaster(environment.blaster, found)) return true;
    // Reached with no BLASTER or a malformed one: a host with audio output then counts as a Sound
    // Blaster 16.
    if (environment.hostAudio) {
        found = {SbType16, 0x220, 7, 1};
        return true;
    }
    return false;
}

bool detectNoSound(const SoundEnvironment&, CardSettings& found)
{
    found = {1, 0, 0, 0};
    return true;
}

}  // namespace

// The index is the driver number detectSoundDriver returns, and the order is its priority: with
// valid ULTRASND and BLASTER both set, the UltraSound wins. No Sound accepts every environment, so
// a driver placed after it would not be reached.
const std::array<SoundDriver, SoundDriverCount> SoundDrivers = {{
    {"Gravis UltraSound Sound Device v0.5", GusCards, {1, 0x220, 11, 5}, detectGus, GusPorts, GusIrqs, GusDmas},
    {"GUS Software-Mixing Sound Device v0.5", GusCards, {1, 0x220, 11, 5}, detectNothing, GusPorts, GusIrqs, GusDmas},
    {"Pro Audio Spectrum Sound Device v0.5", PasCards, {3, 0x388, 7, 5}, detectNothing, PasPorts, PasIrqs, PasDmas},
    {"Windows Sound System Sound Device v0.5", WssCards, {1, 0x530, 9, 1}, detectNothing, WssPorts, WssIrqs, WssDmas},
    {"Sound Blaster Sound Device v0.5", SbCards, {SbType16, 0x220, 7, 1}, detectSb, SbPorts, SbIrqs, SbDmas},
    {"No Sound Sound Device v0.5", NoCards, {1, 0, 0, 0}, detectNoSound, NoChoice, NoChoice, NoChoice},
}};

// Port in hex, then play DMA, record DMA, interrupt and MIDI interrupt in decimal: "220,5,5,11,7"
// gives {1, 0x220, 11, 5}.
bool parseUltrasnd(std::string_view value, CardSettings& card)
{
    const auto fields = split(value, ',');
    if (fields.size() != 5) return false;
    int port = 0, playDma = 0, recordDma = 0, irq = 0, midiIrq = 0;
    if (!parseNumber(fields[0], 16, port) || !parseNumber(fields[1], 10, playDma) ||
        !parseNumber(fields[2], 10, recordDma) || !parseNumber(fields[3], 10, irq) ||
        !parseNumber(fields[4], 10, midiIrq))
        return false;
    if (!inList(GusPorts, port) || !inList(GusDmas, playDma) || !inList(GusIrqs, irq)) return false;
    // Zero is let through for the record DMA and the MIDI interrupt only; neither is stored in the
    // card.
    if (recordDma != 0 && !inList(GusDmas, recordDma)) return false;
    if (midiIrq != 0 && !inList(GusIrqs, midiIrq)) return false;
    card = {1, port, irq, playDma};
    return true;
}

bool parseBlaster(std::string_view value, CardSettings& card)
{
    int port = -1, irq = -1, dma = -1, highDma = -1, type = -1;
    for (std::string_view token : split(value, ' ')) {
        if (token.empty()) continue;
        // Clearing bit 0x20 turns a lower-case letter into its capital, so "a220" reads as "A220".
        const char key = static_cast<char>(token[0] & ~0x20);
        const std::string_view number = token.substr(1);
        int parsed = 0;
        const int base = (key == 'A' || key == 'P') ? 16 : 10;
        // The number is parsed before the letter is looked at, so the ignored P, E and M need a
        // valid one too.
        if (!parseNumber(number, base, parsed)) return false;
        switch (key) {
        case 'A': port = parsed; break;
        case 'I': irq = parsed; break;
        case 'D': dma = parsed; break;
        case 'H': highDma = parsed; break;
        case 'T': type = parsed; break;
        case 'P':
        case 'E':
        case 'M': break;  // MIDI port, EMU port, mixer: not ours
        default: return false;
        }
    }
    if (!inList(SbPorts, port) || !inList(SbIrqs, irq) || !inList(SbLowDmas, dma)) return false;
    if (highDma != -1 && !inList(SbHighDmas, highDma)) return false;
    // BLASTER's T: 1 = 1.0, 3 = 2.0, 2 and 4 = Pro, 6 = 16; none given: a 16.
    int cardType = SbType16;
    switch (type) {
    case -1: break;
    case 1: cardType = 1; break;
    case 3: cardType = 2; break;
    case 2:
    case 4: cardType = 3; break;
    case 6: cardType = SbType16; break;
    default: return false;
    }
    // Only a 16 uses the high DMA: "A220 I5 D1 H5 T6" gives {4, 0x220, 5, 5}, but with T4 the type
    // is 3 and the DMA 1.
    card = {cardType, port, irq, cardType == SbType16 && highDma != -1 ? highDma : dma};
    return true;
}

int detectSoundDriver(const SoundEnvironment& environment, CardSettings& found)
{
    for (int driver = 0; driver < SoundDriverCount; ++driver) {
        // Each detector works on a fresh copy of its own driver's defaults, so nothing from a
        // refused driver reaches `found`.
        CardSettings card = SoundDrivers[driver].defaults;
        if (SoundDrivers[driver].detect(environment, card)) {
            found = card;
            return driver;
        }
    }
    found = SoundDrivers[SoundDriverNone].defaults;
    return SoundDriverNone;
}

}  // namespace platform
