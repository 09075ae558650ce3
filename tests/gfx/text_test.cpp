/*
 * Checks the text printer, the glyph drawer and the layer merge, and pins the shape of the two
 * line tables that feed them. A line goes from a table through printNextLine into an off-screen
 * layer holding 0 for empty, 1 for dark and 2 for light, and mergeLayer then combines that layer
 * with a frame through a lookup table. The printer's state and the font are globals, so the
 * fixture resets them around each test. Most row numbers expected here follow from one sum: top
 * plus cursor, where each line moves the cursor by ten.
 */
#include "gfx/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/analtext.h"
#include "effects/credits.h"

namespace {

// Font pixel (x, y) of the strip: 0, 1 or 2, different in every cell.
uint8_t fontValue(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3 + x / 10) % 3); }

// Swaps the global font for a synthetic strip of 32 cells, each 10 by 10 pixels, so expected
// pixels can be computed instead of read from an asset. A test that prints must give the printer a
// layer first, through useLayer or by setting its fields.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gfx::textReset();
        // The real font is kept by value and put back in TearDown, since the tests resize and
        // overwrite the global's pixels freely.
        savedFont = gfx::FontPicture;
        gfx::FontPicture = data::Picture{};
        gfx::FontPicture.width = 320;
        gfx::FontPicture.height = 10;
        gfx::FontPicture.palette.assign(768, 0);
        gfx::FontPicture.pixels.resize(3200);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 320; ++x) gfx::FontPicture.pixels[y * 320 + x] = fontValue(x, y);
    }
    void TearDown() override
    {
        gfx::FontPicture = savedFont;
        // Runs while the layer vector still exists: fixture members are destroyed only after
        // TearDown returns.
        gfx::textReset();
    }

    // The printer gets a raw pointer into the vector, so it has to be set after assign, which may
    // reallocate. Resizing the layer later without coming back here would leave that pointer
    // dangling.
    void useLayer(size_t bytes, uint8_t fill = 0)
    {
        layer.assign(bytes, fill);
        gfx::TextPrinter.layer = layer.data();
        gfx::TextPrinter.layerBytes = layer.size();
    }
    // Every font pixel solid light: a printed character fills its cell.
    void solidFont() { std::fill(gfx::FontPicture.pixels.begin(), gfx::FontPicture.pixels.end(), 2); }

    // Stands in for one music sync. The printer acts only on a due line and clears the flag
    // itself, so the flag must be raised again before each call.
    void sync(const gfx::TextLine* table, int top)
    {
        gfx::TextPrinter.lineDue = 1;
        gfx::printNextLine(table, top);
    }

    // Rows of the layer that hold anything.
    std::vector<int> inkedRows() const
    {
        // Rows come out in ascending order, so front() is the top of the text and back() its
        // lowest row. On a blank layer the list is empty, and callers must check that before using
        // either.
        std::vector<int> rows;
        for (size_t r = 0; r < layer.size() / 320; ++r)
            for (int x = 0; x < 320; ++x)
                if (layer[r * 320 + x] != 0) {
                    rows.push_back(static_cast<int>(r));
                    // One set pixel is enough; going on would list the same row again.
                    break;
                }
        return rows;
    }
    // Gives -1 for a row without ink, which no real column can match.
    int firstInkedColumn(int row) const
    {
        for (int x = 0; x < 320; ++x)
            if (layer[row * 320 + x] != 0) return x;
        return -1;
    }

    data::Picture savedFont;
    std::vector<uint8_t> layer;
};

TEST_F(TextTest, GlyphCellsFollowTheAlphabet)
{
    // The 26 letters and six signs fill cells 0 to 31, exactly the 320-pixel strip. Everything
    // else gives -1, including '\xff', which is negative where char is signed and would make a bad
    // index if used directly.
    const std::pair<char, int> cases[] = {{'a', 0},  {'b', 1},  {'z', 25},  {'.', 26},   {'-', 27},
                                          {'!', 28}, {'?', 29}, {'&', 30},  {'/', 31},   {' ', -1},
                                          {'A', -1}, {'1', -1}, {'\0', -1}, {'\xff', -1}};
    for (auto [ch, cell] : cases) EXPECT_EQ(gfx::glyphCell(ch), cell) << "character " << int(ch);
}

