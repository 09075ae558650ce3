// Text mode as the monitor shows it: 80x25 cells of 9x16 pixels, 720x400, in
// the 16 colours of the text attributes; and lines of text for the window's own
// notes (the overlay, the hint), drawn with the same glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"
#include "platform/textmode.h"

namespace host {

inline constexpr int TextCellWidth = 9;
inline constexpr int TextCellHeight = 16;
inline constexpr int TextScreenWidth = platform::TextColumns * TextCellWidth;  // 720
inline constexpr int TextScreenHeight = platform::TextRows * TextCellHeight;   // 400
// The text-mode cursor blinks every 16 refreshes, as on the VGA: shown for
// that long, then hidden for as long.
inline constexpr int64_t CursorBlinkMilliseconds = int64_t{16} * 1000 * platform::RefreshRateDenominator /
                                                   platform::RefreshRateNumerator;

// The code page 437 glyphs, 8 pixels wide (bit 7 leftmost), 16 rows each.
// Generated at build time from the console fonts (see dadado-fontconv).
extern const uint8_t Cp437Font[256][16];

// The 16 attribute colours as DAC entries 0 to 15 (6-bit red, green, blue);
// the other 240 entries are black.
const uint8_t* textModeDac();

// Draws the screen into 720x400 palette indices (0 to 15, see textModeDac).
// The ninth column of a cell is the background, except for the line-drawing
// characters C0h to DFh, which carry their eighth column on into it. The cursor
// is the underline of its cell (scan lines 13 and 14, as mode 3 sets it), in
// the cell's foreground colour.
void renderTextScreen(const platform::TextScreen& text, bool cursorVisible, uint8_t* pixels);

// A line of code page 437 text, 8 pixels a character, into 32-bit pixels
// (rows of `pitch` bytes), each set pixel `colour`, the rest left as they are.
void drawTextLine(std::string_view cp437, uint32_t colour, uint32_t* pixels, int pitch, int x, int y);

// Text broken at spaces into lines of at most `columns` characters; a word
// longer than a line is cut.
std::vector<std::string> wrapText(std::string_view text, size_t columns);

}  // namespace host
