// The one byte reader and the one hash every format and the frame log use.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "data/bytes.h"
#include "data/hash.h"

TEST(Bytes, FieldsAreLittleEndianAndNeverReadPastTheEnd)
{
    const uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56, 0xFF};
    EXPECT_EQ(data::le16(bytes), 0x1234);
    EXPECT_EQ(data::le32(bytes), 0x56781234u);

    const data::ByteReader in(bytes);
    struct Case {
        size_t offset;
        uint32_t u8, u16, u32;
    };
    // A field that would run past the fifth byte reads as zero, whole.
    for (const Case c :
         {Case{0, 0x34, 0x1234, 0x56781234u}, Case{1, 0x12, 0x7812, 0xFF567812u}, Case{3, 0x56, 0xFF56, 0},
          Case{4, 0xFF, 0, 0}, Case{5, 0, 0, 0}, Case{std::numeric_limits<size_t>::max(), 0, 0, 0}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(in.u8(c.offset), c.u8);
        EXPECT_EQ(in.u16(c.offset), c.u16);
        EXPECT_EQ(in.u32(c.offset), c.u32);
    }
    EXPECT_TRUE(in.has(5, 0));
    EXPECT_FALSE(in.has(6, 0));
    EXPECT_FALSE(in.has(1, std::numeric_limits<size_t>::max()));
    EXPECT_EQ(in.slice(3, 10).size(), 2u);
    EXPECT_TRUE(in.slice(9, 1).empty());

    std::vector<uint8_t> out;
    data::putLe16(out, 0x1234);
    data::putLe32(out, 0xFF567812u);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x34, 0x12, 0x12, 0x78, 0x56, 0xFF}));
}

// The published FNV-1a 64 test values, and a hash continued in two parts
// equal to one over the whole.
TEST(Bytes, HashIsFnv1a64)
{
    auto hash = [](const char* text) {
        return data::fnv1a64(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
    };
    EXPECT_EQ(hash(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(hash("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(hash("foobar"), 0x85944171f73967e8ull);
    const auto* foobar = reinterpret_cast<const uint8_t*>("foobar");
    EXPECT_EQ(data::fnv1a64(foobar + 3, 3, data::fnv1a64(foobar, 3)), hash("foobar"));
}
