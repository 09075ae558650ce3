// Little-endian fields out of bytes already in memory. Every reader of the
// program's formats takes its fields through these, so that no offset from a
// file ever reads outside what was really read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace data {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

inline void putLe16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void putLe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A view of a file's bytes read by offset: a field that runs past the end
// reads as zero, and has() says beforehand whether it would.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t size() const { return bytes_.size(); }
    bool has(size_t offset, size_t count) const { return offset <= bytes_.size() && count <= bytes_.size() - offset; }

    uint8_t u8(size_t offset) const { return has(offset, 1) ? bytes_[offset] : 0; }
    uint16_t u16(size_t offset) const { return has(offset, 2) ? le16(bytes_.data() + offset) : 0; }
    uint32_t u32(size_t offset) const { return has(offset, 4) ? le32(bytes_.data() + offset) : 0; }

    // Up to `count` bytes from `offset`, cut at the end.
    std::span<const uint8_t> slice(size_t offset, size_t count) const
    {
        if (offset >= bytes_.size()) return {};
        return bytes_.subspan(offset, std::min(count, bytes_.size() - offset));
    }

private:
    std::span<const uint8_t> bytes_;
};

}  // namespace data
