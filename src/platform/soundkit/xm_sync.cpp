/*
 * Turns the packed patterns of an XM file into one flat list of W commands, plus an index per
 * pattern telling where each row's run begins. read() checks the signature and header, copies the
 * order list, then unpacks the patterns in file order, because each one's place follows from the
 * sizes of the one before. commandsAt() goes from song position to pattern, then from row to a
 * slice of the list. The other fields of a cell are decoded only to reach the next cell.
 */
#include "platform/soundkit/xm_sync.h"

#include <cstring>

namespace platform {
namespace {

constexpr char Signature[] = "Extended Module: ";
constexpr size_t SignatureLength = sizeof(Signature) - 1;
constexpr size_t HeaderSizeOffset = 60;
constexpr size_t OrderTableOffset = 80;
constexpr unsigned MaxChannels = 64;
constexpr unsigned MaxPatterns = 256;
constexpr unsigned MaxOrders = 256;
constexpr unsigned MaxRows = 256;

// Little-endian reads that never look past the end of the file.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    // Comparing count with the space left, instead of adding it to offset, keeps a huge value from
    // wrapping round and passing. The reads below check nothing themselves, so the range has to be
    // established before they are called.
    bool has(size_t offset, size_t count) const
    {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    uint8_t u8(size_t offset) const { return bytes_[offset]; }
    uint16_t u16(size_t offset) const
    {
        return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1] << 8));
    }
    uint32_t u32(size_t offset) const
    {
        return static_cast<uint32_t>(u16(offset)) | (static_cast<uint32_t>(u16(offset + 2)) << 16);
    }
    std::span<const uint8_t> slice(size_t offset, size_t count) const { return bytes_.subspan(offset, count); }

private:
    std::span<const uint8_t> bytes_;
};

}  // namespace

XmReadResult XmSyncTable::read(std::span<const uint8_t> file)
{
    channels_ = 0;
    orders_.clear();
    patterns_.clear();
    commands_.clear();

    const Reader in(file);
    if (!in.has(0, SignatureLength) || std::memcmp(file.data(), Signature, SignatureLength) != 0)
        return XmReadResult::NotXm;
    // Covers the fixed header fields read below, the last of which ends at byte 72.
    if (!in.has(0, OrderTableOffset)) return XmReadResult::Corrupt;

    const uint16_t version = in.u16(58);
    const uint32_t headerSize = in.u32(HeaderSizeOffset);
    const unsigned songLength = in.u16(64);
    const unsigned channels = in.u16(68);
    const unsigned patternCount = in.u16(70);
    if (songLength > MaxOrders || channels == 0 || channels > MaxChannels || patternCount > MaxPatterns)
        return XmReadResult::Corrupt;
    // The header size counts from offset 60, so the order table starts 20 bytes into it: a song of
    // 5 orders needs a size of at least 25.
    if (headerSize < OrderTableOffset - HeaderSizeOffset + songLength) return XmReadResult::Corrupt;
    if (!in.has(OrderTableOffset, songLength)) return XmReadResult::Corrupt;

    channels_ = channels;
    const auto orders = in.slice(OrderTableOffset, songLength);
    orders_.assign(orders.begin(), orders.end());

    size_t offset = HeaderSizeOffset + static_cast<size_t>(headerSize);
    patterns_.resize(patternCount);
    for (Pattern& pattern : patterns_) {
        // Version 1.02 keeps the row count in one byte, less one.
        const size_t fixedPart = version == 0x0102 ? 8 : 9;
        if (!in.has(offset, fixedPart)) return XmReadResult::Corrupt;
        const uint32_t patternHeaderSize = in.u32(offset);
        unsigned rows = 0;
        size_t packedSize = 0;
        if (version == 0x0102) {
            rows = in.u8(offset + 5) + 1u;
            packedSize = in.u16(offset + 6);
        } else {
            rows = in.u16(offset + 5);
            packedSize = in.u16(offset + 7);
        }
        if (patternHeaderSize < fixedPart || rows > MaxRows) return XmReadResult::Corrupt;
        const size_t dataOffset = offset + patternHeaderSize;
        if (!in.has(dataOffset, packedSize)) return XmReadResult::Corrupt;

        pattern.rows = rows;
        // The extra entry closes the last row, so a row's length is the next start minus its own.
        pattern.rowStart.assign(rows + 1, static_cast<uint32_t>(commands_.size()));
        const Reader data(in.slice(dataOffset, packedSize));
        size_t at = 0;
        for (unsigned row = 0; row < rows; ++row) {
            pattern.rowStart[row] = static_cast<uint32_t>(commands_.size());
            // An empty pattern (no packed data) has its rows but no events.
            for (unsigned channel = 0; channel < channels && at < packedSize; ++channel) {
                // A first byte with its top bit set is a mask of the fields that follow; otherwise
                // it is already the note, and all five fields are present. The hex bytes 98 20 05
                // give mask 18, effect 32 and parameter 5, which stores one command of value 5.
                uint8_t fields = 0x1F;
                if (data.u8(at) & 0x80) {
                    fields = data.u8(at) & 0x1F;
                    ++at;
                }
                // Note, instrument, volume, effect type, effect parameter.
                uint8_t values[5] = {0, 0, 0, 0, 0};
                for (int field = 0; field < 5; ++field) {
                    if (!(fields & (1 << field))) continue;
                    // Data may run out between cells, leaving the remaining rows without commands,
                    // but not inside a cell.
                    if (!data.has(at, 1)) return XmReadResult::Corrupt;
                    values[field] = data.u8(at++);
                }
                if ((fields & 0x08) && values[3] == XmSyncEffect)
                    commands_.push_back({static_cast<uint8_t>(channel), values[4]});
            }
        }
        pattern.rowStart[rows] = static_cast<uint32_t>(commands_.size());
        offset = dataOffset + packedSize;
    }
    return XmReadResult::Ok;
}

std::span<const XmSyncCommand> XmSyncTable::commandsAt(unsigned position, unsigned row) const
{
    if (position >= orders_.size()) return {};
    const unsigned patternIndex = orders_[position];
    if (patternIndex >= patterns_.size()) return {};
    const Pattern& pattern = patterns_[patternIndex];
    if (row >= pattern.rows) return {};
    // The span points into commands_, so another read() invalidates it. Starts of 4 and 6 yield
    // commands 4 and 5.
    return std::span<const XmSyncCommand>(commands_).subspan(
        pattern.rowStart[row], pattern.rowStart[row + 1] - pattern.rowStart[row]);
}

}  // namespace platform
