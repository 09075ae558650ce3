/*
 * Keeps one screen for the whole program and applies teletype output to it byte by byte. Printable
 * bytes go through put(), which wraps at the right edge into lineFeed(), and that scrolls once the
 * cursor is on the bottom row, so the cursor stays inside the grid between bytes.
 */
#include "platform/textmode.h"

#include <algorithm>

namespace platform {
namespace {

TextScreen text = [] {
    TextScreen s;
    s.cells.fill(uint16_t{TextDefaultAttribute} << 8 | ' ');
    return s;
}();

constexpr uint16_t Blank = uint16_t{TextDefaultAttribute} << 8 | ' ';

void lineFeed()
{
    if (text.cursorRow < TextRows - 1) {
        ++text.cursorRow;
        return;
    }
    std::copy(text.cells.begin() + TextColumns, text.cells.end(), text.cells.begin());
    std::fill(text.cells.end() - TextColumns, text.cells.end(), Blank);
}

void put(uint8_t ch)
{
    uint16_t& cell = text.cells[text.cursorRow * TextColumns + text.cursorColumn];
    // Only the low byte changes; the cell keeps the attribute it had.
    cell = static_cast<uint16_t>((cell & 0xFF00) | ch);
    if (++text.cursorColumn == TextColumns) {
        text.cursorColumn = 0;
        lineFeed();
    }
}

}  // namespace

const TextScreen& textScreen() { return text; }

void textClear()
{
    text.cells.fill(Blank);
    text.cursorRow = 0;
    text.cursorColumn = 0;
}

void textWrite(std::string_view cp437)
{
    for (const char c : cp437) {
        const auto ch = static_cast<uint8_t>(c);
        switch (ch) {
        case '\a': break;
        case '\b':
            if (text.cursorColumn > 0) --text.cursorColumn;
            break;
        case '\r': text.cursorColumn = 0; break;
        case '\n':
            text.cursorColumn = 0;
            lineFeed();
            break;
        case '\t':
            // Writes at least one blank: from column 5 it writes three, from column 8 eight, and
            // from 79 one, which wraps to column 0.
            do put(' ');
            while (text.cursorColumn % 8 != 0);
            break;
        default: put(ch); break;
        }
    }
}

}  // namespace platform
