// The XM model: what the player library plays, it reads; what it reads, it
// writes back byte for byte; what is changed, it packs anew.
#include "platform/soundkit/xm_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/soundkit/xm_player.h"
#include "platform/soundkit/xm_sync.h"
#include "platform/xm_fixture.h"
#include "support/ci.h"

namespace {

using platform::XmCell;
using platform::XmModule;
using platform::XmReadResult;

void put16(std::vector<uint8_t>& b, unsigned v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A module laid out by hand, as trackers of every age have saved them.
struct Layout {
    uint16_t version = 0x0104;
    unsigned channels = 4;
    unsigned tableLength = 256;  // the order table the header-size field allows for
    std::vector<uint8_t> orders = {0, 1, 0};
    unsigned patternHeader = 9;                     // 8 in version 1.02, more where a tracker padded it
    std::vector<std::vector<uint8_t>> patternData;  // packed, as the tracker packed it
    std::vector<unsigned> rows;                     // per pattern
};

// One instrument with one 8-bit sample of 16 bytes.
std::vector<uint8_t> instrumentHeaders()
{
    std::vector<uint8_t> b;
    put32(b, 263);
    b.resize(b.size() + 22, 'i');
    b.push_back(0);
    put16(b, 1);
    put32(b, 40);
    b.resize(263, 0);  // keymap, envelopes and the rest, all zero
    put32(b, 16);      // sample length
    put32(b, 0);
    put32(b, 0);
    b.push_back(64);   // volume
    b.push_back(0);    // finetune
    b.push_back(0);    // 8-bit, no loop
    b.push_back(128);  // panning
    b.push_back(0);
    b.push_back(0);
    b.resize(b.size() + 22, 's');
    return b;
}

std::vector<uint8_t> build(const Layout& l)
{
    std::vector<uint8_t> b;
    const std::string id = "Extended Module: ";
    b.insert(b.end(), id.begin(), id.end());
    b.resize(37, 'n');
    b.push_back(0x1A);
    b.resize(58, 't');
    put16(b, l.version);
    put32(b, 20 + l.tableLength);
    put16(b, static_cast<unsigned>(l.orders.size()));
    put16(b, 0);
    put16(b, l.channels);
    put16(b, static_cast<unsigned>(l.patternData.size()));
    put16(b, 1);  // one instrument
    put16(b, 1);
    put16(b, 6);
    put16(b, 125);
    for (unsigned i = 0; i < l.tableLength; ++i) b.push_back(i < l.orders.size() ? l.orders[i] : 0);
    const std::vector<uint8_t> instrument = instrumentHeaders();
    const std::vector<uint8_t> sample(16, 0x10);
    if (l.version < 0x0104) b.insert(b.end(), instrument.begin(), instrument.end());
    for (size_t p = 0; p < l.patternData.size(); ++p) {
        put32(b, l.patternHeader);
        b.push_back(0);
        if (l.version <= 0x0102) {
            b.push_back(static_cast<uint8_t>(l.rows[p] - 1));
        } else {
            put16(b, l.rows[p]);
        }
        put16(b, static_cast<unsigned>(l.patternData[p].size()));
        b.resize(b.size() + (l.patternHeader - (l.version <= 0x0102 ? 8 : 9)), 0xEE);
        b.insert(b.end(), l.patternData[p].begin(), l.patternData[p].end());
    }
    if (l.version >= 0x0104) b.insert(b.end(), instrument.begin(), instrument.end());
    b.insert(b.end(), sample.begin(), sample.end());
    return b;
}

// A row of `channels` cells: a note with effect W 05 on channel 0, the rest
// in the tracker's own packing: a cell written whole, a flag byte naming no
// field, and plain empty cells.
std::vector<uint8_t> packedRows(unsigned rows, unsigned channels)
{
    std::vector<uint8_t> data;
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < channels; ++c) {
            if (r == 2 && c == 0) data.insert(data.end(), {0x80 | 0x1B, 49, 1, platform::XmSyncEffect, 5});
            else if (r == 3 && c == 1) data.insert(data.end(), {49, 1, 0x40, 0, 0});  // whole, zeros included
            else data.push_back(0x80);
        }
    return data;
}

std::vector<uint8_t> bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(XmModule, ReadsWhatThePlayerPlaysAndWritesItBackByteForByte)
{
    struct Case {
        const char* what;
        Layout layout;
    };
    Layout plain;
    plain.patternData = {packedRows(16, 4), packedRows(32, 4)};
    plain.rows = {16, 32};
    Layout old102 = plain;  // one-byte row counts, instruments ahead
    old102.version = 0x0102;
    old102.patternHeader = 8;
    Layout old103 = plain;  // instruments ahead of the patterns
    old103.version = 0x0103;
    Layout wide = plain;  // the player library's 64 channels
    wide.channels = 64;
    wide.patternData = {packedRows(16, 64), packedRows(32, 64)};
    Layout padded = plain;  // a pattern header longer than its fields, a short order table
    padded.patternHeader = 13;
    padded.tableLength = 16;
    Layout empty = plain;  // a pattern stored with no data
    empty.patternData[1].clear();
    const Case cases[] = {{"1.04", plain},       {"1.02", old102},   {"1.03", old103},
                          {"64 channels", wide}, {"padded", padded}, {"no data", empty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> file = build(c.layout);
        platform::XmPlayer player;
        ASSERT_EQ(player.load(file), platform::XmLoadResult::Ok) << "the player library takes it";
        XmModule xm;
        std::string problem;
        ASSERT_EQ(platform::readXmModule(file, xm, &problem), XmReadResult::Ok) << problem;
        EXPECT_EQ(xm.channels, c.layout.channels);
        EXPECT_EQ(xm.orders, c.layout.orders);
        ASSERT_EQ(xm.patterns.size(), 2u);
        EXPECT_EQ(xm.patterns[1].rows, 32u);
        EXPECT_TRUE(platform::writeXmModule(xm) == file) << "read and written back unchanged";
        // The sync command sits at row 2 of pattern 0, which position 0 plays.
        platform::XmSyncTable sync;
        sync.take(xm);
        {
            ASSERT_EQ(sync.commandsAt(0, 2).size(), 1u);
            EXPECT_EQ(sync.commandsAt(0, 2)[0].value, 5);
            EXPECT_EQ(xm.cell(0, 3, 1), (XmCell{49, 1, 0x40, 0, 0}));
        }
    }

    // A row count of 0: as many rows as the player library plays there.
    Layout zero = plain;
    zero.rows[1] = 0;
    zero.patternData[1].clear();
    {
        const std::vector<uint8_t> file = build(zero);
        XmModule xm;
        ASSERT_EQ(platform::readXmModule(file, xm), XmReadResult::Ok);
        platform::XmPlayer player;
        ASSERT_EQ(player.load(file), platform::XmLoadResult::Ok);
        unsigned played = 0;
        for (const platform::XmRow& r : player.playedRows()) played += r.position == 1;
        EXPECT_EQ(xm.patterns[1].rows, played);
        EXPECT_TRUE(platform::writeXmModule(xm) == file);
    }

    // The forge's default module, as it was built.
    const std::filesystem::path shipped = std::filesystem::path(DADADO_DATA_DIR) / "module.xm";
    if (!std::filesystem::exists(shipped)) SKIP_OUTSIDE_CI("default data not built");
    const std::vector<uint8_t> file = bytesOf(shipped);
    XmModule xm;
    ASSERT_EQ(platform::readXmModule(file, xm), XmReadResult::Ok);
    EXPECT_TRUE(platform::writeXmModule(xm) == file);
}

TEST(XmModule, ChangedCellsArePackedAnewAndTheRestStaysAsItWas)
{
    Layout l;
    l.version = 0x0102;
    l.patternHeader = 8;
    l.patternData = {packedRows(16, 4), packedRows(32, 4)};
    l.rows = {16, 32};
    const std::vector<uint8_t> file = build(l);
    XmModule xm;
    ASSERT_EQ(platform::readXmModule(file, xm), XmReadResult::Ok);
    xm.cell(1, 31, 3) = XmCell{0, 0, 0, platform::XmSyncEffect, 0};
    const std::vector<uint8_t> written = platform::writeXmModule(xm);
    XmModule back;
    ASSERT_EQ(platform::readXmModule(written, back), XmReadResult::Ok);
    EXPECT_EQ(back.cell(1, 31, 3), (XmCell{0, 0, 0, platform::XmSyncEffect, 0}));
    EXPECT_EQ(back.patterns[0].stored, xm.patterns[0].stored) << "the pattern not touched keeps its bytes";
    EXPECT_EQ(back.patterns[0].cells, xm.patterns[0].cells);
    EXPECT_EQ(back.patterns[1].cells, xm.patterns[1].cells);
    EXPECT_EQ(back.ahead, xm.ahead);
    EXPECT_EQ(back.rest, xm.rest);
    platform::XmPlayer player;
    EXPECT_EQ(player.load(written), platform::XmLoadResult::Ok);
    // The sounding channels: the added W alone makes no channel sound.
    EXPECT_EQ(platform::xmSoundingChannels(back), 2u);
}

TEST(XmModule, EveryByteACellCanHoldReadsBackAsItWasWritten)
{
    Layout l;
    l.patternData = {packedRows(4, 4)};
    l.rows = {4};
    const std::vector<uint8_t> file = build(l);
    XmModule xm;
    ASSERT_EQ(platform::readXmModule(file, xm), XmReadResult::Ok);
    // A packed file can hold a note of 0x80 or more; written unflagged, a full
    // cell's first byte would read back as a flag byte.
    const XmCell cells[] = {{0x80, 1, 2, 3, 4}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x7F, 1, 1, 1, 1}, {0x81, 0, 0, 0, 0}};
    for (unsigned channel = 0; channel < 4; ++channel) xm.cell(0, 2, channel) = cells[channel];
    const std::vector<uint8_t> written = platform::writeXmModule(xm);
    XmModule back;
    ASSERT_EQ(platform::readXmModule(written, back), XmReadResult::Ok);
    EXPECT_EQ(back.patterns[0].cells, xm.patterns[0].cells);
}

TEST(XmModule, DamageIsNamedAndNothingIsReadPastTheFile)
{
    Layout l;
    l.patternData = {packedRows(16, 4), packedRows(32, 4)};
    l.rows = {16, 32};
    const std::vector<uint8_t> good = build(l);
    struct Patch {
        const char* problem;
        size_t offset;
        uint8_t value;
    };
    const size_t pattern0 = 60 + 276;
    const Patch patches[] = {
        {"its header size is damaged", 61, 0x02},
        {"its channel count is not 1 to 64", 68, 65},
        {"its order list is longer than 256 positions", 65, 0x02},
        {"pattern 0 is damaged", pattern0 + 6, 0x02},                     // 513 rows
        {"pattern 0 lies past the end of the file", pattern0 + 8, 0xFF},  // data past the end
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> bad = good;
        bad[p.offset] = p.value;
        XmModule xm;
        std::string problem;
        EXPECT_EQ(platform::readXmModule(bad, xm, &problem), XmReadResult::Corrupt) << p.problem;
        EXPECT_EQ(problem, p.problem);
    }
    // Data that stops before the pattern's last cell: damage to the player
    // library too.
    Layout shortData = l;
    shortData.patternData[0].resize(20);
    XmModule xm;
    std::string problem;
    EXPECT_EQ(platform::readXmModule(build(shortData), xm, &problem), XmReadResult::Corrupt);
    EXPECT_EQ(problem, "pattern 0 is damaged");
    platform::XmPlayer player;
    EXPECT_NE(player.load(build(shortData)), platform::XmLoadResult::Ok);

    for (size_t size = 0; size < good.size(); ++size) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        XmModule xm;
        const XmReadResult result = platform::readXmModule(cut, xm);
        if (size < 17) {
            EXPECT_EQ(result, XmReadResult::NotXm);
        }
        if (result == XmReadResult::Ok) {
            EXPECT_TRUE(platform::writeXmModule(xm) == cut) << size;
        }
    }
}

}  // namespace
