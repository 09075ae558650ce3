// Small damaged files, one per kind of damage, built from the project's own
// writers. The committed copies in tests/data/malformed/ are these bytes;
// scripts/make-malformed.sh writes them again after a change here. The fuzz
// seed tool uses the sound builders too.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/picture.h"
#include "scene3d/scene.h"
#include "scene3d/scene_writer.h"

namespace testing_support {

using Bytes = std::vector<uint8_t>;

inline void putLe16(Bytes& out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void putLe32(Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void appendBe32(Bytes& out, uint32_t v)
{
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline void appendLe16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void appendLe32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// ---------------------------------------------------------------- XM modules

// One event of a pattern cell; effect 32 is a sync command (W), 0x0B a jump.
struct XmCell {
    uint8_t note = 0;
    uint8_t effect = 0;
    uint8_t param = 0;
    bool hasEffect = false;
};

struct XmPatternSpec {
    uint16_t rows = 0;
    std::vector<std::vector<XmCell>> cells;  // rows x channels (missing rows empty)
    // Set to write the packed size field by hand and drop the data's tail.
    int packedSizeOverride = -1;
    Bytes rawData;  // written instead of cells when not empty
};

struct XmSpec {
    uint16_t channels = 2;
    std::vector<uint8_t> orders{0};
    std::vector<XmPatternSpec> patterns;
    uint16_t patternCountOverride = 0;  // 0: the real count
    uint16_t songLengthOverride = 0;    // 0: the real length
};

// Packs a pattern the way trackers do: an empty cell is one byte 0x80, a cell
// with an effect 0x98/0x99 and its bytes.
inline Bytes packXmPattern(const XmPatternSpec& pattern, uint16_t channels)
{
    Bytes out;
    for (uint16_t row = 0; row < pattern.rows; ++row) {
        for (uint16_t channel = 0; channel < channels; ++channel) {
            XmCell cell;
            if (row < pattern.cells.size() && channel < pattern.cells[row].size()) cell = pattern.cells[row][channel];
            uint8_t fields = 0x80;
            if (cell.note) fields |= 0x01;
            if (cell.hasEffect) fields |= 0x08 | 0x10;
            out.push_back(fields);
            if (cell.note) out.push_back(cell.note);
            if (cell.hasEffect) {
                out.push_back(cell.effect);
                out.push_back(cell.param);
            }
        }
    }
    return out;
}

// A whole XM file (version 1.04) with no instruments.
inline Bytes writeXm(const XmSpec& spec)
{
    Bytes out(336, 0);
    std::memcpy(out.data(), "Extended Module: ", 17);
    std::memcpy(out.data() + 17, "damaged", 7);
    out[37] = 0x1A;
    std::memcpy(out.data() + 38, "dadado fixtures", 15);
    putLe16(out, 58, 0x0104);
    putLe32(out, 60, 276);
    putLe16(out, 64, spec.songLengthOverride ? spec.songLengthOverride : static_cast<uint16_t>(spec.orders.size()));
    putLe16(out, 66, 0);
    putLe16(out, 68, spec.channels);
    putLe16(out, 70,
            spec.patternCountOverride ? spec.patternCountOverride : static_cast<uint16_t>(spec.patterns.size()));
    putLe16(out, 72, 0);
    putLe16(out, 74, 1);
    putLe16(out, 76, 6);
    putLe16(out, 78, 125);
    for (size_t i = 0; i < spec.orders.size() && i < 256; ++i) out[80 + i] = spec.orders[i];
    for (const XmPatternSpec& pattern : spec.patterns) {
        const Bytes data = pattern.rawData.empty() ? packXmPattern(pattern, spec.channels) : pattern.rawData;
        appendLe32(out, 9);
        out.push_back(0);
        appendLe16(out, pattern.rows);
        appendLe16(out, pattern.packedSizeOverride >= 0 ? static_cast<uint16_t>(pattern.packedSizeOverride)
                                                        : static_cast<uint16_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

inline XmCell xmSync(uint8_t value) { return {0, 32, value, true}; }
inline XmCell xmJump(uint8_t position) { return {0, 0x0B, position, true}; }

// Two patterns of 16 rows, a sync on row 0 of each and one note, in order 0 1.
inline XmSpec soundXm()
{
    XmSpec spec;
    spec.orders = {0, 1};
    for (int p = 0; p < 2; ++p) {
        XmPatternSpec pattern;
        pattern.rows = 16;
        pattern.cells.assign(16, std::vector<XmCell>(2));
        pattern.cells[0][1] = xmSync(static_cast<uint8_t>(p + 1));
        pattern.cells[4][0].note = 49;
        spec.patterns.push_back(pattern);
    }
    return spec;
}

// ------------------------------------------------------------------ archives

inline Bytes archiveWith(const std::vector<data::ArchiveMember>& members)
{
    Bytes out;
    std::string error;
    data::buildArchive(members, out, error);
    return out;
}

inline Bytes smallScx(int width, int height)
{
    std::vector<uint8_t> palette(768), pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i + 1);
    return data::encodeScx(width, height, palette.data(), pixels.data());
}

// The directory's entry `index` of an archive image (offset of its record).
inline size_t entryAt(const Bytes& archive, int index)
{
    return archive.size() - data::ArchiveTrailerBytes - data::ArchiveDirectoryBytes +
           static_cast<size_t>(index) * data::ArchiveEntrySize;
}

// --------------------------------------------------------------- 3DS scenes

// A main chunk and an editor chunk around `objects`, each a ready chunk.
inline Bytes sceneAround(const std::vector<Bytes>& editorChildren)
{
    scene3d::ChunkWriter w;
    w.begin(scene3d::ChunkMain);
    w.begin(scene3d::ChunkEditor);
    for (const Bytes& child : editorChildren)
        for (uint8_t b : child) w.u8(b);
    w.end();
    w.end();
    return w.bytes();
}

inline Bytes namedTriangle(const std::string& name, uint16_t vertexCountField = 3,
                           std::array<uint16_t, 3> face = {0, 1, 2}, uint16_t faceCountField = 1)
{
    scene3d::ChunkWriter w;
    w.begin(scene3d::ChunkNamedObject);
    w.text(name);
    w.begin(scene3d::ChunkTriangleMesh);
    w.begin(scene3d::ChunkVertexList);
    w.u16(vertexCountField);
    for (int i = 0; i < 3; ++i) {
        w.f32(static_cast<float>(i));
        w.f32(0.0f);
        w.f32(1.0f);
    }
    w.end();
    w.begin(scene3d::ChunkFaceList);
    w.u16(faceCountField);
    for (uint16_t index : face) w.u16(index);
    w.u16(7);
    w.end();
    w.end();
    w.end();
    return w.bytes();
}

// A raw chunk header with any length, and its body.
inline Bytes rawChunk(uint16_t id, uint32_t length, const Bytes& body = {})
{
    Bytes out;
    appendLe16(out, id);
    appendLe32(out, length);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// ------------------------------------------------------------ the fixtures

struct MalformedFixture {
    std::string file;
    Bytes bytes;
};

// A PNG chunk: its length, its type and data, and their CRC-32.
inline void appendPngChunk(Bytes& out, const char* type, const Bytes& data)
{
    appendBe32(out, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t byte : body) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    out.insert(out.end(), body.begin(), body.end());
    appendBe32(out, ~crc);
}

inline std::vector<MalformedFixture> malformedFixtures()
{
    std::vector<MalformedFixture> out;
    const std::vector<data::ArchiveMember> two = {{"a.scx", smallScx(4, 3)}, {"b.bin", Bytes(100, 0x5A)}};

    // Archives.
    {
        Bytes bytes = archiveWith(two);
        putLe32(bytes, bytes.size() - 4, static_cast<uint32_t>(-static_cast<int32_t>(bytes.size()) - 1));
        out.push_back({"archive-trailer-before-start.dat", bytes});
    }
    {
        Bytes bytes = archiveWith(two);
        putLe32(bytes, bytes.size() - 4, 0x7FFFFFFFu);
        out.push_back({"archive-trailer-past-end.dat", bytes});
    }
    {
        // -1124 plus 2^32: a distance that only points home if the sum wraps.
        Bytes bytes = archiveWith(two);
        putLe32(bytes, bytes.size() - 4, 0x80000000u);
        out.push_back({"archive-trailer-wraps.dat", bytes});
    }
    out.push_back({"archive-empty.dat", Bytes{}});
    out.push_back({"archive-shorter-than-trailer.dat", Bytes{0xA0, 0xFB, 0xFF}});
    {
        // A distance of 0: the directory would start at the file's end.
        Bytes bytes = archiveWith(two);
        putLe32(bytes, bytes.size() - 4, 0);
        out.push_back({"archive-directory-at-end.dat", bytes});
    }
    {
        // The trailer says -1124 but the file is only 600 bytes long.
        Bytes bytes(600, 0);
        putLe32(bytes, bytes.size() - 4, static_cast<uint32_t>(-1124));
        out.push_back({"archive-shorter-than-directory.dat", bytes});
    }
    {
        Bytes bytes = archiveWith(two);
        const size_t b = entryAt(bytes, 1);
        putLe32(bytes, b + 20, 5000);                                      // size
        putLe32(bytes, b + 24, static_cast<uint32_t>(bytes.size() - 10));  // offset
        out.push_back({"archive-member-past-end.dat", bytes});
    }
    {
        Bytes bytes = archiveWith(two);
        const size_t b = entryAt(bytes, 0);
        putLe32(bytes, b + 20, 0x200);        // size
        putLe32(bytes, b + 24, 0xFFFFFF00u);  // offset: start + size wraps to 0x100
        out.push_back({"archive-member-wraps.dat", bytes});
    }
    {
        // The name fills its field. The member is 256 bytes long, so the byte
        // after the field (the size's lowest) is 0: a reader that ran on past
        // the field would find "abcdefghijklmnopqrst".
        Bytes bytes = archiveWith({two[0], {"b.bin", Bytes(256, 0x5A)}});
        std::memcpy(bytes.data() + entryAt(bytes, 1), "abcdefghijklmnopqrst", 20);
        out.push_back({"archive-name-unterminated.dat", bytes});
    }

    // Pictures (SCX members).
    {
        Bytes bytes = smallScx(4, 3);
        putLe16(bytes, 4, 0);
        out.push_back({"picture-zero-wide.scx", bytes});
    }
    {
        Bytes bytes = smallScx(2, 2);
        putLe16(bytes, 4, 0xFFFF);
        putLe16(bytes, 6, 0xFFFF);
        out.push_back({"picture-65535x65535.scx", bytes});
    }
    {
        Bytes bytes = smallScx(2, 2);
        putLe16(bytes, 4, 4096);
        putLe16(bytes, 6, 4096);
        out.push_back({"picture-4096x4096-tiny-body.scx", bytes});
    }
    {
        Bytes bytes = smallScx(2, 2);
        putLe16(bytes, 4, 4097);
        putLe16(bytes, 6, 1);
        out.push_back({"picture-4097-wide.scx", bytes});
    }
    {
        Bytes bytes = smallScx(4, 3);
        bytes.resize(6);
        out.push_back({"picture-short-header.scx", bytes});
    }
    out.push_back({"picture-5000x2.scx", smallScx(5000, 2)});
    {
        Bytes bytes = smallScx(40, 30);
        bytes.resize(bytes.size() - 700);
        out.push_back({"picture-short-body.scx", bytes});
    }
    {
        Bytes bytes = smallScx(3, 5);
        putLe16(bytes, 4, static_cast<uint16_t>(-3));
        out.push_back({"picture-negative-count.scx", bytes});
    }
    {
        Bytes bytes = smallScx(2, 2);
        putLe16(bytes, 4, 4097);
        putLe16(bytes, 6, 4096);
        out.push_back({"picture-past-pixel-limit.scx", bytes});
    }

    // Palette and cube members.
    {
        Bytes bytes(100);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 64);
        out.push_back({"palette-short.pal", bytes});
    }
    out.push_back({"cube-short.ccb", Bytes(1000, 0x21)});

    // 3DS scenes.
    for (uint32_t length = 0; length <= 5; ++length) {
        out.push_back({"scene-chunk-length-" + std::to_string(length) + ".3ds",
                       sceneAround({rawChunk(0xB000, length), namedTriangle("after")})});
    }
    {
        Bytes bytes = sceneAround({namedTriangle("inside")});
        // The main chunk too short for its own header: its walk reads nothing.
        Bytes shortMain = bytes;
        putLe32(shortMain, 2, 3);
        out.push_back({"scene-main-length-3.3ds", shortMain});
    }
    {
        Bytes overlong = namedTriangle("overlong");
        putLe32(overlong, 2, static_cast<uint32_t>(overlong.size() + 100));
        out.push_back({"scene-child-longer-than-parent.3ds", sceneAround({namedTriangle("first"), overlong})});
    }
    out.push_back(
        {"scene-counts-larger-than-chunk.3ds", sceneAround({namedTriangle("counts", 30000, {0, 1, 2}, 20000)})});
    out.push_back(
        {"scene-face-index-past-vertices.3ds", sceneAround({namedTriangle("faces", 3, {100, 40000, 65535})})});
    {
        // A named object whose mesh holds 3000 meshes, each inside the last.
        scene3d::ChunkWriter w;
        w.begin(scene3d::ChunkNamedObject);
        w.text("deep");
        for (int depth = 0; depth < 3000; ++depth) w.begin(scene3d::ChunkTriangleMesh);
        w.begin(scene3d::ChunkVertexList);
        w.u16(0);
        w.end();
        for (int depth = 0; depth < 3000; ++depth) w.end();
        w.end();
        out.push_back({"scene-deep-nesting.3ds", sceneAround({w.bytes()})});
    }
    {
        Bytes bytes = sceneAround({namedTriangle("x")});
        bytes[0] = 0x3D;
        out.push_back({"scene-not-3ds.3ds", bytes});
    }
    {
        // The object's name runs to the end of its chunk with no zero byte.
        scene3d::ChunkWriter w;
        w.begin(scene3d::ChunkNamedObject);
        for (int i = 0; i < 120; ++i) w.u8(static_cast<uint8_t>('a' + i % 26));
        w.end();
        out.push_back({"scene-name-unterminated.3ds", sceneAround({w.bytes(), namedTriangle("next")})});
    }

    {
        // Found by the scene fuzzer: a mapping sized by one vertex list, then a
        // shorter vertex list.
        scene3d::ChunkWriter w;
        w.begin(scene3d::ChunkNamedObject);
        w.text("kartta");
        w.begin(scene3d::ChunkTriangleMesh);
        w.begin(scene3d::ChunkVertexList);
        w.u16(3);
        for (int i = 0; i < 9; ++i) w.f32(static_cast<float>(i));
        w.end();
        w.begin(scene3d::ChunkMapping);
        w.u16(3);
        for (int i = 0; i < 6; ++i) w.f32(0.5f);
        w.end();
        w.begin(scene3d::ChunkVertexList);
        w.u16(1);
        for (int i = 0; i < 3; ++i) w.f32(1.0f);
        w.end();
        w.end();
        w.end();
        out.push_back({"scene-mapping-outlives-vertices.3ds", sceneAround({w.bytes()})});
    }
    {
        // A scene whose directory entry and chunks all claim 2 GB, with three
        // vertices in the file and a count of 32767.
        Bytes scene = sceneAround({namedTriangle("claims", 32767)});
        const size_t vertexList = 6 + 6 + 6 + 7 + 6 + 6;  // main, editor, object + "claims", mesh, list
        for (size_t chunk : {size_t{0}, size_t{6}, size_t{12}, size_t{12 + 6 + 7}, vertexList - 6})
            putLe32(scene, chunk + 2, 0x7FFFFFF0u - static_cast<uint32_t>(chunk));
        scene.resize(vertexList + 2 + 36);  // the count and three vertices, nothing after
        Bytes archive = archiveWith({{"dadado.3ds", scene}});
        putLe32(archive, entryAt(archive, 0) + 20, 0x7FFFFFFFu);
        out.push_back({"archive-scene-claims-past-file.dat", archive});
    }

    // XM modules.
    {
        Bytes bytes = writeXm(soundXm());
        bytes.resize(70);
        out.push_back({"xm-truncated-header.xm", bytes});
    }
    {
        XmSpec spec = soundXm();
        spec.patterns[1].rows = 0;
        spec.patterns[1].cells.clear();
        out.push_back({"xm-rows-0.xm", writeXm(spec)});
    }
    {
        XmSpec spec = soundXm();
        spec.patterns[1].rows = 257;
        spec.patterns[1].cells.resize(257, std::vector<XmCell>(2));
        out.push_back({"xm-rows-257.xm", writeXm(spec)});
    }
    {
        // The last row's first cell promises note, instrument, volume and
        // effect, and only one byte follows.
        XmSpec spec = soundXm();
        Bytes data = packXmPattern(spec.patterns[1], spec.channels);
        data.resize(data.size() - 2);  // the last row's two empty cells
        data.push_back(0x9F);
        data.push_back(49);
        spec.patterns[1].rawData = data;
        out.push_back({"xm-packed-overrun.xm", writeXm(spec)});
    }
    {
        // Position 0 jumps to 1, position 1 jumps back to 0.
        XmSpec spec = soundXm();
        spec.patterns[0].cells[8][0] = xmJump(1);
        spec.patterns[1].cells[8][0] = xmJump(0);
        out.push_back({"xm-jump-cycle.xm", writeXm(spec)});
    }
    {
        XmSpec spec = soundXm();
        spec.channels = 65;
        out.push_back({"xm-65-channels.xm", writeXm(spec)});
    }
    {
        XmSpec spec = soundXm();
        spec.patternCountOverride = 257;
        out.push_back({"xm-257-patterns.xm", writeXm(spec)});
    }

    // PNG files (png2scx's reader).
    {
        // 42 bytes claiming 11008x6943 16-bit grey pixels, then an IDAT cut
        // short: the fuzzer's find that asked for 305 MB.
        Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        Bytes header;
        appendBe32(header, 11008);
        appendBe32(header, 6943);
        header.insert(header.end(), {16, 0, 0, 0, 0});
        appendPngChunk(png, "IHDR", header);
        appendBe32(png, 11);
        png.insert(png.end(), {'I', 'D', 'A', 'T', 0x97});
        out.push_back({"png-claims-huge-size.png", png});
    }

    // Modules of other formats whose title length, read as a signed 32-bit
    // number, is negative: cut off by the file's end, or 2 GiB and more.
    {
        Bytes med = {'M', 'M', 'D', '1'};
        med.resize(32, 0);
        appendBe32(med, 64);  // the expansion block, whose title offset and length sit 44 bytes on
        med.resize(108, 0);
        appendBe32(med, 120);
        appendBe32(med, 0xFFFFFFF0u);
        med.resize(600, 'A');
        out.push_back({"med-title-2gib.med", med});
        // Four bytes: the signature and nothing after.
        out.push_back({"med-title-cut.med", Bytes{'M', 'M', 'D', '3'}});
        Bytes masi = {'P', 'S', 'M', ' ', 0x10, 0, 0, 0, 'F', 'I', 'L', 'E'};
        masi.resize(20, 0);  // a skip of nothing to the first chunk
        for (const char c : {'T', 'I', 'T', 'L'}) masi.push_back(static_cast<uint8_t>(c));
        appendLe32(masi, 0xFFFFFFF0u);
        masi.resize(600, 'A');
        out.push_back({"masi-title-2gib.psm", masi});
    }
    return out;
}

}  // namespace testing_support