TEST_F(TextTest, SpaceLeavesItsCellAndLettersDrawTheirOwn)
{
    gfx::TextLine table[] = {{"a b", 0}, {nullptr, 0}};
    // The fill of 9 is a value the font never holds, so a pixel left alone can be told from one
    // overwritten with 0.
    useLayer(64000, 9);
    sync(table, 0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // The b is the second glyph in the strip but the third character of the line: it is
            // read from font column 10 and lands at layer column 20, because the space takes up a
            // cell too.
            const uint8_t a = fontValue(x, y), b = fontValue(10 + x, y);
            EXPECT_EQ(layer[y * 320 + x], a ? a : 9) << x << "," << y;
            EXPECT_EQ(layer[y * 320 + 10 + x], 9) << "space cell " << x << "," << y;
            EXPECT_EQ(layer[y * 320 + 20 + x], b ? b : 9) << x << "," << y;
        }
    }
    EXPECT_EQ(layer[10 * 320], 9);  // nothing below the line
}

TEST_F(TextTest, SlashUsesTheLastCellAndStrangersDrawNothing)
{
    // Just large enough for one glyph, since drawGlyph steps a full 320-byte row for each of its
    // ten rows.
    std::vector<uint8_t> target(320 * 10, 0);
    gfx::drawGlyph(target.data(), '/');
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(target[y * 320 + x], fontValue(310 + x, y));

    // One past the last cell would be columns 320..329 of the strip: row 1 and
    // beyond. Such a character leaves the layer alone.
    std::vector<uint8_t> untouched(320 * 10, 0);
    for (char ch : {'A', '0', '@', '\t'}) {
        gfx::drawGlyph(untouched.data(), ch);
        EXPECT_EQ(untouched, std::vector<uint8_t>(320 * 10, 0)) << int(ch);
    }
}

TEST_F(TextTest, FontStripsThatAreShortOrOddDrawOnlyWhatIsSafe)
{
    // A strip of 9 rows cannot hold a glyph: nothing is read or drawn.
    gfx::FontPicture.pixels.resize(320 * 9);
    std::vector<uint8_t> target(320 * 10, 0);
    gfx::drawGlyph(target.data(), 'a');
    EXPECT_EQ(target, std::vector<uint8_t>(320 * 10, 0));

    // Values above 2 would index past the merge table; they stay empty.
    gfx::FontPicture.pixels.assign(3200, 7);
    // One valid pixel among the 7s shows that the glyph is still drawn and only the bad values are
    // dropped: 1 pixel set and 3199 of the 3200 left at 0.
    gfx::FontPicture.pixels[0] = 2;
    gfx::drawGlyph(target.data(), 'a');
    EXPECT_EQ(target[0], 2);
    EXPECT_EQ(std::count(target.begin(), target.end(), 0), 3199);
}

TEST_F(TextTest, ClearingLineWipesAndTheNextLineStartsOneRowDown)
{
    solidFont();
    // The flag on "c" takes effect after that line is printed, so its own text is wiped along with
    // the two lines above it.
    gfx::TextLine table[] = {{"a", 0}, {"b", 0}, {"c", 1}, {"d", 0}, {nullptr, 0}};
    useLayer(64000);
    const int top = 5;
    sync(table, top);
    sync(table, top);
    EXPECT_EQ(inkedRows().front(), top);
    EXPECT_EQ(inkedRows().back(), top + 19);
    EXPECT_EQ(gfx::TextPrinter.cursor, 20u);

    sync(table, top);  // printed at cursor 20, then the layer is cleared
    EXPECT_TRUE(inkedRows().empty());
    // The cursor restarts at 10 and not at 0, so a page that follows a clear begins one line lower
    // than the first page did. With top 5, "d" covers rows 15 to 24.
    EXPECT_EQ(gfx::TextPrinter.cursor, 10u);
    EXPECT_EQ(gfx::TextPrinter.index, 3u);

    sync(table, top);
    const std::vector<int> rows = inkedRows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front(), top + 10);
    EXPECT_EQ(gfx::TextPrinter.lineDue, 0u);
}

