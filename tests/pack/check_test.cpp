/*
 * Checks what the pack tool refuses, what it only notes, and how it names a file from its bytes.
 * Most tests start from the members of the built default archive, alter some of them through
 * helpers that decode, change and encode again, and look at the problems and notes that
 * checkMembers returns. They rest on the first test: the unaltered archive gives neither, so
 * whatever turns up later comes from the alteration.
 */
#include "pack/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "data/archive.h"
#include "data/picture.h"

namespace {

// Reads and parses the archive anew on each call, so a caller may alter its members freely. The
// parse is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that
// returns a value.
std::vector<data::ArchiveMember> defaultMembers()
{
    std::ifstream in(std::string(DADADO_DATA_DIR) + "/dadado", std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), {}};
    std::vector<data::ArchiveMember> members;
    std::string error;
    EXPECT_TRUE(data::parseArchive(image, members, error)) << error;
    return members;
}

// Gives a reference into the vector, valid until members are added or removed. The name must be
// one the vector holds, spelt exactly, with the archive's backslash.
data::ArchiveMember& member(std::vector<data::ArchiveMember>& members, const std::string& name)
{
    auto it = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.name == name; });
    EXPECT_NE(it, members.end()) << name;
    return *it;
}

data::Picture picture(const data::ArchiveMember& m)
{
    data::Picture p;
    std::string error;
    EXPECT_TRUE(data::decodeScx(m.bytes, p, error)) << m.name << ": " << error;
    return p;
}

std::vector<uint8_t> scx(const data::Picture& p)
{
    return data::encodeScx(p.width, p.height, p.palette.data(), p.pixels.data());
}

// A picture of the given size on the member's own palette, every pixel `value`.
std::vector<uint8_t> resized(const data::ArchiveMember& m, int w, int h, uint8_t value = 5)
{
    // Keeping the palette matters: a changed one would also break the shared sets and add a second
    // problem. For the same reason callers pass 0 as `value` for pictures that need index 0, so
    // that only the size is at fault.
    data::Picture p = picture(m);
    p.width = w;
    p.height = h;
    p.pixels.assign(static_cast<size_t>(w) * h, value);
    return scx(p);
}

// Flips the lowest bit in the red of colour 7, which is byte 21. The value moves by one and cannot
// leave 0 to 63, so the palette stays valid and merely differs from the others of its set.
std::vector<uint8_t> otherPalette(const data::ArchiveMember& m)
{
    data::Picture p = picture(m);
    p.palette[3 * 7] ^= 1;
    return scx(p);
}

// The PNG signature and the length of the first chunk: enough to be recognised, though no picture
// follows.
const std::vector<uint8_t> PngBytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};

}  // namespace

TEST(PackCheck, TheForgedArchivePassesWithoutANote)
{
    const pack::CheckResult r = pack::checkMembers(defaultMembers());
    // The message after << is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(r.problems.empty()) << r.problems.front();
    EXPECT_TRUE(r.notes.empty()) << r.notes.front();
}

