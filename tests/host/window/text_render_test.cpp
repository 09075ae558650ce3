#include "host/window/text_render.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/textmode.h"

using namespace host;

namespace {

// The pixels of one cell, as nine columns of bits per line.
std::vector<unsigned> cell(const std::vector<uint8_t>& pixels, int row, int column, uint8_t ink)
{
    std::vector<unsigned> lines;
    for (int y = 0; y < TextCellHeight; ++y) {
        unsigned bits = 0;
        for (int x = 0; x < TextCellWidth; ++x)
            bits = bits << 1 |
                   (pixels[(row * TextCellHeight + y) * TextScreenWidth + column * TextCellWidth + x] == ink);
        lines.push_back(bits);
    }
    return lines;
}

}  // namespace

// Every character of code page 437 but the blanks has a glyph, and no two of
// the letters the closing text uses look alike.
TEST(TextRender, EveryCharacterHasItsOwnGlyph)
{
    for (int ch = 1; ch < 256; ++ch) {
        if (ch == ' ' || ch == 0xFF) continue;
        unsigned ink = 0;
        for (const uint8_t line : Cp437Font[ch]) ink |= line;
        EXPECT_NE(ink, 0u) << "character " << ch;
    }
    const std::array<std::array<int, 2>, 4> pairs{{{'a', 0x84}, {'o', 0x94}, {'A', 0x8E}, {0xB0, 0xB1}}};
    for (const auto& pair : pairs) EXPECT_NE(0, std::memcmp(Cp437Font[pair[0]], Cp437Font[pair[1]], 16)) << pair[0];
}

TEST(TextRender, CellsAreNineWideAndLineDrawingCarriesOn)
{
    platform::TextScreen text;
    text.cells.fill(0x0700 | ' ');
    text.cells[0] = 0x0700 | 0xC4;  // a horizontal line
    text.cells[1] = 0x0700 | 0xDB;  // a full block: C0h-DFh too
    text.cells[2] = 0x0700 | 'M';   // a letter
    text.cells[3] = 0x1E00 | 0xDB;  // yellow on blue
    text.cursorRow = 1;
    text.cursorColumn = 5;
    std::vector<uint8_t> pixels(TextScreenWidth * TextScreenHeight);
    renderTextScreen(text, true, pixels.data());

    const auto line = cell(pixels, 0, 0, 7);
    const auto block = cell(pixels, 0, 1, 7);
    const auto letter = cell(pixels, 0, 2, 7);
    for (int y = 0; y < TextCellHeight; ++y) {
        EXPECT_EQ(line[y] & 1, (Cp437Font[0xC4][y] & 1)) << y;
        EXPECT_EQ(block[y], 0x1FFu) << y;
        EXPECT_EQ(letter[y] & 1, 0u) << y;  // the ninth column of a letter is blank
        EXPECT_EQ(letter[y] >> 1, Cp437Font['M'][y]) << y;
    }
    EXPECT_EQ(pixels[3 * TextCellWidth], 14);
    // The colours: the attribute's foreground 14 and background 1.
    EXPECT_EQ(textModeDac()[14 * 3 + 0], 63);
    EXPECT_EQ(textModeDac()[14 * 3 + 2], 21);
    EXPECT_EQ(textModeDac()[1 * 3 + 2], 42);
    EXPECT_EQ(textModeDac()[6 * 3 + 1], 21);  // brown

    // The cursor: scan lines 13 and 14 of the cell, as mode 3 sets it, and
    // only while it is shown.
    const auto cursor = cell(pixels, 1, 5, 7);
    for (int y = 0; y < TextCellHeight; ++y) EXPECT_EQ(cursor[y], y == 13 || y == 14 ? 0x1FFu : 0u) << y;
    renderTextScreen(text, false, pixels.data());
    EXPECT_EQ(cell(pixels, 1, 5, 7)[13], 0u);
    EXPECT_EQ(cell(pixels, 1, 5, 7)[14], 0u);
}

// The window's notes: glyphs side by side, 8 pixels apart, so that a note's
// box of 8 pixels a character holds it whole.
TEST(TextRender, NoteGlyphsSitEightPixelsApart)
{
    const std::string note = "Volume 90 %";
    constexpr int Pad = 2;
    const int width = static_cast<int>(note.size()) * 8 + 2 * Pad;
    const int height = TextCellHeight + 2 * Pad;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    drawTextLine(note, 0xFFFFFFFFu, pixels.data(), width * 4, Pad, Pad);
    for (size_t i = 0; i < note.size(); ++i) {
        const auto* glyph = Cp437Font[static_cast<uint8_t>(note[i])];
        for (int line = 0; line < TextCellHeight; ++line) {
            unsigned drawn = 0;
            for (int bit = 0; bit < 8; ++bit)
                drawn = drawn << 1 | (pixels[(Pad + line) * width + Pad + static_cast<int>(i) * 8 + bit] != 0);
            EXPECT_EQ(drawn, glyph[line]) << "character " << i << ", line " << line;
        }
    }
    // Nothing outside the characters' cells.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (y < Pad || y >= Pad + TextCellHeight || x < Pad || x >= width - Pad) {
                EXPECT_EQ(pixels[y * width + x], 0u) << x << "," << y;
            }
}

// The window's hint strip breaks a long explanation at spaces, and cuts only
// a word longer than a line.
TEST(TextRender, LongNotesBreakAtSpaces)
{
    struct Case {
        const char* text;
        size_t columns;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"cannot open the archive", 12, {"cannot open", "the archive"}},
        {"one two", 7, {"one two"}},
        {"  spaced   out  ", 20, {"spaced out"}},
        {"/a/very/long/path/dadado: no", 10, {"/a/very/lo", "ng/path/da", "dado: no"}},
        {"", 10, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapText(c.text, c.columns), c.lines) << c.text;
}
