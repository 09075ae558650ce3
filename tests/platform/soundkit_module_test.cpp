// Loading the module: the sync table read from the file, and the errors.
#include <gtest/gtest.h>

#include <set>

#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"
#include "platform/soundkit/xm_player.h"
#include "platform/soundkit/xm_sync.h"
#include "soundkit_support.h"
#include "system/input_file.h"
#ifdef DADADO_DEFAULT_MUSIC_LEVEL
#include "default_music_level.h"
#endif

namespace {

using namespace kit_test;
using platform::XmReadResult;
using platform::XmSyncTable;

// Reduces the commands at one position and row to their values, in the order the table returns
// them, so that a test can compare a whole row with one list. The channel is dropped here and has
// to be checked on the commands themselves.
std::vector<unsigned> valuesAt(const XmSyncTable& table, unsigned position, unsigned row)
{
    std::vector<unsigned> values;
    for (const auto& command : table.commandsAt(position, row)) values.push_back(command.value);
    return values;
}

TEST(XmSync, HoldsEachRowsCommandsInChannelOrder)
{
    const std::vector<uint8_t> bytes = xm_fixture::write(syncModule());
    XmSyncTable table;
    ASSERT_EQ(table.read(bytes), XmReadResult::Ok);
    EXPECT_EQ(table.songLength(), 4u);
    EXPECT_EQ(table.channels(), 2u);
    EXPECT_EQ(valuesAt(table, 0, 0), (std::vector<unsigned>{1}));
    // Channel 0 holds 3 and channel 1 holds 2, so the expected list is not ascending: a table
    // sorted by value would fail here. The two channel checks below tie each value to its column.
    EXPECT_EQ(valuesAt(table, 0, 4), (std::vector<unsigned>{3, 2}));
    EXPECT_EQ(table.commandsAt(0, 4)[0].channel, 0);
    EXPECT_EQ(table.commandsAt(0, 4)[1].channel, 1);
    EXPECT_EQ(valuesAt(table, 1, 0), (std::vector<unsigned>{9}));
    EXPECT_EQ(valuesAt(table, 3, 2), (std::vector<unsigned>{5}));
    // Rows without a W, rows past the pattern's end, positions past the song.
    EXPECT_TRUE(table.commandsAt(0, 5).empty());
    EXPECT_TRUE(table.commandsAt(0, 16).empty());
    EXPECT_TRUE(table.commandsAt(4, 0).empty());
}

TEST(XmSync, OrderEntriesPointAtTheirPattern)
{
    xm_fixture::Module m = syncModule();
    // Position 0 now leads to pattern 3, so the value 5 of its row 2 is expected there, and
    // positions 1 and 2 share pattern 0. The entry 7 must not fail the whole read: the result
    // stays Ok and the position has no commands.
    m.orders = {3, 0, 0, 7};  // 7: no such pattern
    XmSyncTable table;
    ASSERT_EQ(table.read(xm_fixture::write(m)), XmReadResult::Ok);
    EXPECT_EQ(valuesAt(table, 0, 2), (std::vector<unsigned>{5}));
    EXPECT_EQ(valuesAt(table, 2, 4), (std::vector<unsigned>{3, 2}));
    EXPECT_TRUE(table.commandsAt(3, 0).empty());
}

TEST(XmSync, EveryTruncationIsCorruptOrReadSafely)
{
    const std::vector<uint8_t> bytes = xm_fixture::write(syncModule());
    XmSyncTable table;
    // Lowered at most once, to the shortest prefix that reads as Ok. Sizes only grow in the loop,
    // so later successes no longer pass the comparison.
    size_t firstWhole = bytes.size();
    for (size_t size = 0; size <= bytes.size(); ++size) {
        // Each prefix gets a vector of its own, so the data handed to the reader ends exactly at
        // the cut, down to an empty vector at size 0.
        const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        const XmReadResult result = table.read(part);
        // An XM file begins with a 17-byte identification text. Anything shorter cannot be
        // recognised, so the answer is NotXm and not Corrupt.
        if (size < 17) {
            EXPECT_EQ(result, XmReadResult::NotXm) << size;
        }
        if (result == XmReadResult::Ok && size < firstWhole) firstWhole = size;
    }
    // The patterns are all there once the instrument begins.
    EXPECT_LT(firstWhole, bytes.size());
    // The XM header with its order table ends at byte 336, so a successful read must have needed
    // pattern data as well.
    EXPECT_GT(firstWhole, 336u);
}

TEST(XmSync, SizesInTheHeaderAreChecked)
{
    const std::vector<uint8_t> good = xm_fixture::write(syncModule());
    struct Patch {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    // Each patch changes one byte of a good file. The fields are little-endian, so a patched upper
    // byte makes a size large: 0x02 at offset 65, the upper byte of the song length, means at
    // least 512 positions where the format has room for 256. Offset 336 is the first pattern
    // header, and its byte 8 is the upper half of the packed data size.
    const Patch patches[] = {
        {"header size past the end", 62, 0x7F},
        {"no channels", 68, 0},
        {"65 channels", 68, 65},
        {"song longer than 256", 65, 0x02},
        {"pattern data longer than the file", 336 + 8, 0xFF},
        {"pattern header size past the end", 336 + 2, 0x7F},
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> bad = good;
        bad[p.offset] = p.value;
        XmSyncTable table;
        EXPECT_EQ(table.read(bad), XmReadResult::Corrupt) << p.what;
    }
    std::vector<uint8_t> notXm = good;
    // Only the case of the first letter changes, and that alone must turn an otherwise good file
    // into NotXm.
    notXm[0] = 'e';
    XmSyncTable table;
    EXPECT_EQ(table.read(notXm), XmReadResult::NotXm);
}

// Gives each test a reset machine and kit with an audio host of its own. The host is handed over
// by address; TearDown runs before the members are destroyed, so the kit is reset while the host
// still exists.
class KitModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::pcReset();
        platform::soundkitReset();
        platform::pcSetHost(&host);
    }
    void TearDown() override { platform::soundkitReset(); }
    // Brings the kit up in order, with defaults, detection and initialisation, and then loads.
    // Only the load's code comes back; the results of the earlier steps are not looked at.
    int load(const std::string& path)
    {
        platform::soundSetDefaults();
        platform::soundDetect();
        platform::soundInit();
        platform::SoundModule* module = nullptr;
        return platform::soundLoadModule(path.c_str(), 1, nullptr, &module);
    }
    AudioHost host;
    ScratchDir dir;
};