TEST(PackCheck, WhatWouldShowAsGarbageIsRefusedByName)
{
    using Change = std::function<void(std::vector<data::ArchiveMember>&)>;
    struct Case {
        const char* blamed;  // the one member refused
        // A part of the message that must appear, be it the size expected, the other member of a
        // palette set or the command advised.
        const char* says;
        Change change;
    };
    // Makes a change that swaps one member's bytes for what `bytes` builds from the old member.
    // The name is kept as a bare pointer, which is fine for the string literals used here.
    auto replace = [](const char* name, std::function<std::vector<uint8_t>(const data::ArchiveMember&)> bytes) {
        return [name, bytes](std::vector<data::ArchiveMember>& ms) {
            data::ArchiveMember& m = member(ms, name);
            m.bytes = bytes(m);
        };
    };
    // Each case breaks one rule and keeps the others, often by the smallest step: 98 rows where 99
    // are needed, 767 palette bytes instead of 768, one byte cut off the end. The member changed
    // is normally the one blamed; the last case changes the palette file and has the texture
    // refused.
    const Case cases[] = {
        {"graffa\\river.scx", "640x400, but the show expects 320x200",
         replace("graffa\\river.scx", [](const auto& m) { return resized(m, 640, 400); })},
        {"anim\\ukko1.scx", "expects 320x200",
         replace("anim\\ukko1.scx", [](const auto& m) { return resized(m, 320, 199); })},
        {"textures\\cool.scx", "expects 256x256",
         replace("textures\\cool.scx", [](const auto& m) { return resized(m, 320, 200); })},
        {"graffa\\thmshrm.scx", "expects 320 wide and at least 99 high",
         replace("graffa\\thmshrm.scx", [](const auto& m) { return resized(m, 320, 98, 0); })},
        {"graffa\\font.scx", "expects 320 wide and at least 10 high",
         replace("graffa\\font.scx", [](const auto& m) { return resized(m, 160, 10, 0); })},
        {"graffa\\kivosp.scx", "no pixel has index 0",
         replace("graffa\\kivosp.scx", [](const auto& m) { return resized(m, 30, 20, 4); })},
        {"graffa\\font.scx", "pixel value 3",
         replace("graffa\\font.scx",
                 [](const auto& m) {
                     data::Picture p = picture(m);
                     // One stray pixel is enough for a refusal.
                     p.pixels[17] = 3;
                     return scx(p);
                 })},
        {"graffa\\kivo.scx", "empty", replace("graffa\\kivo.scx", [](const auto& m) { return resized(m, 0, 0); })},
        {"graffa\\raveon.scx", "a PNG picture, not an SCX picture",
         replace("graffa\\raveon.scx", [](const auto&) { return PngBytes; })},
        {"graffa\\advice.scx", "shorter",
         replace("graffa\\advice.scx",
                 [](const auto& m) { return std::vector<uint8_t>(m.bytes.begin(), m.bytes.end() - 1); })},
        {"dadado.3ds", "not a 3D Studio file",
         replace("dadado.3ds", [](const auto&) { return std::vector<uint8_t>(64, 1); })},
        {"kivo.pal", "768", replace("kivo.pal", [](const auto&) { return std::vector<uint8_t>(767, 1); })},
        {"ccbs\\analtext.pal", "above 63",
         replace("ccbs\\analtext.pal",
                 [](const auto& m) {
                     auto b = m.bytes;
                     // One more than the highest value allowed.
                     b[100] = 64;
                     return b;
                 })},
        {"kivo.ccb", "262144", replace("kivo.ccb", [](const auto&) { return std::vector<uint8_t>(4096, 1); })},
        // Shared palettes: the one that differs from the rest of its set is
        // refused, whether it is the picture whose palette is shown or not.
        {"anim\\ukko3.scx", "graffa\\pokk.scx", replace("anim\\ukko3.scx", otherPalette)},
        {"graffa\\pokk.scx", "anim\\ukko1.scx", replace("graffa\\pokk.scx", otherPalette)},
        {"graffa\\fight.scx", "graffa\\kelda.scx", replace("graffa\\fight.scx", otherPalette)},
        {"graffa\\solmu.scx", "graffa\\opas2.scx", replace("graffa\\solmu.scx", otherPalette)},
        {"kivot\\kivo2.scx", "--palette-from kivot/kivo1.scx PICTURE.png kivot/kivo2.scx",
         replace("kivot\\kivo2.scx", otherPalette)},
        // A tie of two: the palette file's wins, its cube made for it.
        {"textures\\tunnel.scx", "--palette-from ccbs/analtext.pal PICTURE.png textures/tunnel.scx",
         replace("ccbs\\analtext.pal",
                 [](const auto& m) {
                     auto b = m.bytes;
                     // Byte 30 is the red of colour 10. Size and range stay right, so the only
                     // thing wrong is that texture and palette file now differ.
                     b[30] ^= 1;
                     return b;
                 })},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that no earlier change is still in place.
        std::vector<data::ArchiveMember> members = defaultMembers();
        c.change(members);
        const pack::CheckResult r = pack::checkMembers(members);
        // Exactly one problem: a second would mean that the fault is blamed on an innocent member
        // too. ASSERT also guards the indexing below.
        ASSERT_EQ(r.problems.size(), 1u) << c.blamed << (r.problems.empty() ? "" : ": " + r.problems[0]);
        // rfind from position 0 can match only at the very start, so the message has to open with
        // the blamed name.
        EXPECT_EQ(r.problems[0].rfind(c.blamed, 0), 0u) << r.problems[0];
        EXPECT_NE(r.problems[0].find(c.says), std::string::npos) << r.problems[0];
    }
}