TEST_F(TextTest, OnlyADueLinePrintsAndTheEndRecordHolds)
{
    solidFont();
    gfx::TextLine table[] = {{"a", 0}, {nullptr, 0}};
    useLayer(64000);
    gfx::printNextLine(table, 0);  // nothing due
    EXPECT_TRUE(inkedRows().empty());
    EXPECT_EQ(gfx::TextPrinter.index, 0u);

    sync(table, 0);
    const std::vector<uint8_t> afterLine = layer;
    for (int i = 0; i < 3; ++i) {
        // At the null record the due flag is still used up, but index and cursor stay put, so
        // syncs that arrive after the last line are harmless.
        sync(table, 0);
        EXPECT_EQ(gfx::TextPrinter.index, 1u);
        EXPECT_EQ(gfx::TextPrinter.cursor, 10u);
        EXPECT_EQ(gfx::TextPrinter.lineDue, 0u);
    }
    EXPECT_EQ(layer, afterLine);
}

TEST_F(TextTest, BlankLinesBelowTheLayerWriteNothing)
{
    // The credits run blank lines on past row 199 of a 200-row layer, and a
    // line that did not fit must not write past it either.
    solidFont();
    gfx::TextLine table[] = {{" ", 0}, {" ", 0}, {"abc", 0}, {nullptr, 0}};
    // Twenty spare rows follow the 200 the printer is told about. Starting from cursor 190, the
    // three lines fall at rows 190, 200 and 210, so an overrun by "abc" would reach rows 210 to
    // 219 and show up in the count instead of damaging other memory.
    std::vector<uint8_t> guarded(64000 + 320 * 20, 0);
    gfx::TextPrinter.layer = guarded.data();
    gfx::TextPrinter.layerBytes = 64000;
    gfx::TextPrinter.cursor = 190;
    for (int i = 0; i < 3; ++i) sync(table, 0);
    EXPECT_EQ(std::count(guarded.begin(), guarded.end(), 0), static_cast<long>(guarded.size()));
    // Lines that do not fit are still consumed, which keeps the table in step with the syncs.
    EXPECT_EQ(gfx::TextPrinter.index, 3u);
}

TEST_F(TextTest, MergeShowsDarkAndLightOverAnyFrame)
{
    gfx::buildMergeTable(17, 240);
    std::vector<uint8_t> frame(64000), original;
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 31 + i / 320);
    original = frame;

    // Layer value 0 has to pass the frame through unchanged, whatever colour lies under it.
    std::vector<uint8_t> empty(64000, 0);
    gfx::mergeLayer(frame.data(), empty.data(), gfx::MergeTable);
    EXPECT_EQ(frame, original);

    std::vector<uint8_t> layerValues(64000);
    for (size_t i = 0; i < layerValues.size(); ++i) layerValues[i] = static_cast<uint8_t>((i * 5 + i / 7) % 3);
    gfx::mergeLayer(frame.data(), layerValues.data(), gfx::MergeTable);
    for (size_t i = 0; i < frame.size(); ++i) {
        const uint8_t expected = layerValues[i] == 0 ? original[i] : layerValues[i] == 1 ? 17 : 240;
        ASSERT_EQ(frame[i], expected) << "pixel " << i;
    }
}

