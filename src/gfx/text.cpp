#include "gfx/text.h"

#include <cstring>

namespace gfx {

// Loaded by the start-up, before the show.
data::Picture FontPicture;
TextPrinterState TextPrinter;
uint8_t MergeTable[MergeTableBytes];

namespace {

// The font's glyph pixels: 1 dark, 2 light. Anything else in a font file would
// index past the merge table, so it is left empty.
inline constexpr uint8_t LightValue = 2;

}  // namespace

void buildMergeTable(uint8_t dark, uint8_t light)
{
    for (int i = 0; i < 256; ++i) MergeTable[i] = static_cast<uint8_t>(i);
    std::memset(MergeTable + 256, dark, 256);
    std::memset(MergeTable + 512, light, 256);
}

int glyphCell(char ch)
{
    if (ch == ' ') return -1;
    for (int k = 0; k < FontCells; ++k)
        if (FontAlphabet[k] == ch) return k;
    return -1;
}

void drawGlyph(uint8_t* destination, char ch)
{
    const int k = glyphCell(ch);
    if (k < 0) return;
    // The cell must lie inside the strip as loaded, whatever the file claimed.
    const size_t origin = static_cast<size_t>(GlyphSize) * static_cast<size_t>(k);
    const size_t last = origin + static_cast<size_t>(FontPitch) * (GlyphSize - 1) + GlyphSize;
    if (FontPicture.pixels.size() < last) return;
    const uint8_t* font = FontPicture.pixels.data() + origin;
    for (int r = 0; r < GlyphSize; ++r) {
        const uint8_t* source = font + r * FontPitch;
        uint8_t* target = destination + r * LayerPitch;
        for (int x = 0; x < GlyphSize; ++x) {
            const uint8_t v = source[x];
            if (v != 0 && v <= LightValue) target[x] = v;
        }
    }
}

void printNextLine(const TextLine* table, int topOffset)
{
    if (TextPrinter.lineDue == 0) return;
    const TextLine& line = table[TextPrinter.index];
    if (line.text != nullptr) {
        const size_t rowStart =
            (static_cast<size_t>(topOffset) + TextPrinter.cursor) * static_cast<size_t>(LayerPitch);
        const size_t cellSpan = static_cast<size_t>(LayerPitch) * (GlyphSize - 1) + GlyphSize;
        for (size_t i = 0; line.text[i] != '\0'; ++i) {
            const size_t at = rowStart + static_cast<size_t>(GlyphSize) * i;
            // Blank lines run on below the layer before a clearing line; they
            // write nothing, and neither does a cell that would not fit.
            if (TextPrinter.layer == nullptr || at + cellSpan > TextPrinter.layerBytes) continue;
            drawGlyph(TextPrinter.layer + at, line.text[i]);
        }
        if (line.clearAfter == 1) {
            if (TextPrinter.layer != nullptr) {
                const size_t n = TextPrinter.layerBytes < LayerMergedBytes ? TextPrinter.layerBytes
                                                                           : LayerMergedBytes;
                std::memset(TextPrinter.layer, 0, n);
            }
            TextPrinter.cursor = 0;
        }
        TextPrinter.index += 1;
        TextPrinter.cursor += GlyphSize;
    }
    TextPrinter.lineDue = 0;
}

void mergeLayer(uint8_t* frame, const uint8_t* layer, const uint8_t* table)
{
    // Four pixels per step, stored as one 32-bit word.
    for (size_t i = 0; i < LayerMergedBytes; i += 4) {
        uint32_t f;
        uint32_t v;
        std::memcpy(&f, frame + i, 4);
        std::memcpy(&v, layer + i, 4);
        const uint32_t out = static_cast<uint32_t>(table[((v & 0xFF) << 8) | (f & 0xFF)]) |
                             static_cast<uint32_t>(table[((v >> 8 & 0xFF) << 8) | (f >> 8 & 0xFF)]) << 8 |
                             static_cast<uint32_t>(table[((v >> 16 & 0xFF) << 8) | (f >> 16 & 0xFF)]) << 16 |
                             static_cast<uint32_t>(table[((v >> 24) << 8) | (f >> 24)]) << 24;
        std::memcpy(frame + i, &out, 4);
    }
}

void textReset()
{
    TextPrinter.layer = nullptr;
    TextPrinter.layerBytes = 0;
    TextPrinter.index = 0;
    TextPrinter.cursor = 0;
    TextPrinter.lineDue = 0;
    std::memset(MergeTable, 0, sizeof MergeTable);
}

}  // namespace gfx