// Every picture the show reads, each without index 0 in turn: refused where
// the show draws index 0 as see-through, taken everywhere else.
TEST(PackCheck, OnlySeeThroughPicturesNeedIndexZero)
{
    // Written out by hand and not taken from the checker, so the two have to agree.
    const std::set<std::string> keyed = {"graffa\\thmshrm.scx", "graffa\\rumakesu.scx", "graffa\\kelda.scx",
                                         "graffa\\tomra.scx",   "graffa\\kivosp.scx",   "graffa\\font.scx"};
    const std::vector<data::ArchiveMember> original = defaultMembers();
    size_t pictures = 0, refused = 0;
    for (const data::ArchiveMember& m : original) {
        // Members are picked by their content, not by the ending of their name.
        if (pack::describeFile(m.bytes) != "an SCX picture") continue;
        SCOPED_TRACE(m.name);
        ++pictures;
        std::vector<data::ArchiveMember> members = original;
        data::ArchiveMember& changed = member(members, m.name);
        data::Picture p = picture(changed);
        // Index 0 becomes 1 and nothing else changes, so size and palette still pass. The font
        // takes the value 1 too, otherwise it would show a second problem.
        std::replace(p.pixels.begin(), p.pixels.end(), uint8_t{0}, uint8_t{1});
        changed.bytes = scx(p);
        const pack::CheckResult r = pack::checkMembers(members);
        if (keyed.count(m.name)) {
            ++refused;
            ASSERT_EQ(r.problems.size(), 1u);
            EXPECT_NE(r.problems[0].find("no pixel has index 0"), std::string::npos) << r.problems[0];
        } else {
            EXPECT_TRUE(r.problems.empty()) << r.problems.front();
        }
    }
    // The totals keep the loop from passing by skipping pictures. A name in `keyed` that matches
    // no member would leave `refused` short.
    EXPECT_EQ(pictures, 30u);
    EXPECT_EQ(refused, keyed.size());
}

TEST(PackCheck, SizesTheShowClipsOrScalesAreFree)
{
    // Sprites come in any size, and the mask and font may run taller.
    std::vector<data::ArchiveMember> members = defaultMembers();
    // These references stay good because nothing is added to or removed from the vector before the
    // check.
    data::ArchiveMember& stone = member(members, "graffa\\kivosp.scx");
    stone.bytes = resized(stone, 400, 300, 0);
    data::ArchiveMember& glow = member(members, "kivot\\kivo1.scx");
    // Filled with 5 and so without index 0, which this sprite does not need; the other two are
    // filled with 0 because they do.
    glow.bytes = resized(glow, 17, 3);
    data::ArchiveMember& mask = member(members, "graffa\\thmshrm.scx");
    mask.bytes = resized(mask, 320, 200, 0);
    const pack::CheckResult r = pack::checkMembers(members);
    EXPECT_TRUE(r.problems.empty()) << r.problems.front();
}

TEST(PackCheck, MissingAndUnknownMembersAreNotedNotRefused)
{
    std::vector<data::ArchiveMember> members = defaultMembers();
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [](const auto& m) { return m.name == "graffa\\kivo.scx"; }),
                  members.end());
    // Differs from the removed member only in the case of one letter, and still does not stand in
    // for it. Its three bytes are no picture, yet a member the show does not read is only noted.
    members.push_back({"graffa\\Kivo.scx", {1, 2, 3}});
    const pack::CheckResult r = pack::checkMembers(members);
    EXPECT_TRUE(r.problems.empty());
    // The unknown member is expected first, then the missing one.
    ASSERT_EQ(r.notes.size(), 2u);
    EXPECT_NE(r.notes[0].find("graffa\\Kivo.scx: not a member the show reads"), std::string::npos) << r.notes[0];
    EXPECT_NE(r.notes[1].find("graffa\\kivo.scx: missing"), std::string::npos) << r.notes[1];
}

TEST(PackCheck, FilesAreNamedForWhatTheyAre)
{
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(data::buildArchive({{"a", {1}}}, archive, error));
    const std::vector<uint8_t> palette(768, 0), pixels(4, 0);
    const std::string xm = "Extended Module: song";
    // The two 3D Studio cases differ only in the length that follows the 4D 4D mark: 6 is exactly
    // the bytes present, while 60 runs past the end. Bytes of no known kind, and no bytes at all,
    // give an empty name.
    const std::pair<std::vector<uint8_t>, std::string> cases[] = {
        {PngBytes, "a PNG picture"},
        {data::encodeScx(2, 2, palette.data(), pixels.data()), "an SCX picture"},
        {std::vector<uint8_t>(xm.begin(), xm.end()), "an XM music module"},
        {{0x4D, 0x4D, 6, 0, 0, 0}, "a 3D Studio scene"},
        {{0x4D, 0x4D, 60, 0, 0, 0}, ""},  // claims more than it holds
        {archive, "a dadado archive"},
        {{0xFF, 0xD8, 0xFF, 0xE0}, "a JPEG picture"},
        {std::vector<uint8_t>(100, 0xEE), ""},
        {{}, ""},
    };
    for (const auto& [bytes, kind] : cases) EXPECT_EQ(pack::describeFile(bytes), kind) << kind;
}
