/*
 * Forges the second half's archive members once, decodes the pictures among them, and checks them
 * against the positions, sizes, palettes and colour rules that the tests spell out. The fixture
 * fills two static containers before the first test; the tests only read them, looking pictures up
 * by member name, so they can run in any order. A picture that is missing or did not decode comes
 * back empty and shows up as a failed size or palette check. The last test forges again into a
 * list of its own and compares the bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/picture.h"
#include "forge/canvas.h"
#include "forge/forge.h"
#include "forge/second_half.h"

namespace {

class SecondHalfTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        forge::forgeSecondHalfMembers(members_);
        for (const auto& member : members_) {
            data::Picture picture;
            std::string error;
            // A picture that fails to decode is left out of the map without a message here;
            // picture() then returns the empty one for its name.
            if (member.name.ends_with(".scx") && data::decodeScx(member.bytes, picture, error))
                pictures_[member.name] = picture;
        }
    }
    // The forge appends to the list it is given: a run that repeats the suite
    // must start from an empty one.
    static void TearDownTestSuite()
    {
        members_.clear();
        pictures_.clear();
    }

    // Uses find, not operator[], so that asking for an unknown name adds no entry to the map,
    // which the palette range check walks as a whole. The returned reference holds until the suite
    // is torn down.
    static const data::Picture& picture(const std::string& name)
    {
        static const data::Picture none;
        const auto it = pictures_.find(name);
        return it == pictures_.end() ? none : it->second;
    }

    // Kept in the order the forge appended them; the determinism test compares the two runs index
    // by index.
    static std::vector<data::ArchiveMember> members_;
    static std::map<std::string, data::Picture> pictures_;
};

std::vector<data::ArchiveMember> SecondHalfTest::members_;
std::map<std::string, data::Picture> SecondHalfTest::pictures_;

const std::vector<std::string> FullScreen = {
    "anim\\ukko1.scx",     "anim\\ukko2.scx",   "anim\\ukko3.scx",   "anim\\ukko4.scx",
    "graffa\\fight.scx",   "graffa\\opas1.scx", "graffa\\opas2.scx", "graffa\\kaikki.scx",
    "graffa\\homeboy.scx", "graffa\\solmu.scx", "graffa\\idiot.scx",
};
// Pictures in which colour 0 is see-through.
const std::vector<std::string> Keyed = {"graffa\\rumakesu.scx", "graffa\\kelda.scx", "graffa\\tomra.scx",
                                        "graffa\\kivosp.scx"};

TEST_F(SecondHalfTest, MembersArePresentWithTheirSizes)
{
    std::set<std::string> names;
    for (const auto& member : members_) {
        // The set's insert reports false for a name it already holds. The limit allows 19
        // characters, which graffa\rumakesu.scx uses up exactly.
        EXPECT_TRUE(names.insert(member.name).second) << "twice: " << member.name;
        EXPECT_LT(member.name.size(), 20u) << member.name;
    }
    for (const auto& name : FullScreen) {
        ASSERT_FALSE(picture(name).empty()) << name;
        EXPECT_EQ(picture(name).width, 320) << name;
        EXPECT_EQ(picture(name).height, 200) << name;
    }
    const data::Picture& font = picture("graffa\\font.scx");
    EXPECT_EQ(font.width, 320);
    EXPECT_EQ(font.height, 10);

    // A stands at x = 121 from the top; B swings in at y = 75 and, at the
    // turn (x = -44), its right end reaches A.
    const data::Picture& a = picture("graffa\\pokk.scx");
    ASSERT_FALSE(a.empty());
    EXPECT_LE(121 + a.width, 210);  // the dancer on the right stays in view
    EXPECT_LE(a.height, 200);
    const data::Picture& b = picture("graffa\\rumakesu.scx");
    ASSERT_FALSE(b.empty());
    EXPECT_GE(b.width, 170);
    EXPECT_LE(75 + b.height, 200);
    // The last column with a visible pixel, since clear columns at the right would not reach A on
    // screen. It must be at least 165, as -44 + 165 = 121; a picture that is wholly clear leaves
    // -1 and fails.
    int rightmost = -1;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.at(x, y) != 0) rightmost = std::max(rightmost, x);
    EXPECT_GE(-44 + rightmost, 121);

    const data::Picture& k = picture("graffa\\kelda.scx");
    ASSERT_FALSE(k.empty());
    EXPECT_LE(k.height, 90);
    EXPECT_LE(110 + k.width, 320);  // K at rest is wholly on screen
    const data::Picture& t = picture("graffa\\tomra.scx");
    ASSERT_FALSE(t.empty());
    EXPECT_LE(t.height, 200);
    EXPECT_LE(t.width, 120);

    // The sprite must fit at every spot it hops to, unclipped.
    const data::Picture& sprite = picture("graffa\\kivosp.scx");
    ASSERT_FALSE(sprite.empty());
    EXPECT_LE(sprite.width, 140);
    EXPECT_LE(sprite.height, 80);

    const auto scene = std::find_if(members_.begin(), members_.end(),
                                    [](const auto& m) { return m.name == "dadado.3ds"; });
    ASSERT_NE(scene, members_.end());
    // A 3DS file opens with a chunk header of six bytes: a two-byte id, 0x4D4D for the main chunk,
    // and a four-byte length. The size is asserted first because the next checks index into the
    // bytes.
    ASSERT_GE(scene->bytes.size(), 6u);
    EXPECT_EQ(scene->bytes[0], 0x4D);
    EXPECT_EQ(scene->bytes[1], 0x4D);
}

TEST_F(SecondHalfTest, SharedPalettesAreIdentical)
{
    const std::vector<std::vector<std::string>> groups = {
        {"graffa\\pokk.scx", "graffa\\rumakesu.scx", "anim\\ukko1.scx", "anim\\ukko2.scx", "anim\\ukko3.scx",
         "anim\\ukko4.scx"},
        {"graffa\\kelda.scx", "graffa\\tomra.scx", "graffa\\fight.scx"},
        {"graffa\\opas2.scx", "graffa\\solmu.scx"},
    };
    for (const auto& group : groups) {
        const data::Picture& first = picture(group.front());
        // Without this, a group whose pictures were all missing would pass, as empty palettes are
        // equal to each other.
        ASSERT_TRUE(first.hasPalette()) << group.front();
        for (const auto& name : group)
            EXPECT_EQ(picture(name).palette, first.palette) << name << " vs " << group.front();
    }
    // Pictures with palettes of their own do not just copy another's.
    EXPECT_NE(picture("graffa\\opas1.scx").palette, picture("graffa\\opas2.scx").palette);
    EXPECT_NE(picture("graffa\\kivosp.scx").palette, picture("graffa\\opas2.scx").palette);
    // Palette components are six-bit values, 0 to 63.
    for (const auto& [name, p] : pictures_)
        for (uint8_t v : p.palette) ASSERT_LE(v, 63) << name;
}

TEST_F(SecondHalfTest, FontHoldsOnlyOutlineAndFill)
{
    const data::Picture& font = picture("graffa\\font.scx");
    // 32 cells of 10 by 10 pixels side by side: glyph k takes columns 10k to 10k + 9, so the last
    // ends at column 319.
    ASSERT_EQ(font.pixels.size(), 3200u);
    std::set<std::string> shapes;
    for (int k = 0; k < 32; ++k) {
        // The cell's 100 pixel values in row order, as a string the set can compare with the other
        // glyphs.
        std::string cell;
        int outline = 0, fill = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                const uint8_t v = font.at(10 * k + x, y);
                ASSERT_LE(v, 2) << "glyph " << k;
                outline += v == 1;
                fill += v == 2;
                // One pixel of air on the right and at the bottom.
                if (x == 9 || y == 9) {
                    EXPECT_EQ(v, 0) << "glyph " << k << " at " << x << "," << y;
                }
                // Fill never touches empty space: the outline is all around it.
                if (v == 2) {
                    // From glyph 1 on, fill in a cell's first column fails too: its left neighbour
                    // is the previous glyph's column of air.
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            EXPECT_NE(font.at(10 * k + x + dx, y + dy), 0) << "glyph " << k;
                        }
                }
                cell.push_back(static_cast<char>(v));
            }
        EXPECT_GT(fill, 0) << "glyph " << k;
        // Halved as an integer: 15 fill pixels need at least 8 of outline.
        EXPECT_GT(outline, fill / 2) << "glyph " << k;
        EXPECT_TRUE(shapes.insert(cell).second) << "glyph " << k << " repeats another";
    }
}

TEST_F(SecondHalfTest, PicturesUseAGoodShareOfTheirPalettes)
{
    for (const auto& name : FullScreen) {
        const data::Picture& p = picture(name);
        EXPECT_GE(forge::coloursUsed(p), 96) << name;
        std::vector<int> count(256, 0);
        for (uint8_t v : p.pixels) ++count[v];
        // No single colour may cover a third of the screen: 64000 / 3 is 21333, so 21332 pixels is
        // the most allowed.
        EXPECT_LT(*std::max_element(count.begin(), count.end()), static_cast<int>(p.pixels.size()) / 3) << name;
    }
    for (const auto& name : Keyed) {
        const data::Picture& p = picture(name);
        EXPECT_GE(forge::coloursUsed(p), 32) << name;
        const auto clear = std::count(p.pixels.begin(), p.pixels.end(), 0);
        // Keyed: some of it see-through, most of its box filled.
        EXPECT_GT(clear, 0) << name;
        // With 5000 pixels the limit is 3000, so at most 2999 may be clear.
        EXPECT_LT(clear, static_cast<long>(p.pixels.size()) * 3 / 5) << name;
    }
    EXPECT_GE(forge::coloursUsed(picture("graffa\\pokk.scx")), 64);
    // A's panel is opaque all over: its box is part of the picture.
    EXPECT_EQ(std::count(picture("graffa\\pokk.scx").pixels.begin(), picture("graffa\\pokk.scx").pixels.end(), 0), 0);
}

TEST_F(SecondHalfTest, BackgroundFramesDifferOnlyInTheDancer)
{
    // Floor and lights are the same in all four poses; the dancer moves.
    const data::Picture& first = picture("anim\\ukko1.scx");
    for (int i = 2; i <= 4; ++i) {
        const data::Picture& other = picture("anim\\ukko" + std::to_string(i) + ".scx");
        int changed = 0, changedLeft = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                if (first.at(x, y) != other.at(x, y)) {
                    ++changed;
                    changedLeft += x < 180;
                }
        EXPECT_GT(changed, 800) << i;
        // At most a twentieth of the changes may lie left of x = 180: with 1000 changed pixels,
        // fewer than 50.
        EXPECT_LT(changedLeft, changed / 20) << i;
    }
}

TEST_F(SecondHalfTest, SpriteKeepsEveryColourOnTheGuidePage)
{
    // Remapped to opas2's palette, a sprite colour whose nearest entry is 3
    // would vanish.
    const data::Picture& sprite = picture("graffa\\kivosp.scx");
    const data::Picture& page = picture("graffa\\opas2.scx");
    ASSERT_TRUE(sprite.hasPalette());
    ASSERT_TRUE(page.hasPalette());
    int mapped = 0;
    for (uint8_t p : sprite.pixels) {
        if (p == 0) continue;
        // The palette holds three bytes per colour, so colour 10 starts at byte 30.
        const int q = data::nearestColour(page, &sprite.palette[p * 3u]);
        EXPECT_NE(q, 3) << "sprite colour " << int(p);
        ++mapped;
    }
    // Counts pixels, not distinct colours, and keeps the test from passing on a sprite with next
    // to nothing visible.
    EXPECT_GT(mapped, 1000);
}

TEST_F(SecondHalfTest, ForgingIsDeterministic)
{
    // A separate list, because forging into members_ would append every member a second time.
    std::vector<data::ArchiveMember> again;
    forge::forgeSecondHalfMembers(again);
    // Must stop here on a mismatch, as the loop indexes both lists with one counter.
    ASSERT_EQ(again.size(), members_.size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].name, members_[i].name);
        EXPECT_TRUE(again[i].bytes == members_[i].bytes) << again[i].name;
    }
}

}  // namespace
