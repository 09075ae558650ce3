/*
 * Writes small archives to disk, opens members by name and checks what reading, seeking and
 * closing give. The member calls name no archive: they work on the one that is open, and its
 * members share a table of twenty handles, so a handle left open takes room from later opens until
 * it or the archive is closed. In the file the members lie one after another, followed by a
 * directory of forty 28-byte records and a four-byte trailer that says how far back from the end
 * the directory starts.
 */
#include "data/archive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/temp_archive.h"

using namespace data;
using testing_support::TempArchive;

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// The tests rely on this order and these sizes, 10, 4 and 1 bytes: the single 42 has to follow
// kivo.pal directly.
std::vector<ArchiveMember> sample()
{
    return {{"graffa\\river.scx", bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
            {"kivo.pal", bytes({20, 21, 22, 23})},
            {"abcdefghijklmnopqrs", bytes({42})}};
}

}  // namespace

TEST(Archive, NamesMatchExactlyOrNotAtAll)
{
    TempArchive archive(sample());
    ASSERT_TRUE(archive.opened());
    struct Case {
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"graffa\\river.scx", true},     {"GRAFFA\\RIVER.SCX", false},  {"graffa/river.scx", false},
        {"graffa\\river", false},        {"abcdefghijklmnopqrs", true},  // 19 characters: the longest a field holds
        {"abcdefghijklmnopqrst", false},                                 // 20: can never be found
    };
    for (const Case& c : cases) {
        MemberHandle* h = openMember(c.name);
        EXPECT_EQ(h != nullptr, c.found) << c.name;
        closeMember(h);
    }
}

TEST(Archive, TwoHandlesReadIndependently)
{
    TempArchive archive(sample());
    MemberHandle* a = openMember("graffa\\river.scx");
    MemberHandle* b = openMember("graffa\\river.scx");
    ASSERT_TRUE(a && b && a != b);
    uint8_t x[3] = {}, y[2] = {};
    EXPECT_EQ(readMember(x, 3, 1, a), 1u);
    EXPECT_EQ(readMember(y, 2, 1, b), 1u);
    EXPECT_EQ(x[0], 1);
    EXPECT_EQ(x[2], 3);
    EXPECT_EQ(y[0], 1);
    // b has read two bytes in between, yet a goes on at its own fourth byte.
    EXPECT_EQ(readMember(x, 1, 1, a), 1u);
    EXPECT_EQ(x[0], 4);
    closeMember(a);
    closeMember(b);
}

TEST(Archive, SeekAndTell)
{
    TempArchive archive(sample());
    MemberHandle* h = openMember("graffa\\river.scx");
    ASSERT_NE(h, nullptr);
    uint8_t buf[6] = {};
    // Size comes before count and the result counts whole items, as with fread: two items of three
    // bytes move the position to 6.
    EXPECT_EQ(readMember(buf, 3, 2, h), 2u);
    EXPECT_EQ(tellMember(h), 6);
    // Origin 2 is the end, so the position becomes 10 - 4 = 6. The result is 1, not the new
    // position.
    EXPECT_EQ(seekMember(h, -4, 2), 1);
    EXPECT_EQ(tellMember(h), 6);
    EXPECT_EQ(readMember(buf, 4, 1, h), 1u);
    EXPECT_EQ(0, std::memcmp(buf, bytes({7, 8, 9, 10}).data(), 4));
    // To 2 from the start, then 3 on from there: position 5, where the byte is 6.
    seekMember(h, 2, 0);
    seekMember(h, 3, 1);
    EXPECT_EQ(tellMember(h), 5);
    readMember(buf, 1, 1, h);
    EXPECT_EQ(buf[0], 6);
    seekMember(h, 1, 7);  // unknown origin: nothing changes
    EXPECT_EQ(tellMember(h), 6);
    closeMember(h);
}

TEST(Archive, ReadsRunOnPastTheMemberButStopAtTheFileEnd)
{
    TempArchive archive(sample());
    MemberHandle* h = openMember("kivo.pal");
    ASSERT_NE(h, nullptr);
    uint8_t buf[8] = {};
    // The next member's byte follows.
    EXPECT_EQ(readMember(buf, 1, 5, h), 5u);
    EXPECT_EQ(buf[4], 42);
    // Far past the end of the file: a short count, the position advanced in full.
    std::vector<uint8_t> big(5000);
    // The image made from sample() is 1139 bytes and this read starts at byte 15 of it, so just
    // 1124 of the 5000 bytes are there.
    EXPECT_LT(readMember(big.data(), 1, big.size(), h), big.size());
    EXPECT_EQ(tellMember(h), 5 + 5000);
    closeMember(h);
}

