// dadado-fontconv: the glyphs of code page 437, 8x16, taken from Linux console
// fonts (PSF version 1 or 2, gzipped or not, with a Unicode table) and written
// as a C++ table for the text screen. Each character comes from the first font
// that has it. Usage: dadado-fontconv OUT.cpp FONT.psf.gz [FONT.psf.gz...]
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/bytes.h"
#include "platform/console.h"

namespace {

constexpr int GlyphHeight = 16;

// What the characters below 32 and 127 look like on the screen.
constexpr uint32_t ControlPictures[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr uint32_t House = 0x2302;

// Shapes some fonts list under a neighbouring code point only.
uint32_t alternative(uint32_t cp)
{
    switch (cp) {
    case 0x25BA: return 0x25B6;
    case 0x25C4: return 0x25C0;
    default: return 0;
    }
}

struct Font {
    std::string name;
    std::vector<uint8_t> glyphs;  // 16 bytes each
    std::map<uint32_t, size_t> index;
};

bool readAll(const char* path, std::vector<uint8_t>& data)
{
    gzFile in = gzopen(path, "rb");
    if (!in) return false;
    uint8_t buffer[65536];
    int n = 0;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0) data.insert(data.end(), buffer, buffer + n);
    const bool ok = n == 0;
    gzclose(in);
    return ok;
}

// Decodes one UTF-8 sequence of a PSF2 table; false at a malformed one.
bool utf8(const std::vector<uint8_t>& d, size_t& at, size_t end, uint32_t& cp)
{
    const uint8_t b = d[at];
    int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || at + 1 + more > end) return false;
    cp = more == 0 ? b : b & (0x3F >> more);
    for (int i = 1; i <= more; ++i) cp = cp << 6 | (d[at + i] & 0x3F);
    at += 1 + more;
    return true;
}

bool load(const char* path, Font& font, std::string& error)
{
    std::vector<uint8_t> d;
    if (!readAll(path, d)) return error = "cannot read", false;
    font.name = path;
    size_t count = 0, height = 0, bytesPerGlyph = 0, glyphsAt = 0;
    bool psf2 = false;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        count = (d[2] & 1) ? 512 : 256;
        if (!(d[2] & 2)) return error = "has no Unicode table", false;
        height = bytesPerGlyph = d[3];
        glyphsAt = 4;
    } else if (d.size() >= 32 && data::le32(d.data()) == 0x864AB572u) {
        psf2 = true;
        glyphsAt = data::le32(d.data() + 8);
        if (!(data::le32(d.data() + 12) & 1)) return error = "has no Unicode table", false;
        count = data::le32(d.data() + 16);
        bytesPerGlyph = data::le32(d.data() + 20);
        height = data::le32(d.data() + 24);
        if (data::le32(d.data() + 28) != 8) return error = "is not 8 pixels wide", false;
    } else {
        return error = "is not a PSF font", false;
    }
    if (height != GlyphHeight || bytesPerGlyph != GlyphHeight) return error = "is not 16 pixels high", false;
    if (count > 4096 || glyphsAt > d.size() || (d.size() - glyphsAt) / bytesPerGlyph < count)
        return error = "is shorter than its glyphs", false;
    font.glyphs.assign(d.begin() + static_cast<long>(glyphsAt),
                       d.begin() + static_cast<long>(glyphsAt + count * bytesPerGlyph));
    // The table: for each glyph its code points, up to a terminator; sequences
    // (combined characters) are skipped.
    size_t at = glyphsAt + count * bytesPerGlyph;
    for (size_t glyph = 0; glyph < count && at < d.size(); ++glyph) {
        bool sequence = false;
        while (at < d.size()) {
            uint32_t cp = 0;
            if (psf2) {
                if (d[at] == 0xFF) {
                    ++at;
                    break;
                }
                if (d[at] == 0xFE) {
                    sequence = true;
                    ++at;
                    continue;
                }
                if (!utf8(d, at, d.size(), cp)) return error = "has a broken Unicode table", false;
            } else {
                if (at + 1 >= d.size()) {
                    at = d.size();
                    break;
                }
                cp = uint32_t{d[at]} | uint32_t{d[at + 1]} << 8;
                at += 2;
                if (cp == 0xFFFF) break;
                if (cp == 0xFFFE) {
                    sequence = true;
                    continue;
                }
            }
            if (!sequence) font.index.emplace(cp, glyph);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: dadado-fontconv OUT.cpp FONT.psf.gz [FONT.psf.gz...]\n");
        return 2;
    }
    std::vector<Font> fonts;
    for (int i = 2; i < argc; ++i) {
        Font font;
        std::string error;
        if (!load(argv[i], font, error)) {
            std::fprintf(stderr, "dadado-fontconv: %s %s\n", argv[i], error.c_str());
            return 1;
        }
        fonts.push_back(std::move(font));
    }
    std::string out = "// Made by dadado-fontconv from Linux console fonts; do not edit.\n"
                      "#include \"host/window/text_render.h\"\n\n"
                      "namespace host {\n\n"
                      "const uint8_t Cp437Font[256][16] = {\n";
    int missing = 0;
    for (int ch = 0; ch < 256; ++ch) {
        uint32_t cp = ch < 32 ? ControlPictures[ch] : ch == 127 ? House : platform::cp437CodePoint(uint8_t(ch));
        const uint8_t* glyph = nullptr;
        static const uint8_t blank[GlyphHeight] = {};
        if (ch == 0 || ch == 0x20 || ch == 0xFF) glyph = blank;
        for (const uint32_t want : {cp, alternative(cp)}) {
            for (const Font& font : fonts) {
                if (glyph || !want) break;
                const auto found = font.index.find(want);
                if (found != font.index.end()) glyph = font.glyphs.data() + found->second * GlyphHeight;
            }
        }
        if (!glyph) {
            std::fprintf(stderr, "dadado-fontconv: no font has U+%04X (code page 437 character %d)\n",
                         static_cast<unsigned>(cp), ch);
            ++missing;
            glyph = blank;
        }
        out += "    {";
        for (int row = 0; row < GlyphHeight; ++row) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X%s", glyph[row], row + 1 < GlyphHeight ? ", " : "");
            out += hex;
        }
        char comment[32];
        std::snprintf(comment, sizeof comment, "},  // %d\n", ch);
        out += comment;
    }
    out += "};\n\n}  // namespace host\n";
    if (missing) return 1;
    const std::string temporary = std::string(argv[1]) + ".tmp";
    std::ofstream file(temporary, std::ios::binary);
    file << out;
    file.close();
    if (!file || std::rename(temporary.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "dadado-fontconv: cannot write %s\n", argv[1]);
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
