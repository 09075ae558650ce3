/*
 * Turns a text screen into palette indices, and strings into 32-bit pixels, from one shared glyph
 * table. renderTextScreen writes only indices 0 to 15, so its output needs the colours of
 * textModeDac to become a picture. drawTextLine takes its colour directly and uses no palette. The
 * pixel buffers belong to the caller, who must make them large enough for what is drawn.
 */
#include "host/window/text_render.h"

#include <array>

namespace host {
namespace {

// Mode 3's cursor: scan lines 13 and 14 of the 16-line cell.
constexpr int CursorFirstLine = 13;
constexpr int CursorLastLine = 14;

// Bits 4, 2 and 1 of the index add 42 to red, green and blue; bit 8 adds 21 to all three, so entry
// 12 is 63, 21, 21.
const std::array<uint8_t, 768> TextDac = [] {
    std::array<uint8_t, 768> dac{};
    for (int i = 0; i < 16; ++i) {
        const int bright = (i & 8) ? 21 : 0;
        dac[i * 3 + 0] = static_cast<uint8_t>(((i & 4) ? 42 : 0) + bright);
        dac[i * 3 + 1] = static_cast<uint8_t>(((i & 2) ? 42 : 0) + bright);
        dac[i * 3 + 2] = static_cast<uint8_t>(((i & 1) ? 42 : 0) + bright);
    }
    // Has to follow the loop, which leaves entry 6 at 42, 42, 0.
    dac[6 * 3 + 1] = 21;  // brown, not dark yellow
    return dac;
}();

}  // namespace

const uint8_t* textModeDac() { return TextDac.data(); }

void renderTextScreen(const platform::TextScreen& text, bool cursorVisible, uint8_t* pixels)
{
    for (int row = 0; row < platform::TextRows; ++row) {
        for (int column = 0; column < platform::TextColumns; ++column) {
            const uint8_t ch = text.character(row, column);
            const uint8_t attribute = text.attribute(row, column);
            const uint8_t fg = attribute & 0x0F;
            // Bit 7 is dropped: attribute 9Eh gives foreground 14 on background 1.
            const uint8_t bg = (attribute >> 4) & 0x07;
            const bool lineDrawing = ch >= 0xC0 && ch <= 0xDF;
            const bool cursorHere = cursorVisible && row == text.cursorRow && column == text.cursorColumn;
            for (int line = 0; line < TextCellHeight; ++line) {
                unsigned bits = Cp437Font[ch][line];
                // A row of FFh becomes 1FFh for a line-drawing character, 1FEh for others.
                bits = bits << 1 | (lineDrawing ? (bits & 1) : 0);  // nine columns
                if (cursorHere && line >= CursorFirstLine && line <= CursorLastLine) bits = 0x1FF;
                uint8_t* out = pixels + (row * TextCellHeight + line) * TextScreenWidth + column * TextCellWidth;
                for (int x = 0; x < TextCellWidth; ++x) out[x] = (bits >> (8 - x)) & 1 ? fg : bg;
            }
        }
    }
}

void drawTextLine(std::string_view cp437, uint32_t colour, uint32_t* pixels, int pitch, int x, int y)
{
    for (const char c : cp437) {
        // Where char is signed, codes from 80h up would index below the table without the cast.
        const auto* glyph = Cp437Font[static_cast<uint8_t>(c)];
        for (int line = 0; line < TextCellHeight; ++line) {
            // The pitch counts bytes but x counts pixels, hence the two casts.
            auto* out = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + (y + line) * pitch) + x;
            for (int bit = 0; bit < 8; ++bit)
                if (glyph[line] & (0x80 >> bit)) out[bit] = colour;
        }
        x += 8;
    }
}

std::vector<std::string> wrapText(std::string_view text, size_t columns)
{
    std::vector<std::string> lines;
    // With zero columns the cutting loop below would never shorten the word.
    if (columns == 0) return lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        const size_t space = text.find(' ', at);
        std::string_view word = text.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
        at = space == std::string_view::npos ? text.size() : space + 1;
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > columns) {
            lines.push_back(line);
            line.clear();
        }
        // An overlong word finds the line already flushed. With 10 columns, 25 characters give two
        // full lines and leave 5 to begin the next.
        for (; line.empty() && word.size() > columns; word.remove_prefix(columns))
            lines.emplace_back(word.substr(0, columns));
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace host
