// The XM module file (FastTracker 2's extended module), read and written in
// this one place: the header and its order list, the patterns as cells, and
// the instruments and whatever else the file holds kept as the bytes they
// were. The sync scan, the player's channel count, the cue tool, the forge
// and the tests all go through it. It takes what the player library takes:
// versions 1.02 to 1.04 (before 1.04 the instruments' headers come ahead of
// the patterns), up to 64 channels, 256 patterns of up to 256 rows, an order
// list of up to 256 positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

// Effect W in the XM effect numbering (0-9, then A = 10 ... W = 32).
inline constexpr uint8_t XmSyncEffect = 32;

inline constexpr unsigned XmMaxChannels = 64;
inline constexpr unsigned XmMaxPatterns = 256;
inline constexpr unsigned XmMaxOrders = 256;
inline constexpr unsigned XmMaxRows = 256;
// The rows the player library plays for the first pattern number past the
// file's last.
inline constexpr unsigned XmMissingPatternRows = 64;

// "Extended Module: ", the first 17 bytes of every XM file.
bool xmHasSignature(std::span<const uint8_t> file);

struct XmCell {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;  // the volume column's byte
    uint8_t effect = 0;
    uint8_t param = 0;
    bool empty() const { return note == 0 && instrument == 0 && volume == 0 && effect == 0 && param == 0; }
    // A cell that holds a sync command and nothing else: the player library
    // drops effect W, so such a cell plays nothing.
    bool syncOnly() const { return note == 0 && instrument == 0 && volume == 0 && effect == XmSyncEffect; }
    bool operator==(const XmCell&) const = default;
};

struct XmPattern {
    unsigned rows = 64;
    std::vector<XmCell> cells;  // rows x channels, row by row
    // The pattern as the file held it, header and packed data: written back
    // as it was for as long as the cells and the channel count match it.
    std::vector<uint8_t> stored;
};

struct XmModule {
    // The file's first bytes up to the end of its order table, as they were.
    // The song length, channel and pattern counts and the order list are
    // written into them from the fields below.
    std::vector<uint8_t> header;
    uint16_t version = 0x0104;
    unsigned channels = 0;
    std::vector<uint8_t> orders;  // pattern number per song position
    std::vector<XmPattern> patterns;
    // Before version 1.04, the instruments' and samples' headers, which come
    // ahead of the patterns there.
    std::vector<uint8_t> ahead;
    // Everything after the patterns: the instruments (or their sample data).
    std::vector<uint8_t> rest;

    XmCell& cell(unsigned pattern, unsigned row, unsigned channel)
    {
        return patterns[pattern].cells[size_t{row} * channels + channel];
    }
    const XmCell& cell(unsigned pattern, unsigned row, unsigned channel) const
    {
        return patterns[pattern].cells[size_t{row} * channels + channel];
    }
    // The rows song position `position` plays: its pattern's, 64 for a
    // pattern the file lacks, 0 past the order list.
    unsigned rowsAt(unsigned position) const;
    // The highest pattern number the order list names.
    unsigned highestOrder() const;
};

enum class XmReadResult { Ok, NotXm, Corrupt };

// Reads the whole file. Every size, count and offset is checked against the
// bytes there are; `problem`, where given, says what is wrong with a file that
// is Corrupt. The order list may name patterns past the file's last one:
// the player library plays the first such number as 64 empty rows and skips
// the others, openmpt skips them all.
// With `withRest` false, what comes after the patterns is left out of the module
// (for readers that need only the song: the sample data is most of a file).
XmReadResult readXmModule(std::span<const uint8_t> file, XmModule& module, std::string* problem = nullptr,
                          bool withRest = true);

// How every part of the program names a damaged module, after "X is":
// "damaged (PROBLEM) and cannot be played".
std::string xmDamage(const std::string& problem);

// A module of this header, no patterns and no instruments yet.
struct XmSongHeader {
    std::string name;
    std::string tracker;
    uint16_t restartPosition = 0;
    uint16_t instruments = 0;
    bool linearFrequencies = true;
    uint16_t speed = 6;
    uint16_t bpm = 125;
};
XmModule newXmModule(const XmSongHeader& song, unsigned channels);
// The same fields of a module read from a file.
XmSongHeader xmSongHeader(const XmModule& module);

// The cells packed the FastTracker 2 way: a leading flag byte names the
// fields that follow, and a cell with all five is written whole.
std::vector<uint8_t> packXmCells(std::span<const XmCell> cells);

// What would keep the module from being written (a count past its limit, a
// pattern too large to pack, an order list longer than the header's table),
// or an empty string.
std::string xmWriteProblem(const XmModule& module);

// The file: the header with the counts and orders of now, the patterns and
// the rest. Empty when xmWriteProblem names a problem.
std::vector<uint8_t> writeXmModule(const XmModule& module);

// The channels that play anything: those with a cell other than an empty one
// or a lone sync command.
unsigned xmSoundingChannels(const XmModule& module);

}  // namespace platform