TEST_F(KitModule, EachLoadFailureHasItsOwnCode)
{
    const std::vector<uint8_t> good = xm_fixture::write(syncModule());
    EXPECT_EQ(load(dir.write("good.xm", good)), platform::SoundOk);
    EXPECT_EQ(load(dir.file("missing.xm")), platform::SoundErrorFileNotFound);
    EXPECT_EQ(load(dir.write("text.xm", {'h', 'e', 'l', 'l', 'o'})), platform::SoundErrorNotXm);
    // 200 bytes keep the identification text but end inside the 336-byte header, so the file is
    // known as an XM and still fails.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 200);
    EXPECT_EQ(load(dir.write("cut.xm", cut)), platform::SoundErrorCorruptModule);
    // A directory exists but cannot be read as a file, which separates the read error from the
    // missing file above.
    EXPECT_EQ(load(dir.path().string()), platform::SoundErrorFileRead);
}

TEST_F(KitModule, MessagesAreDistinct)
{
    std::set<std::string> seen;
    // Equal messages collapse in the set, so the size matches only if each code from 1 up has its
    // own text.
    for (int code = 1; code < platform::SoundErrorCount; ++code) seen.insert(platform::soundErrorMessage(code));
    EXPECT_EQ(seen.size(), static_cast<size_t>(platform::SoundErrorCount - 1));
}

TEST_F(KitModule, ErrorRoutinePrintsAndEndsWithStatus255)
{
    // The routine ends the process, so it runs in a child; here it would take the whole test
    // program with it.
    const ChildResult child = runInChild([] { platform::soundError(platform::SoundErrorCorruptModule); });
    EXPECT_EQ(child.status, 255);
    EXPECT_EQ(child.out, "MIDAS Error: Corrupt module file\n");
}

}  // namespace

