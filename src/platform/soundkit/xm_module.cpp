/*
 * Turns the bytes of an XM file into an XmModule and back again. Reading moves one offset through
 * the file: the header with its order table, the instrument headers where the version puts them
 * first, the patterns, then the remaining bytes. A pattern is kept twice, as unpacked cells to
 * edit and as the bytes it came from. Writing checks the module, patches the counts and orders
 * into a copy of the kept header, and emits a pattern's old bytes if they still unpack to its
 * cells, or packs it afresh if not. The song length, channel count and pattern count also exist
 * twice, and on writing the module's fields win over the header's bytes.
 */
#include "platform/soundkit/xm_module.h"

#include <algorithm>
#include <cstring>

#include "data/bytes.h"

namespace platform {
namespace {

constexpr char Signature[] = "Extended Module: ";
constexpr size_t SignatureLength = sizeof(Signature) - 1;
constexpr size_t VersionOffset = 58;
constexpr size_t HeaderSizeOffset = 60;
constexpr size_t SongLengthOffset = 64;
constexpr size_t ChannelsOffset = 68;
constexpr size_t PatternCountOffset = 70;
constexpr size_t InstrumentCountOffset = 72;
constexpr size_t OrderTableOffset = 80;
// The header-size field counts itself and the song fields before the table.
constexpr uint32_t HeaderFieldsSize = OrderTableOffset - HeaderSizeOffset;
// 4 + 22 + 1 + 2 + 4 bytes, which puts the sample count at offset 27.
constexpr size_t InstrumentFixedSize = 33;  // size, name, type, sample count, sample header size
constexpr size_t SampleHeaderSize = 40;
constexpr unsigned MaxSamplesPerInstrument = 16;
// The two version limits are independent: 0x0103 has the instrument headers ahead of the patterns,
// yet already stores a two-byte row count.
constexpr uint16_t FirstLayoutWithPatternsFirst = 0x0104;
constexpr uint16_t LastOneByteRowCount = 0x0102;

using Reader = data::ByteReader;

// The header's counts and orders are written over the bytes that were read.
void put16(std::vector<uint8_t>& bytes, size_t at, unsigned value)
{
    // Low byte first, and bits above the 16th are dropped. The caller makes sure that at + 1 lies
    // inside the vector.
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    put16(bytes, at, value & 0xFFFF);
    put16(bytes, at + 2, value >> 16);
}

// Header length (4), packing type (1), row count (1 or 2) and packed size (2). The wider row count
// moves the packed size from offset 6 to offset 7.
size_t patternFixedSize(uint16_t version) { return version <= LastOneByteRowCount ? 8 : 9; }

// Unpacks `packed` into `cells`. No data at all is an empty pattern; data
// that ends before the cells do is damage, as the player library takes it.
bool unpackCells(std::span<const uint8_t> packed, std::vector<XmCell>& cells)
{
    // The cells must come in blank: a field the flags leave out is not written, so it keeps
    // whatever it held.
    if (packed.empty()) return true;
    size_t at = 0;
    for (XmCell& cell : cells) {
        if (at >= packed.size()) return false;
        // Without a flag byte all five fields follow, and the byte just looked at is the note
        // itself, so it is not consumed here. With one, the low five bits name the fields: 83 31
        // 01 (hex) gives fields 3, so note 0x31, instrument 1 and the rest zero. A lone 0x80 is an
        // empty cell.
        uint8_t fields = 0x1F;
        if (packed[at] & 0x80) fields = packed[at++] & 0x1F;
        uint8_t* values[5] = {&cell.note, &cell.instrument, &cell.volume, &cell.effect, &cell.param};
        for (int field = 0; field < 5; ++field) {
            if (!(fields & (1 << field))) continue;
            if (at >= packed.size()) return false;
            *values[field] = packed[at++];
        }
    }
    // Bytes left over after the last cell are ignored.
    return true;
}

// Where the instruments' headers end in a file laid out before version 1.04,
// or 0 when one of them is damaged. A list cut short ends the walk, as the
// player library takes it.
size_t instrumentHeadersEnd(const Reader& in, size_t offset, unsigned instruments, size_t fileSize)
{
    // The start offset lies past the file header, at 80 or more, so 0 is free to mean damage.
    for (unsigned i = 0; i < instruments; ++i) {
        if (!in.has(offset, InstrumentFixedSize)) break;
        const uint32_t size = in.u32(offset);
        const unsigned samples = in.u16(offset + 27);
        // The size must at least reach past the sample count, which ends at byte 29.
        if (samples > MaxSamplesPerInstrument || size < 29) return 0;
        if (!in.has(offset, size)) return 0;
        // The sample headers follow directly, counted at a fixed 40 bytes: an instrument header of
        // 263 bytes with 2 samples ends 343 bytes on.
        const size_t end = offset + size + samples * SampleHeaderSize;
        if (end > fileSize) return 0;
        offset = end;
    }
    return offset;
}

// Lets a failing check in readXmModule set the text and return in one statement; callers who want
// no text pass null.
XmReadResult corrupt(std::string* problem, std::string what)
{
    if (problem) *problem = std::move(what);
    return XmReadResult::Corrupt;
}

}  // namespace

bool xmHasSignature(std::span<const uint8_t> file)
{
    // The length is tested first so that a shorter file is not read past its end.
    return file.size() >= SignatureLength && std::memcmp(file.data(), Signature, SignatureLength) == 0;
}

std::string xmDamage(const std::string& problem)
{
    return problem.empty() ? "damaged and cannot be played" : "damaged (" + problem + ") and cannot be played";
}

unsigned XmModule::rowsAt(unsigned position) const
{
    if (position >= orders.size()) return 0;
    return orders[position] < patterns.size() ? patterns[orders[position]].rows : XmMissingPatternRows;
}

// An empty order list gives 0, the same as one that names only pattern 0.
unsigned XmModule::highestOrder() const
{
    unsigned highest = 0;
    for (const uint8_t order : orders) highest = std::max<unsigned>(highest, order);
    return highest;
}

XmReadResult readXmModule(std::span<const uint8_t> file, XmModule& module, std::string* problem, bool withRest)
{
    // The module is cleared before any check and filled as the reading goes on, so after a Corrupt
    // result it may hold part of the song. Use it only after Ok.
    module = XmModule{};
    const Reader in(file);
    if (!xmHasSignature(file)) return XmReadResult::NotXm;
    // This one check covers the fixed fields up to offset 80, which are then read without further
    // tests.
    if (!in.has(0, OrderTableOffset)) return corrupt(problem, "its header is cut short");

    const uint16_t version = in.u16(VersionOffset);
    const uint32_t headerSize = in.u32(HeaderSizeOffset);
    const unsigned songLength = in.u16(SongLengthOffset);
    const unsigned channels = in.u16(ChannelsOffset);
    const unsigned patternCount = in.u16(PatternCountOffset);
    const unsigned instrumentCount = in.u16(InstrumentCountOffset);
    // The counts are limited before anything is sized by them, so a damaged field cannot ask for a
    // huge allocation.
    if (songLength > XmMaxOrders) return corrupt(problem, "its order list is longer than 256 positions");
    if (channels == 0 || channels > XmMaxChannels) return corrupt(problem, "its channel count is not 1 to 64");
    if (patternCount > XmMaxPatterns) return corrupt(problem, "it claims more than 256 patterns");
    // The range is 20 to 276. The lower bound also keeps the subtraction for tableLength from
    // wrapping.
    if (headerSize < HeaderFieldsSize || headerSize > HeaderFieldsSize + XmMaxOrders)
        return corrupt(problem, "its header size is damaged");
    if (!in.has(0, HeaderSizeOffset + size_t{headerSize})) return corrupt(problem, "its header is cut short");

    module.version = version;
    module.channels = channels;
    const auto header = in.slice(0, HeaderSizeOffset + headerSize);
    module.header.assign(header.begin(), header.end());
    const size_t tableLength = headerSize - HeaderFieldsSize;
    // Positions the file's table does not reach stay pattern 0: a header size of 30 leaves a table
    // of 10, so with a song length of 12 the last two are 0. xmWriteProblem refuses such a list
    // until the header has room for it.
    module.orders.assign(songLength, 0);
    for (size_t i = 0; i < songLength && i < tableLength; ++i) module.orders[i] = in.u8(OrderTableOffset + i);

    size_t offset = HeaderSizeOffset + size_t{headerSize};
    if (version < FirstLayoutWithPatternsFirst) {
        const size_t end = instrumentHeadersEnd(in, offset, instrumentCount, file.size());
        if (end == 0) return corrupt(problem, "an instrument's header is damaged");
        const auto ahead = in.slice(offset, end - offset);
        module.ahead.assign(ahead.begin(), ahead.end());
        offset = end;
    }

    const size_t fixedPart = patternFixedSize(version);
    module.patterns.resize(patternCount);
    for (unsigned index = 0; index < patternCount; ++index) {
        XmPattern& pattern = module.patterns[index];
        const std::string which = "pattern " + std::to_string(index);
        if (!in.has(offset, fixedPart)) return corrupt(problem, which + " lies past the end of the file");
        const uint32_t patternHeaderSize = in.u32(offset);
        unsigned rows = 0;
        size_t packedSize = 0;
        if (version <= LastOneByteRowCount) {
            // This layout stores the count less one: 0 means 1 row and 255 means 256.
            rows = in.u8(offset + 5) + 1u;
            packedSize = in.u16(offset + 6);
        } else {
            rows = in.u16(offset + 5);
            packedSize = in.u16(offset + 7);
        }
        // The player library takes a row count of 0 as 256.
        if (rows == 0) rows = XmMaxRows;
        // A header longer than the fixed part is accepted; its extra bytes are skipped, since the
        // packed data starts at the size the header gives.
        if (patternHeaderSize < fixedPart || rows > XmMaxRows) return corrupt(problem, which + " is damaged");
        if (!in.has(offset, patternHeaderSize) || !in.has(offset + patternHeaderSize, packedSize))
            return corrupt(problem, which + " lies past the end of the file");
        pattern.rows = rows;
        // Blank cells, as unpackCells needs them; a pattern with no packed data simply stays this
        // way.
        pattern.cells.assign(size_t{rows} * channels, XmCell{});
        if (!unpackCells(in.slice(offset + patternHeaderSize, packedSize), pattern.cells))
            return corrupt(problem, which + " is damaged");
        // Kept with the header, so that storedMatches can unpack it again and the writer can copy
        // it unchanged.
        const auto stored = in.slice(offset, patternHeaderSize + packedSize);
        pattern.stored.assign(stored.begin(), stored.end());
        offset += patternHeaderSize + packedSize;
    }
    // The checks above keep offset at or below the file's size, so the subtraction cannot wrap.
    const auto rest = in.slice(offset, file.size() - offset);
    // A module read without the rest is not for writing back: writeXmModule would leave out
    // everything after the patterns, and xmWriteProblem does not look for it.
    if (withRest) module.rest.assign(rest.begin(), rest.end());

    return XmReadResult::Ok;
}

XmModule newXmModule(const XmSongHeader& song, unsigned channels)
{
    XmModule module;
    module.version = FirstLayoutWithPatternsFirst;
    module.channels = channels;
    std::vector<uint8_t>& h = module.header;
    // 60 + 20 + 256 = 336 bytes, room for the longest order list. The song length and pattern
    // count stay 0 here, for writeXmModule to fill in.
    h.assign(HeaderSizeOffset + HeaderFieldsSize + XmMaxOrders, 0);
    std::memcpy(h.data(), Signature, SignatureLength);
    auto text = [&h](size_t at, const std::string& s, size_t width) {
        // Longer text is cut at the field's width and shorter text is followed by the zeros
        // already there.
        for (size_t i = 0; i < width && i < s.size(); ++i) h[at + i] = static_cast<uint8_t>(s[i]);
    };
    text(17, song.name, 20);
    h[37] = 0x1A;
    text(38, song.tracker, 20);
    put16(h, VersionOffset, module.version);
    put32(h, HeaderSizeOffset, HeaderFieldsSize + XmMaxOrders);
    put16(h, 66, song.restartPosition);
    put16(h, ChannelsOffset, channels);
    // Written as given, and writeXmModule does not change it, so the caller has to put that many
    // instruments into `rest`.
    put16(h, InstrumentCountOffset, song.instruments);
    put16(h, 74, song.linearFrequencies ? 1 : 0);
    put16(h, 76, song.speed);
    put16(h, 78, song.bpm);
    return module;
}

XmSongHeader xmSongHeader(const XmModule& module)
{
    XmSongHeader song;
    const Reader in(module.header);
    // A header too short for the fields gives the defaults of XmSongHeader.
    if (!in.has(0, OrderTableOffset)) return song;
    auto text = [&module](size_t at, size_t width) {
        std::string s(module.header.begin() + static_cast<std::ptrdiff_t>(at),
                      module.header.begin() + static_cast<std::ptrdiff_t>(at + width));
        // A name that fills its field has no zero; find then returns npos and the full width is
        // kept. Padding with spaces is not trimmed.
        return s.substr(0, s.find('\0'));
    };
    song.name = text(17, 20);
    song.tracker = text(38, 20);
    song.restartPosition = in.u16(66);
    song.instruments = in.u16(InstrumentCountOffset);
    song.linearFrequencies = (in.u16(74) & 1) != 0;
    song.speed = in.u16(76);
    song.bpm = in.u16(78);
    return song;
}

std::vector<uint8_t> packXmCells(std::span<const XmCell> cells)
{
    std::vector<uint8_t> packed;
    for (const XmCell& c : cells) {
        // The bits follow the field order in unpackCells. Zero values are left out because
        // unpacking starts from blank cells: note 49 with instrument 1 becomes 0x83, 49, 1, and an
        // empty cell the single byte 0x80.
        const uint8_t fields = static_cast<uint8_t>((c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) |
                                                    (c.effect ? 8 : 0) | (c.param ? 16 : 0));
        // A cell of all five fields goes unflagged, unless its note has the
        // top bit, which would read as a flag byte.
        if (fields == 0x1F && !(c.note & 0x80)) {
            packed.insert(packed.end(), {c.note, c.instrument, c.volume, c.effect, c.param});
            continue;
        }
        packed.push_back(static_cast<uint8_t>(0x80 | fields));
        for (const uint8_t value : {c.note, c.instrument, c.volume, c.effect, c.param})
            if (value) packed.push_back(value);
    }
    return packed;
}

namespace {

// The stored bytes still describe these cells.
bool storedMatches(const XmPattern& pattern, unsigned channels, uint16_t version)
{
    // Compares the unpacked cells, not the bytes, so a pattern packed in another style than
    // packXmCells uses still counts as unchanged. A new pattern has no stored bytes and is packed.
    if (pattern.stored.empty()) return false;
    const Reader in(pattern.stored);
    const size_t fixedPart = patternFixedSize(version);
    if (!in.has(0, fixedPart)) return false;
    const uint32_t headerSize = in.u32(0);
    unsigned rows = version <= LastOneByteRowCount ? in.u8(5) + 1u : in.u16(5);
    if (rows == 0) rows = XmMaxRows;
    // The size test keeps the subtraction below from wrapping.
    if (rows != pattern.rows || headerSize > pattern.stored.size()) return false;
    std::vector<XmCell> cells(size_t{rows} * channels);
    // Catches a changed channel count, which would give the same bytes another meaning.
    if (pattern.cells.size() != cells.size()) return false;
    if (!unpackCells(in.slice(headerSize, pattern.stored.size() - headerSize), cells)) return false;
    return cells == pattern.cells;
}

// Relies on xmWriteProblem having passed: 1 to 256 rows fit the row field (256 is stored as 255 in
// the one-byte form), and the data fits its 16-bit size. The header gets the fixed size, so extra
// bytes of a longer stored header are not carried over.
std::vector<uint8_t> packPattern(const XmPattern& pattern, uint16_t version)
{
    const std::vector<uint8_t> data = packXmCells(pattern.cells);
    const size_t fixedPart = patternFixedSize(version);
    std::vector<uint8_t> out(fixedPart, 0);
    put32(out, 0, static_cast<uint32_t>(fixedPart));
    if (version <= LastOneByteRowCount) {
        out[5] = static_cast<uint8_t>(pattern.rows - 1);
        put16(out, 6, static_cast<unsigned>(data.size()));
    } else {
        put16(out, 5, pattern.rows);
        put16(out, 7, static_cast<unsigned>(data.size()));
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace

std::string xmWriteProblem(const XmModule& module)
{
    // Must come first: the table length below is a subtraction that needs at least 80 bytes of
    // header.
    if (module.header.size() < OrderTableOffset || !xmHasSignature(module.header)) return "its header is missing";
    if (module.channels == 0 || module.channels > XmMaxChannels) return "its channel count is not 1 to 64";
    if (module.orders.size() > module.header.size() - OrderTableOffset || module.orders.size() > XmMaxOrders)
        return "its order list is longer than its header's table";
    if (module.patterns.size() > XmMaxPatterns) return "it would hold more than the 256 patterns an XM can";
    for (const XmPattern& pattern : module.patterns) {
        if (pattern.rows == 0 || pattern.rows > XmMaxRows) return "a pattern's row count is not 1 to 256";
        if (pattern.cells.size() != size_t{pattern.rows} * module.channels)
            return "a pattern's cells do not match its rows and channels";
        // The limit can be reached within the other bounds: 256 rows of 64 channels are 16384
        // cells, and at 5 bytes apiece that makes 81920 bytes.
        if (packXmCells(pattern.cells).size() > 0xFFFF)
            return "a pattern would grow past the 64 KiB an XM pattern can hold";
    }
    return {};
}

std::vector<uint8_t> writeXmModule(const XmModule& module)
{
    if (!xmWriteProblem(module).empty()) return {};
    const size_t count = module.patterns.size();
    std::vector<uint8_t> out = module.header;
    put16(out, SongLengthOffset, static_cast<unsigned>(module.orders.size()));
    put16(out, ChannelsOffset, module.channels);
    put16(out, PatternCountOffset, static_cast<unsigned>(count));
    // The check above guarantees that the list fits the table. Table entries past the song length
    // keep the values they had.
    std::copy(module.orders.begin(), module.orders.end(), out.begin() + OrderTableOffset);
    // Goes between header and patterns, where readXmModule looks for it in versions before 1.04;
    // it is empty for a module read from a later one.
    out.insert(out.end(), module.ahead.begin(), module.ahead.end());
    for (size_t i = 0; i < count; ++i) {
        const XmPattern& pattern = module.patterns[i];
        if (storedMatches(pattern, module.channels, module.version)) {
            out.insert(out.end(), pattern.stored.begin(), pattern.stored.end());
        } else {
            const std::vector<uint8_t> packed = packPattern(pattern, module.version);
            out.insert(out.end(), packed.begin(), packed.end());
        }
    }
    out.insert(out.end(), module.rest.begin(), module.rest.end());
    return out;
}

// Looks through every pattern, including those the order list does not name, and can return 0. Any
// other non-empty cell counts, even one with just an effect. The cells must match rows x channels,
// as they do after a successful read.
unsigned xmSoundingChannels(const XmModule& module)
{
    unsigned sounding = 0;
    for (unsigned channel = 0; channel < module.channels; ++channel) {
        bool plays = false;
        for (const XmPattern& pattern : module.patterns) {
            // The search of a channel ends at its first sounding cell.
            for (unsigned row = 0; row < pattern.rows && !plays; ++row) {
                const XmCell& c = pattern.cells[size_t{row} * module.channels + channel];
                plays = !c.empty() && !c.syncOnly();
            }
            if (plays) break;
        }
        if (plays) ++sounding;
    }
    return sounding;
}

}  // namespace platform
