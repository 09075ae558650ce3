/*
 * Builds a 3DS file in memory as a tree of nested chunks, each an id and a length followed by its
 * contents. A chunk's length is unknown until its children are written, so begin() puts down a
 * zero and stacks the chunk's start, and end() patches the innermost open one. Each begin()
 * therefore needs its own end(), after everything that belongs inside. writeScene() uses this to
 * write objects in the layout that loadScene() walks.
 */
#include "scene3d/scene_writer.h"

#include <bit>
#include <cassert>

#include "scene3d/scene.h"

namespace scene3d {

void ChunkWriter::begin(uint16_t id)
{
    // Kept as an offset, because the buffer may move as it grows.
    open_.push_back(bytes_.size());
    u16(id);
    u32(0);
}

void ChunkWriter::end()
{
    assert(!open_.empty());
    const size_t start = open_.back();
    open_.pop_back();
    // The length counts the 6-byte header too: a chunk holding one u32 gets 10.
    patchLength(start, static_cast<uint32_t>(bytes_.size() - start));
}

void ChunkWriter::u8(uint8_t value) { bytes_.push_back(value); }

void ChunkWriter::u16(uint16_t value)
{
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

void ChunkWriter::u32(uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(value >> shift));
}

void ChunkWriter::f32(float value) { u32(std::bit_cast<uint32_t>(value)); }

void ChunkWriter::text(const std::string& zeroTerminated)
{
    for (char c : zeroTerminated) bytes_.push_back(static_cast<uint8_t>(c));
    bytes_.push_back(0);
}

void ChunkWriter::patchLength(size_t chunkStart, uint32_t length)
{
    assert(chunkStart + ChunkHeaderBytes <= bytes_.size());
    // The length sits behind the 2-byte id, low byte first.
    for (int i = 0; i < 4; ++i)
        bytes_[chunkStart + 2 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * i));
}

std::vector<uint8_t> writeScene(const std::vector<SceneObject>& objects)
{
    ChunkWriter w;
    w.begin(ChunkMain);
    w.begin(0x0002);  // file version, read by other tools
    w.u32(3);
    w.end();
    w.begin(ChunkEditor);
    w.begin(0x3D3E);  // mesh version
    w.u32(3);
    w.end();
    for (const SceneObject& object : objects) {
        // Counts are stored in 16 bits; 65536 entries would be written as 0.
        assert(object.vertices.size() <= 0xFFFF && object.faces.size() <= 0xFFFF && object.mapping.size() <= 0xFFFF);
        w.begin(ChunkNamedObject);
        w.text(object.name);
        w.begin(ChunkTriangleMesh);
        w.begin(ChunkVertexList);
        w.u16(static_cast<uint16_t>(object.vertices.size()));
        for (const auto& v : object.vertices) {
            w.f32(v[0]);
            w.f32(v[1]);
            w.f32(v[2]);
        }
        w.end();
        // Mapping must come after the vertex list: the reader in scene.cpp sizes its mapping by
        // the vertices read so far and would keep none if it came first.
        if (!object.mapping.empty()) {
            w.begin(ChunkMapping);
            w.u16(static_cast<uint16_t>(object.mapping.size()));
            for (const auto& uv : object.mapping) {
                w.f32(uv[0]);
                w.f32(uv[1]);
            }
            w.end();
        }
        if (object.localAxes) {
            w.begin(ChunkLocalAxes);
            // The reader fills its matrix column by column: the float at index 4 goes to m[1][1],
            // the one at index 9 to m[0][3].
            for (float f : *object.localAxes) w.f32(f);
            w.end();
        }
        w.begin(ChunkFaceList);
        w.u16(static_cast<uint16_t>(object.faces.size()));
        for (const auto& f : object.faces) {
            w.u16(f[0]);
            w.u16(f[1]);
            w.u16(f[2]);
            w.u16(0x0007);  // all three edges visible
        }
        // One smoothing group for the whole mesh, so that other readers
        // share each vertex among its faces.
        w.begin(0x4150);
        for (size_t i = 0; i < object.faces.size(); ++i) w.u32(1);
        w.end();
        // Closes the face list, left open until here so that the smoothing chunk is its child and
        // counts in its length.
        w.end();
        w.end();  // triangle mesh
        w.end();  // named object
    }
    w.end();  // editor
    w.end();  // main
    return w.bytes();
}

}  // namespace scene3d