namespace {

// The level measured aside (on its own thread, on a second copy of the module)
// is the very level measured in place, for quiet and loud songs alike.
TEST(XmPlayerLevel, MeasuredAsideEqualsMeasuredInPlace)
{
    std::set<int> gains;
    for (const int level : {50, 90, 127}) {
        SCOPED_TRACE(level);
        xm_fixture::Module m;
        m.orders = {0, 0};
        m.squareLevel = static_cast<int8_t>(level);
        m.patterns = {{16, {{0, 0, 49, 1, 0x40, 0, 0}, {8, 1, 61, 1, 0x30, 0, 0}}}};
        const std::vector<uint8_t> bytes = xm_fixture::write(m);
        platform::XmPlayer here;
        platform::XmPlayer aside;
        ASSERT_EQ(here.load(bytes), platform::XmLoadResult::Ok);
        ASSERT_EQ(aside.load(bytes), platform::XmLoadResult::Ok);
        here.measureLevel();
        aside.measureLevelAside(bytes);
        // Starting takes the measured level, whether the scan is done or not.
        ASSERT_TRUE(aside.start(48000, false, false));
        // Without this, two players that both failed to measure and stayed at 0 would pass as
        // equal.
        EXPECT_GT(here.gain(), 0);
        EXPECT_EQ(aside.gain(), here.gain());
        gains.insert(here.gain());
    }
    EXPECT_EQ(gains.size(), 3u) << "each song's own level";
}

#ifdef DADADO_DEFAULT_MUSIC_LEVEL
// The level the program knows for the default music is what measuring the
// forged file gives, on the library the program runs on.
TEST(XmPlayerLevel, TheDefaultMusicsKnownLevelIsTheMeasuredOne)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // The limit passed is 64 << 20, which is 67108864 bytes.
    ASSERT_TRUE(sys::readWholeFile(DADADO_DATA_DIR "/module.xm", bytes, size_t{64} << 20, error)) << error;
    EXPECT_EQ(bytes.size(), default_music::Size);
    // The known level holds for one exact file and one library version. These checks do not stop
    // the test, so a changed file or library is reported beside the level it may have shifted.
    EXPECT_EQ(platform::xmFileHash(bytes), default_music::Hash);
    EXPECT_STREQ(default_music::Library, platform::xmLibraryVersion());
    platform::XmPlayer player;
    ASSERT_EQ(player.load(bytes), platform::XmLoadResult::Ok);
    player.measureLevel();
    EXPECT_EQ(player.gain(), default_music::Level);
}
#endif

}  // namespace

namespace {

// The rows a song plays, walked unheard, and the player heard again after it.
TEST(XmPlayerRows, WalkFollowsTheSongAndLeavesThePlayerAudible)
{
    xm_fixture::Module m;
    // Speed 1 makes a row last one tick, so the three ticks played at the end cover three rows.
    // The walk expects 4 + 3 + 4 = 11 rows.
    m.speed = 1;
    m.orders = {0, 1, 0};
    m.patterns = {{4, {{0, 0, 49, 1, 0x40, 0, 0}}}, {8, {{2, 1, 0, 0, 0, xm_fixture::fx('D'), 0}}}};
    platform::XmPlayer player;
    ASSERT_EQ(player.load(xm_fixture::write(m)), platform::XmLoadResult::Ok);
    std::vector<std::pair<int, int>> rows;
    for (const platform::XmRow& r : player.playedRows()) rows.emplace_back(r.position, r.row);
    // Position 1 breaks after its row 2 to the next position.
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{
                        {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}, {2, 3}}));
    ASSERT_TRUE(player.start(48000, false, false));
    platform::XmTick tick;
    int peak = 0;
    // The audio is 16-bit little-endian, so two bytes make a sample: 0x00, 0x80 gives -32768. It
    // is widened to int before abs, where 32768 still fits. Playing stops early if the player has
    // no further tick.
    for (int i = 0; i < 3 && player.playTick(tick); ++i)
        for (size_t b = 0; b + 1 < tick.audio.size(); b += 2)
            peak = std::max(peak, std::abs(int{static_cast<int16_t>(tick.audio[b] | (tick.audio[b + 1] << 8))}));
    EXPECT_GT(peak, 1000) << "the walk's muted channels are heard again";
}

}  // namespace