TEST_F(TextTest, AnaltextPagesStartAtRowsSeventyAndFifty)
{
    solidFont();
    // 400 rows, because with top 30 the last line of page one is printed at 30 + 17 * 10 = row
    // 200, just past a 200-row layer.
    useLayer(128000);
    // Blank lines advance the cursor too: four of them put the first visible line at 30 + 40 = row
    // 70.
    for (int i = 0; i < 4; ++i) sync(effects::AnaltextLines, 30);
    EXPECT_TRUE(inkedRows().empty());  // four blank lines

    sync(effects::AnaltextLines, 30);  // "  if le main"
    std::vector<int> rows = inkedRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 70);
    EXPECT_EQ(rows.back(), 79);
    // Two leading spaces of ten pixels each.
    EXPECT_EQ(firstInkedColumn(70), 20);

    for (int i = 5; i < 18; ++i) sync(effects::AnaltextLines, 30);  // up to the clearing line 17
    EXPECT_TRUE(inkedRows().empty());
    sync(effects::AnaltextLines, 30);  // line 18, blank
    EXPECT_TRUE(inkedRows().empty());
    sync(effects::AnaltextLines, 30);  // line 19
    rows = inkedRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 50);
    EXPECT_EQ(rows.back(), 59);
    EXPECT_EQ(firstInkedColumn(50), 0);

    for (int i = 20; i < 36; ++i) sync(effects::AnaltextLines, 30);
    EXPECT_TRUE(inkedRows().empty());  // line 35 cleared the page
    EXPECT_EQ(gfx::TextPrinter.index, 36u);
    for (int i = 0; i < 5; ++i) sync(effects::AnaltextLines, 30);
    EXPECT_TRUE(inkedRows().empty());
    EXPECT_EQ(gfx::TextPrinter.index, 36u);
}

TEST_F(TextTest, CreditsPageTwoStartsAtRowTwenty)
{
    solidFont();
    useLayer(64000);
    for (int i = 0; i < 17; ++i) sync(effects::CreditsLines, 10);
    std::vector<int> rows = inkedRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 10);
    // Entry 16 starts at 10 + 16 * 10 = 170 and is ten rows high.
    EXPECT_EQ(rows.back(), 179);  // entry 16, the lowest line with glyphs

    // The whole layer is compared, since entries 19 to 26 lie at row 200 and below and must not
    // disturb anything.
    const std::vector<uint8_t> pageOne = layer;
    for (int i = 17; i < 27; ++i) sync(effects::CreditsLines, 10);
    EXPECT_EQ(layer, pageOne);        // ten blank entries, each its own sync
    sync(effects::CreditsLines, 10);  // entry 27 clears
    EXPECT_TRUE(inkedRows().empty());
    sync(effects::CreditsLines, 10);  // the heading of page two
    rows = inkedRows();
    ASSERT_EQ(rows.size(), 10u);
    // Top 10 plus the cursor of 10 left by the clear.
    EXPECT_EQ(rows.front(), 20);

    for (int i = 29; i < 45; ++i) sync(effects::CreditsLines, 10);
    EXPECT_TRUE(inkedRows().empty());
    EXPECT_EQ(gfx::TextPrinter.index, 45u);
}

// A null text becomes an empty string, because building a std::string from a null pointer is
// undefined.
std::string textOf(const gfx::TextLine& line) { return line.text ? line.text : ""; }
// A string of spaces only counts as all indent, so " " gives 1 and not npos.
size_t indentOf(const std::string& s)
{
    return s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' ');
}

TEST(TextTables, CreditsKeepTheirShape)
{
    const auto& lines = effects::CreditsLines;
    ASSERT_EQ(lines[effects::CreditsLineCount].text, nullptr);
    const size_t pageOne[] = {26, 27, 18, 1, 17, 1, 30, 32, 30, 32, 30, 30, 26, 30, 1, 30, 25};
    for (int i = 0; i < effects::CreditsLineCount; ++i) {
        const std::string s = textOf(lines[i]);
        ASSERT_NE(lines[i].text, nullptr) << i;
        // 32 characters of ten pixels fill the 320-pixel row.
        EXPECT_LE(s.size(), 32u) << i;
        EXPECT_EQ(lines[i].clearAfter, (i == 27 || i == 44) ? 1u : 0u) << i;
        for (char ch : s)
            EXPECT_TRUE(ch == ' ' || (ch >= 'a' && ch <= 'z') || ch == '.' || ch == '-' || ch == '!' || ch == '/')
                << i << ": " << s;
        if (s != " ") {
            EXPECT_NE(s.back(), ' ') << "layout is by leading spaces only: " << i;
        }
    }
    for (int i = 0; i < 17; ++i) {
        const std::string s = textOf(lines[i]);
        EXPECT_EQ(s.size(), pageOne[i]) << i << ": " << s;
        if (i == 3 || i == 5 || i == 14) {
            EXPECT_EQ(s, " ") << i;
        } else if (i == 7 || i == 9 || i == 12) {
            // These entries form a right-hand column starting at pixel 220. Entry 7 has 32
            // characters, so 10 remain after the indent; entry 12 has 26, which leaves 4.
            EXPECT_EQ(indentOf(s), 22u) << i;
        } else {
            EXPECT_LE(indentOf(s), 11u) << i;
        }
    }
    for (int i = 17; i <= 27; ++i) EXPECT_EQ(textOf(lines[i]), " ") << i;
    EXPECT_EQ(textOf(lines[44]), " ");
    // Page two: heading, blank, nine lines, blank, a full line, two blanks, closing.
    EXPECT_EQ(textOf(lines[28]).size(), 25u);
    for (int i : {29, 39, 41, 42}) EXPECT_EQ(textOf(lines[i]), " ") << i;
    for (int i = 30; i <= 38; ++i) {
        EXPECT_GE(textOf(lines[i]).size(), 5u) << i;
        EXPECT_LE(textOf(lines[i]).size(), 25u) << i;
    }
    EXPECT_EQ(textOf(lines[40]).size(), 32u);
    EXPECT_EQ(textOf(lines[43]).size(), 10u);
    for (int i = 28; i <= 43; ++i)
        if (textOf(lines[i]) != " ") {
            EXPECT_EQ(indentOf(textOf(lines[i])), 0u) << i;
        }
}

