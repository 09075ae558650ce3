// The bitmap font and the text layer: whole lines are printed, one per music
// sync, into an off-screen layer, and every frame the layer is merged onto the
// freshly drawn background through a three-row table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/picture.h"
#include "platform/host.h"

namespace gfx {

// The font strip "graffa\font.scx", loaded once by the start-up and kept to the
// end. Glyph cell k is the 10x10 block at columns 10k..10k+9, rows 0..9, read
// with a row pitch of 320. Pixel 0 is empty, 1 the dark and 2 the light colour.
extern data::Picture FontPicture;

inline constexpr int GlyphSize = 10;
inline constexpr int FontPitch = platform::ScreenWidth;
inline constexpr int LayerPitch = platform::ScreenWidth;
inline constexpr size_t LayerMergedBytes = platform::ScreenBytes;  // the first 200 rows
inline constexpr char FontAlphabet[] = "abcdefghijklmnopqrstuvwxyz.-!?&/";
inline constexpr int FontCells = sizeof(FontAlphabet) - 1;  // 32

// One line of a text table; a table ends with a record whose text is null.
struct TextLine {
    const char* text;     // alphabet characters and spaces, at most 32
    uint32_t clearAfter;  // 1: clear the layer after printing this line
};

struct TextPrinterState {
    uint8_t* layer = nullptr;       // 320 bytes a row
    size_t layerBytes = 0;          // what the layer owns; nothing is printed past it
    uint32_t index = 0;             // the next TextLine
    uint32_t cursor = 0;            // rows below the top offset, a multiple of 10
    volatile uint32_t lineDue = 0;  // set by a text effect's sync hook
};
extern TextPrinterState TextPrinter;

// Row v (layer value v) at v * 256: row 0 the identity, row 1 all dark, row 2
// all light.
inline constexpr int MergeTableBytes = 3 * 256;
extern uint8_t MergeTable[MergeTableBytes];
void buildMergeTable(uint8_t dark, uint8_t light);

// The glyph cell of a character, or -1 for the space and for anything outside
// the alphabet.
int glyphCell(char ch);

// Draws the glyph of ch with its top-left pixel at destination (a layer of
// pitch 320). A character outside the alphabet draws nothing.
void drawGlyph(uint8_t* destination, char ch);

// If a line is due, prints the next line of the table into the TextPrinter's
// layer at row topOffset + cursor; clears the due flag.
void printNextLine(const TextLine* table, int topOffset);

// frame[i] = table[layer[i] * 256 + frame[i]] for the 64000 pixels.
void mergeLayer(uint8_t* frame, const uint8_t* layer, const uint8_t* table);

// Back to program start (tests).
void textReset();

}  // namespace gfx
