// Text mode 3: the 80x25 screen of characters and attributes that the console
// writes into, as the text-mode screen memory held it, with the BIOS cursor.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr int TextColumns = 80;
inline constexpr int TextRows = 25;
// Light grey on black, what the mode set leaves in every cell.
inline constexpr uint8_t TextDefaultAttribute = 0x07;

struct TextScreen {
    // Row by row: the low byte is the code page 437 character, the high byte its
    // attribute (background in bits 4-6, foreground in bits 0-3).
    std::array<uint16_t, TextColumns * TextRows> cells{};
    int cursorRow = 0;
    int cursorColumn = 0;

    uint8_t character(int row, int column) const { return static_cast<uint8_t>(cells[row * TextColumns + column]); }
    uint8_t attribute(int row, int column) const
    {
        return static_cast<uint8_t>(cells[row * TextColumns + column] >> 8);
    }
};

const TextScreen& textScreen();

// What the mode set does: blanks in the default attribute, the cursor home.
void textClear();

// Teletype output as the console does it: a line end is carriage return plus
// line feed, a tab goes to the next multiple of 8, backspace steps back on its
// line, the bell writes nothing; the screen scrolls up from the bottom row.
void textWrite(std::string_view cp437);

}  // namespace platform