TEST(TextTables, AnaltextHasTwoPagesOfThirtySixLines)
{
    const auto& lines = effects::AnaltextLines;
    EXPECT_EQ(lines[effects::AnaltextLineCount].text, nullptr);
    for (int i = 0; i < effects::AnaltextLineCount; ++i) {
        ASSERT_NE(lines[i].text, nullptr) << i;
        EXPECT_LE(std::strlen(lines[i].text), 32u) << i;
        EXPECT_EQ(lines[i].clearAfter, (i == 17 || i == 35) ? 1u : 0u) << i;
    }
    EXPECT_STREQ(lines[4].text, "  if le main");
    EXPECT_STREQ(lines[19].text, "guest starring . da vararezor ");
}

}  // namespace

// The merge against its definition, for every kind of block it meets: no text,
// text of both colours, a layer value the font never writes, and a table that
// is not the plain three-row one.
TEST(MergeLayerTest, EveryBlockFollowsTheTable)
{
    // The table has 256 rows of 256 entries, one row per layer value, indexed by the frame's
    // colour.
    std::vector<uint8_t> frame(64000), layer(64000, 0), table(65536);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 37 + i / 320);
    for (size_t i = 6400; i < 12800; ++i) layer[i] = static_cast<uint8_t>((i * 5 + i / 11) % 3);
    layer[20000] = 1;  // one dark pixel alone in its block
    layer[30001] = 3;  // outside the font's values, beside text
    layer[30002] = 2;
    // Selects row 200: the frame holds 162 here, so the entry is 200 * 256 + 162 = 51362, whose
    // value is 190 in both passes.
    layer[63999] = 200;  // the very last pixel
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 11 + (i >> 8));
    // The plain pass must come first, because the second one keeps its three rows and alters a
    // single entry.
    for (int plain = 1; plain >= 0; --plain) {
        if (plain) {
            for (int i = 0; i < 256; ++i) {
                table[i] = static_cast<uint8_t>(i);
                table[256 + i] = 17;
                table[512 + i] = 240;
            }
        } else {
            // A merge that took one colour for the whole of row 1 would now write 17 where the
            // frame holds 9 under a dark pixel, and the table asks for 18.
            table[256 + 9] = 18;  // row 1 no longer one colour
        }
        std::vector<uint8_t> expected(frame);
        // The reference result, worked out one pixel at a time with no shortcut for empty or
        // single-colour blocks.
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = table[size_t{layer[i]} * 256 + frame[i]];
        std::vector<uint8_t> merged(frame);
        gfx::mergeLayer(merged.data(), layer.data(), table.data());
        for (size_t i = 0; i < merged.size(); ++i)
            ASSERT_EQ(merged[i], expected[i]) << "pixel " << i << " plain " << plain;
    }
}
