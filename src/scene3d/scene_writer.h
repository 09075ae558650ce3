// Writing 3D Studio scenes: the chunk layout the reader understands, for the
// forge and for tests that need a file of a given shape.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scene3d {

// Little-endian chunk builder. begin() opens a chunk and end() closes the
// innermost one, filling in its length.
class ChunkWriter {
public:
    void begin(uint16_t id);
    void end();
    void u8(uint8_t value);
    void u16(uint16_t value);
    void u32(uint32_t value);
    void f32(float value);
    void text(const std::string& zeroTerminated);  // the bytes and a zero
    // Overwrites the length of the chunk whose header starts at `chunkStart`.
    void patchLength(size_t chunkStart, uint32_t length);
    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<size_t> open_;
};

struct SceneObject {
    std::string name;
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<uint16_t, 3>> faces;
    std::vector<std::array<float, 2>> mapping;       // empty: no mapping chunk
    std::optional<std::array<float, 12>> localAxes;  // X, Y, Z axis, origin
};

// A whole file: main, editor, then one named object with one triangle mesh per
// object, in order. Counts above 65535 are the caller's fault (asserted).
std::vector<uint8_t> writeScene(const std::vector<SceneObject>& objects);

}  // namespace scene3d
