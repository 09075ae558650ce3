#include "gfx/text.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
        const size_t rowStart = (static_cast<size_t>(topOffset) + TextPrinter.cursor) * static_cast<size_t>(LayerPitch);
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
                const size_t n = TextPrinter.layerBytes < LayerMergedBytes ? TextPrinter.layerBytes : LayerMergedBytes;
                std::memset(TextPrinter.layer, 0, n);
            }
            TextPrinter.cursor = 0;
        }
        TextPrinter.index += 1;
        TextPrinter.cursor += GlyphSize;
    }
    TextPrinter.lineDue = 0;
}

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DADADO_MERGE_SIMD 1

// Whether the table is what buildMergeTable makes: row 0 the identity, rows 1
// and 2 one colour each.
bool plainMergeTable(const uint8_t* table)
{
    for (int i = 0; i < 256; ++i)
        if (table[i] != i || table[256 + i] != table[256] || table[512 + i] != table[512]) return false;
    return true;
}

// Layer values 0 to 2 against a plain table are a select, 32 pixels at a time.
// A block with no text is left alone; a block holding any other layer value
// goes through the table pixel by pixel.
__attribute__((target("avx2"))) void mergePlainAvx2(uint8_t* frame, const uint8_t* layer, const uint8_t* table)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i two = _mm256_set1_epi8(static_cast<char>(LightValue));
    const __m256i dark = _mm256_set1_epi8(static_cast<char>(table[256]));
    const __m256i light = _mm256_set1_epi8(static_cast<char>(table[512]));
    for (size_t i = 0; i < LayerMergedBytes; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layer + i));
        if (_mm256_testz_si256(v, v)) continue;
        if (!_mm256_testz_si256(_mm256_subs_epu8(v, two), _mm256_subs_epu8(v, two))) {
            for (size_t j = i; j < i + 32; ++j) frame[j] = table[(size_t{layer[j]} << 8) | frame[j]];
            continue;
        }
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + i));
        const __m256i lit = _mm256_blendv_epi8(light, dark, _mm256_cmpeq_epi8(v, one));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(frame + i),
                            _mm256_blendv_epi8(f, lit, _mm256_cmpgt_epi8(v, zero)));
    }
}

#endif

}  // namespace

void mergeLayer(uint8_t* frame, const uint8_t* layer, const uint8_t* table)
{
#if defined(DADADO_MERGE_SIMD)
    if (plainMergeTable(table)) {
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2) {
            mergePlainAvx2(frame, layer, table);
            return;
        }
    }
#endif
    // Where layer value 0 leaves a pixel as it is, eight pixels with no text
    // are left alone at once (most of the layer is empty).
    static_assert(LayerMergedBytes % 8 == 0);
    bool keepsUnderEmpty = true;
    for (int i = 0; i < 256 && keepsUnderEmpty; ++i) keepsUnderEmpty = table[i] == i;
    if (keepsUnderEmpty) {
        for (size_t i = 0; i < LayerMergedBytes; i += 8) {
            uint64_t word;
            std::memcpy(&word, layer + i, sizeof word);
            if (word == 0) continue;
            for (size_t j = i; j < i + 8; ++j) frame[j] = table[(size_t{layer[j]} << 8) | frame[j]];
        }
        return;
    }
    for (size_t i = 0; i < LayerMergedBytes; ++i) frame[i] = table[(size_t{layer[i]} << 8) | frame[i]];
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