TEST(Archive, HandleTableRunsOutAtTwenty)
{
    TempArchive archive(sample());
    std::vector<MemberHandle*> open;
    for (int i = 0; i < ArchiveHandleCount; ++i) {
        open.push_back(openMember("kivo.pal"));
        ASSERT_NE(open.back(), nullptr) << i;
    }
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(openMember("kivo.pal"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\ndFILE: Too many openfiles!");
    closeMember(open[3]);
    closeMember(open[3]);  // closing a free handle does nothing
    // Slot 3 is the one free handle, so the same pointer comes back for a new open. A pointer kept
    // after closing would then act on another open's member.
    EXPECT_EQ(openMember("kivo.pal"), open[3]);
    for (MemberHandle* h : open) closeMember(h);
}

TEST(Archive, NameTwiceGivesTheLastRecordThatCouldBeOpened)
{
    TempArchive archive({{"twice", bytes({1, 2})}, {"other", bytes({3})}, {"twice", bytes({4, 5})}});
    ASSERT_TRUE(archive.opened());
    std::vector<MemberHandle*> open;
    {
        // Both records open: the answer reads the second.
        MemberHandle* h = openMember("twice");
        ASSERT_NE(h, nullptr);
        uint8_t b = 0;
        readMember(&b, 1, 1, h);
        EXPECT_EQ(b, 4);
        open.push_back(h);
        // The first record's handle stays open too.
        int inUse = 0;
        for (int i = 0; i < ArchiveHandleCount; ++i) {
            MemberHandle* other = openMember("other");
            if (!other) break;
            open.push_back(other);
            ++inUse;
        }
        // 18 opens succeed, so the single openMember("twice") took two of the twenty handles and
        // returned one of them.
        EXPECT_EQ(inUse, ArchiveHandleCount - 2);
    }
    // Closing the archive frees every handle, the first record's too.
    closeArchive();
    ASSERT_TRUE(openArchive(archive.path().c_str()));
    // The old pointers ended with the archive. Closing them later could free handles that the
    // opens below have taken again.
    open.clear();
    for (int i = 0; i < ArchiveHandleCount - 1; ++i) open.push_back(openMember("other"));
    // One handle left: the first record gets it, the second finds none.
    ::testing::internal::CaptureStdout();
    MemberHandle* h = openMember("twice");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\ndFILE: Too many openfiles!");
    ASSERT_NE(h, nullptr);
    uint8_t b = 0;
    EXPECT_EQ(readMember(&b, 1, 1, h), 1u);
    // 1 is the first record's byte: running out of handles on the second record does not undo the
    // first open.
    EXPECT_EQ(b, 1);
    closeMember(h);
    for (MemberHandle* o : open) closeMember(o);
}

TEST(Archive, RefusesMissingFilesAndOverlongNames)
{
    EXPECT_FALSE(openArchive("/nonexistent/dadado"));
    EXPECT_FALSE(openArchive(std::string(128, 'x').c_str()));
    // Damaged trailers and directories: tests/robustness/malformed_test.cpp.
}

TEST(Archive, DirectoryRunningPastTheEndIsReadAsFarAsTheFileGoes)
{
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(buildArchive(sample(), image, error));
    // Keep only the three records in use: D = -(3 * 28 + 4), and the last
    // 1120 - 88 bytes of the directory would lie past the end.
    ASSERT_GT(image.size(), 1124u);
    const size_t dir = image.size() - 1124;
    // Leaves 15 bytes of member data and 84 bytes of directory.
    image.erase(image.begin() + static_cast<std::ptrdiff_t>(dir + 3 * ArchiveEntrySize), image.end());
    // This is -88 as a little-endian 32-bit number. The file is now 15 + 84 + 4 = 103 bytes, and
    // 103 - 88 = 15 is where the directory starts.
    for (uint8_t b : {0xA8, 0xFF, 0xFF, 0xFF}) image.push_back(b);
    const auto path = testing_support::tempPath("straddle");
    testing_support::writeBytes(path, image);
    ASSERT_TRUE(openArchive(path.c_str()));
    for (const ArchiveMember& m : sample()) {
        MemberHandle* h = openMember(m.name.c_str());
        ASSERT_NE(h, nullptr) << m.name;
        std::vector<uint8_t> got(m.bytes.size());
        EXPECT_EQ(readMember(got.data(), got.size(), 1, h), 1u);
        EXPECT_EQ(got, m.bytes);
        closeMember(h);
    }
    // The trailer is read as the fourth record's first bytes, the rest is zero.
    const ArchiveEntry* entries = archiveDirectory();
    EXPECT_EQ(static_cast<uint8_t>(entries[3].name[0]), 0xA8);
    EXPECT_EQ(entries[3].name[4], 0);
    // Record 39 is the last of the forty and lies wholly past the end of the 103-byte file.
    EXPECT_EQ(entries[39].size, 0u);
    EXPECT_EQ(entries[39].offset, 0u);
    closeArchive();
    std::filesystem::remove(path);
}

TEST(Archive, BuildAndParseRoundTrip)
{
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(buildArchive(sample(), image, error));
    // Three members' data, then the directory, which takes its full 40 * 28 = 1120 bytes however
    // few records are in use, then the trailer.
    EXPECT_EQ(image.size(), 10u + 4u + 1u + 1120u + 4u);
    std::vector<ArchiveMember> parsed;
    ASSERT_TRUE(parseArchive(image, parsed, error)) << error;
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed[1].name, "kivo.pal");
    EXPECT_EQ(parsed[1].bytes, bytes({20, 21, 22, 23}));
    // One character more than a name field holds, then one member more than the forty records:
    // both have to be refused.
    EXPECT_FALSE(buildArchive({{std::string(20, 'a'), {}}}, image, error));
    EXPECT_FALSE(buildArchive(std::vector<ArchiveMember>(41, {"a", {}}), image, error));
}
