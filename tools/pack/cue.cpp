/*
 * Puts the show's default cues into an XM module as effect cells on one channel and rebuilds the
 * file around them. The patterns are unpacked into flat arrays of cells, changed there and packed
 * again, while the header is patched in place and the instrument bytes are copied across unread.
 * Cells are found by row * channel count + channel, so code that touches them must use the count
 * they were laid out with, which changes when the module is widened. Which scenes need cues is
 * settled before any cell is written, and the finished module is then played through to report the
 * scenes it never gets to.
 */
#include "pack/cue.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "core/cue_check.h"
#include "core/scenes.h"
#include "data/file_kind.h"
#include "platform/soundkit/xm_player.h"
#include "platform/soundkit/xm_sync.h"

namespace pack {

namespace {

// Compared without its terminating NUL, so 17 bytes have to match.
constexpr char Signature[] = "Extended Module: ";
// The size stored here counts from this very offset, so the patterns begin at 60 plus its value.
constexpr size_t HeaderSizeOffset = 60;
constexpr size_t OrderTableOffset = 80;
constexpr unsigned MaxChannels = 32;  // what FastTracker 2 plays
constexpr unsigned MaxPatterns = 256;
constexpr unsigned MaxRows = 256;

using Cell = std::array<uint8_t, 5>;  // note, instrument, volume, effect, parameter

struct Pattern {
    unsigned rows = 0;
    std::vector<Cell> cells;  // rows x channels
    // Remembered so that writePattern can store the pattern without data again if no cue lands in
    // it.
    bool packedEmpty = false; // stored with no data at all
};

// Little-endian, as XM stores its numbers: the bytes 04 01 read as 0x0104. None of these three
// helpers checks bounds, so the caller must have tested the size first.
uint16_t u16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | (uint32_t{u16(b, at + 2)} << 16); }
void put16(std::vector<uint8_t>& b, size_t at, unsigned v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Every size and offset checked against the bytes there are.
bool readPatterns(const std::vector<uint8_t>& xm, unsigned channels, unsigned count, size_t& offset,
                  std::vector<Pattern>& patterns, std::string& error)
{
    for (unsigned p = 0; p < count; ++p) {
        // The first half keeps the unsigned subtraction in the second from wrapping. Nine bytes
        // are the pattern header's fields, all read below.
        if (offset > xm.size() || xm.size() - offset < 9) {
            error = "pattern " + std::to_string(p) + " lies past the end of the file";
            return false;
        }
        const uint32_t headerLength = u32(xm, offset);
        Pattern pattern;
        pattern.rows = u16(xm, offset + 5);
        const size_t packed = u16(xm, offset + 7);
        // The order matters: the header length is held against the bytes left before it is
        // subtracted from them, so the last test cannot wrap either.
        if (headerLength < 9 || pattern.rows == 0 || pattern.rows > MaxRows || headerLength > xm.size() - offset ||
            packed > xm.size() - offset - headerLength) {
            error = "pattern " + std::to_string(p) + " is damaged";
            return false;
        }
        const size_t start = offset + headerLength;
        pattern.cells.assign(size_t{pattern.rows} * channels, Cell{});
        pattern.packedEmpty = packed == 0;
        size_t at = start;
        const size_t end = start + packed;
        // Data that ends early leaves the remaining cells empty, and bytes after the last cell are
        // skipped, because the next pattern is found from the stored size.
        for (size_t cell = 0; cell < pattern.cells.size() && at < end; ++cell) {
            // A byte with its high bit set is a mask of the fields that follow; without it the
            // byte is itself the note and all five fields follow. So 83 31 01 gives mask 3: note
            // 0x31, instrument 1, the rest zero.
            uint8_t fields = 0x1F;
            if (xm[at] & 0x80) fields = xm[at++] & 0x1F;
            for (int f = 0; f < 5; ++f) {
                if (!(fields & (1 << f))) continue;
                if (at >= end) {
                    error = "pattern " + std::to_string(p) + " is damaged";
                    return false;
                }
                pattern.cells[cell][static_cast<size_t>(f)] = xm[at++];
            }
        }
        patterns.push_back(std::move(pattern));
        // After the last pattern this is where the instruments start, and addCues relies on it for
        // that.
        offset = end;
    }
    return true;
}

// Packs every cell with a mask byte, so an empty cell takes one byte (0x80) and a cue with a
// nonzero value three: 0x98, effect, value. An oversized pattern sets `error` but is still
// appended, with its size cut to 16 bits, so the caller must drop the output when `error` is set.
void writePattern(const Pattern& pattern, std::vector<uint8_t>& out, std::string& error)
{
    std::vector<uint8_t> data;
    const bool empty = std::all_of(pattern.cells.begin(), pattern.cells.end(), [](const Cell& c) { return c == Cell{}; });
    if (!(empty && pattern.packedEmpty)) {
        for (const Cell& c : pattern.cells) {
            uint8_t fields = 0x80;
            for (int f = 0; f < 5; ++f)
                if (c[static_cast<size_t>(f)]) fields |= static_cast<uint8_t>(1 << f);
            data.push_back(fields);
            for (int f = 0; f < 5; ++f)
                if (c[static_cast<size_t>(f)]) data.push_back(c[static_cast<size_t>(f)]);
        }
    }
    if (data.size() > 0xFFFF) error = "a pattern would grow past the 64 KiB an XM pattern can hold";
    const size_t at = out.size();
    // The zero fill also supplies the packing type at byte 4 and the upper bytes of the header
    // length.
    out.resize(at + 9, 0);
    out[at] = 9;
    put16(out, at + 5, pattern.rows);
    put16(out, at + 7, static_cast<unsigned>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Any nonzero field makes the channel taken, even in a pattern the order list never plays.
// `channels` must be the count the cells are laid out with.
bool channelFree(const std::vector<Pattern>& patterns, unsigned channels, unsigned channel)
{
    for (const Pattern& p : patterns)
        for (unsigned row = 0; row < p.rows; ++row)
            if (p.cells[size_t{row} * channels + channel] != Cell{}) return false;
    return true;
}

// Gives "a", "a and b" or "a, b and c".
std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

// The first scene whose listening range holds the key, or null when none does. Keys count 64 rows
// to a song position.
const core::Scene* listeningScene(uint32_t key)
{
    for (const core::Scene& scene : core::Scenes)
        if (core::keyIn(scene.listens, key)) return &scene;
    return nullptr;
}

// The rows the module plays, in order, up to its end or its first repeat.
std::vector<platform::XmRow> playedRows(const std::vector<uint8_t>& xm)
{
    // A module the player refuses gives an empty list, which addCues takes as unknown and not as a
    // song of no length.
    platform::XmPlayer player;
    if (player.load(xm) != platform::XmLoadResult::Ok) return {};
    return player.playedRows();
}

}  // namespace

// On failure `result` may be partly filled, so it is to be used only after true.
bool addCues(const std::vector<uint8_t>& xm, CueResult& result, std::string& error)
{
    result = CueResult{};
    error.clear();
    const data::FileIdentity identity = data::identifyFile(xm);
    // The size test has to come first: it covers the signature and the fixed fields up to offset
    // 71 that are read below.
    if (xm.size() < OrderTableOffset || std::memcmp(xm.data(), Signature, sizeof Signature - 1) != 0) {
        error = identity.what + ", not an XM module; only XM carries the show's cues (a tracker saves any module "
                "as XM)";
        return false;
    }
    // The high byte is the major version and the low byte the minor one, so 0x0103 is reported as
    // 1.3.
    if (u16(xm, 58) != 0x0104) {
        error = "an XM module of an early version (" + std::to_string(u16(xm, 58) >> 8) + "." +
                std::to_string(u16(xm, 58) & 0xFF) + "); saved again from a tracker it becomes 1.4, which this reads";
        return false;
    }
    const uint32_t headerSize = u32(xm, HeaderSizeOffset);
    const unsigned songLength = u16(xm, 64);
    const unsigned channels = u16(xm, 68);
    const unsigned patternCount = u16(xm, 70);
    // The least header size is 276: the 20 bytes from offset 60 to the order table plus its 256
    // entries. That makes the copy of the whole table below stay inside the file, and the limit on
    // the song length keeps positions inside the table.
    if (headerSize < OrderTableOffset - HeaderSizeOffset + 256 || headerSize > xm.size() - HeaderSizeOffset ||
        songLength == 0 || songLength > 256 || channels == 0 || channels > MaxChannels || patternCount > MaxPatterns) {
        error = "its header is damaged or holds more than FastTracker 2 plays (32 channels, 256 patterns)";
        return false;
    }
    platform::XmSyncTable sync;
    if (sync.read(xm) != platform::XmReadResult::Ok) {
        error = "its patterns are damaged";
        return false;
    }
    size_t offset = HeaderSizeOffset + headerSize;
    std::vector<Pattern> patterns;
    if (!readPatterns(xm, channels, patternCount, offset, patterns, error)) return false;
    const size_t instrumentsStart = offset;

    // The scenes that get the default cues: those where the module has none
    // of its own.
    const std::vector<const core::Scene*> missing = core::scenesMissingCues(&sync, {});
    std::set<const core::Scene*> toCue(missing.begin(), missing.end());
    // Scenes are matched by address, so the pointers in `missing` have to point into core::Scenes
    // itself.
    for (const core::Scene& scene : core::Scenes)
        if (!scene.listens.empty() && !toCue.count(&scene)) result.ownCues.push_back(scene.name);
    if (toCue.empty()) {
        error = "it already has sync commands (effect W) wherever the show listens; nothing to add";
        return false;
    }

    // The channel: the last one nothing plays on, else a new one (two where
    // that keeps the count even, as FastTracker 2 wants it).
    unsigned cueChannel = channels;
    // The decrement inside the test lets the unsigned counter reach channel 0 and stop there.
    for (unsigned c = channels; c-- > 0;)
        if (channelFree(patterns, channels, c)) {
            cueChannel = c;
            break;
        }
    unsigned newChannels = channels;
    if (cueChannel == channels) {
        if (channels >= MaxChannels) {
            error = "all 32 channels play something, and an XM module has no room for another; free one in a "
                    "tracker and run this again";
            return false;
        }
        // Four channels become 6 and five also become 6; 31 become 32. The cues take the first new
        // channel, index `channels`, and a second one stays empty.
        newChannels = std::min(MaxChannels, (channels + 2) & ~1u);
        for (Pattern& p : patterns) {
            std::vector<Cell> wider(size_t{p.rows} * newChannels, Cell{});
            // Row by row, because the distance between rows changes with the channel count. From
            // here on cells are indexed with newChannels.
            for (unsigned row = 0; row < p.rows; ++row)
                std::copy_n(p.cells.begin() + static_cast<std::ptrdiff_t>(size_t{row} * channels), channels,
                            wider.begin() + static_cast<std::ptrdiff_t>(size_t{row} * newChannels));
            p.cells = std::move(wider);
        }
    }

    // The cues each song position wants, row to value.
    std::vector<uint8_t> orders(xm.begin() + OrderTableOffset, xm.begin() + OrderTableOffset + 256);
    std::vector<std::map<unsigned, uint8_t>> wanted(songLength);
    std::set<std::string> cuedScenes, unplaced, pastEnd;
    for (const core::Cue& cue : core::DefaultCues) {
        // Position 3, row 16 has the key 3 * 64 + 16 = 208. Cues of scenes that have their own, or
        // that no scene listens to, are passed over.
        const core::Scene* scene = listeningScene(cue.position * 64u + cue.row);
        if (!scene || !toCue.count(scene)) continue;
        // Must come before the lookups below, as `wanted` has one entry for each position of the
        // song and no more.
        if (cue.position >= songLength) {
            pastEnd.insert(scene->name);
            continue;
        }
        const unsigned pattern = orders[cue.position];
        // The order list may name a pattern the module does not hold, and a pattern may have fewer
        // rows than the cue needs.
        if (pattern >= patterns.size() || cue.row >= patterns[pattern].rows) {
            unplaced.insert(scene->name);
            continue;
        }
        wanted[cue.position][cue.row] = cue.value;
        cuedScenes.insert(scene->name);
    }

    // A pattern that several positions play gets its cues in place only when
    // they all want the same; otherwise each set of cues goes on a copy.
    std::map<std::pair<unsigned, std::map<unsigned, uint8_t>>, unsigned> copies;
    // The distinct sets of cues asked of each pattern, the empty set included. If positions 0 and
    // 5 both play pattern 2 and only 5 wants a cue, pattern 2 has two sets, so position 5 moves to
    // a copy and position 0 stays without the cue.
    std::vector<std::set<std::map<unsigned, uint8_t>>> setsOf(patterns.size());
    for (unsigned position = 0; position < songLength; ++position)
        if (orders[position] < patterns.size()) setsOf[orders[position]].insert(wanted[position]);
    // `patterns` grows in the loop, so order entries are tested against the count from before the
    // copies.
    const size_t originalCount = patterns.size();
    for (unsigned position = 0; position < songLength; ++position) {
        const unsigned pattern = orders[position];
        if (pattern >= originalCount || wanted[position].empty()) continue;
        unsigned target = pattern;
        if (setsOf[pattern].size() > 1) {
            const auto key = std::make_pair(pattern, wanted[position]);
            // Positions that want the same cues on the same pattern share one copy, which saves
            // patterns and keeps `added` from counting a cue twice.
            const auto found = copies.find(key);
            if (found != copies.end()) {
                target = found->second;
            } else {
                if (patterns.size() >= MaxPatterns) {
                    error = "its positions share patterns, and the copies the cues need would pass the 256 patterns "
                            "an XM module can hold";
                    return false;
                }
                // Taken before the push, so it is the index the copy will get. It stays below 256
                // and so fits the order table's byte.
                target = static_cast<unsigned>(patterns.size());
                patterns.push_back(patterns[pattern]);
                copies.emplace(key, target);
                for (const auto& [row, value] : wanted[position]) {
                    Cell& c = patterns[target].cells[size_t{row} * newChannels + cueChannel];
                    c = Cell{0, 0, 0, platform::XmSyncEffect, value};
                    ++result.added;
                }
            }
            orders[position] = static_cast<uint8_t>(target);
            continue;
        }
        // The emplace succeeds for the first position that plays the pattern, so its cues are
        // written and counted once.
        if (copies.emplace(std::make_pair(pattern, wanted[position]), pattern).second)
            for (const auto& [row, value] : wanted[position]) {
                patterns[pattern].cells[size_t{row} * newChannels + cueChannel] =
                    Cell{0, 0, 0, platform::XmSyncEffect, value};
                ++result.added;
            }
    }

    // Header (with the new channel and pattern counts and orders), patterns,
    // and the instruments as they were.
    std::vector<uint8_t>& out = result.module;
    out.assign(xm.begin(), xm.begin() + static_cast<std::ptrdiff_t>(HeaderSizeOffset + headerSize));
    put16(out, 68, newChannels);
    put16(out, 70, static_cast<unsigned>(patterns.size()));
    std::copy(orders.begin(), orders.end(), out.begin() + OrderTableOffset);
    for (const Pattern& p : patterns) writePattern(p, out, error);
    // writePattern reports through `error` alone, so this check has to follow the loop before the
    // output counts as good.
    if (!error.empty()) return false;
    out.insert(out.end(), xm.begin() + static_cast<std::ptrdiff_t>(instrumentsStart), xm.end());

    result.channel = static_cast<int>(cueChannel) + 1;
    result.channels = static_cast<int>(newChannels);
    result.cued.assign(cuedScenes.begin(), cuedScenes.end());
    // The names come out of the set in alphabetical order; the user reads them in the order of the
    // show.
    std::sort(result.cued.begin(), result.cued.end(), [](const std::string& a, const std::string& b) {
        return core::sceneKey(*core::findScene(a)) < core::sceneKey(*core::findScene(b));
    });

    // What the cues will not reach: scenes past the song's end as it plays.
    const std::vector<platform::XmRow> played = playedRows(out);
    uint32_t furthest = 0;
    // The highest key is what counts, not the last row played, as a jump can lead back. Position
    // 12, row 5 is 773 and prints as 12:05.
    for (const platform::XmRow& r : played) furthest = std::max(furthest, r.position * 64u + r.row);
    std::vector<std::string> unreached;
    for (const core::Scene* scene : missing)
        if (!played.empty() && furthest < core::sceneKey(*scene)) unreached.push_back(scene->name);
    if (!unreached.empty()) {
        char where[32];
        std::snprintf(where, sizeof where, "%u:%02u", furthest / 64, furthest % 64);
        result.notes.push_back("the module ends after " + std::string(where) + ", before the scene" +
                               (unreached.size() > 1 ? "s " : " ") + joined(unreached) +
                               " begin" + (unreached.size() > 1 ? "" : "s") + ": " +
                               (unreached.size() > 1 ? "their" : "its") + " cues are never reached");
    }
    // Scenes the module never gets to already have a note above, so they are kept out of the two
    // notes that follow.
    auto reachedOnly = [&](const std::set<std::string>& names) {
        std::vector<std::string> out;
        for (const std::string& name : names)
            if (std::find(unreached.begin(), unreached.end(), name) == unreached.end()) out.push_back(name);
        return out;
    };
    if (const auto cut = reachedOnly(pastEnd); !cut.empty())
        result.notes.push_back("the song's order list ends before the last cues of " + joined(cut) +
                               ", which are left out");
    if (const auto shortRows = reachedOnly(unplaced); !shortRows.empty())
        result.notes.push_back("some cues of " + joined(shortRows) +
                               " fall on rows past the end of shorter patterns and are left out");
    return true;
}

}  // namespace pack
