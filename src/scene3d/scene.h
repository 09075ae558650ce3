// The 3D Studio scene: a list of triangle meshes read once at start-up from
// the archive member "dadado.3ds". Nothing draws it; it is kept to the end.
#pragma once

#include <array>
#include <cstdint>
#include <forward_list>
#include <vector>

namespace scene3d {

// Chunk ids the reader interprets, each only at its place in the tree.
inline constexpr uint16_t ChunkMain = 0x4D4D;
inline constexpr uint16_t ChunkEditor = 0x3D3D;
inline constexpr uint16_t ChunkNamedObject = 0x4000;
inline constexpr uint16_t ChunkTriangleMesh = 0x4100;
inline constexpr uint16_t ChunkVertexList = 0x4110;
inline constexpr uint16_t ChunkFaceList = 0x4120;
inline constexpr uint16_t ChunkMapping = 0x4140;
inline constexpr uint16_t ChunkLocalAxes = 0x4160;

inline constexpr uint32_t ChunkHeaderBytes = 6;
inline constexpr int MeshNameField = 40;    // 39 characters and the zero
inline constexpr int ObjectNameField = 80;  // 79 characters and the zero

struct ChunkHeader {
    uint32_t start = 0;   // position of the header's first byte in the member
    uint32_t end = 0;     // start + length
    uint32_t length = 0;  // as read
    uint16_t id = 0;      // as read
};

// Row by row: m[row][column].
struct Matrix4 {
    float m[4][4] = {};
};

struct VertexSlot {
    float x = 0, y = 0, z = 0;
    float unused[3] = {};  // room the show never fills
};

struct Face {
    int32_t a = 0, b = 0, c = 0;
};

// Texture coordinates in units of 1/2048.
struct MappingEntry {
    int32_t u = 0, v = 0;
};

struct Mesh {
    std::array<char, MeshNameField> name{};
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    Matrix4 meshMatrix;   // all zero without a local-axes chunk
    Matrix4 orientation;  // identity with meshMatrix's upper-left 3x3
    std::vector<VertexSlot> vertices;
    std::vector<Face> faces;
    std::vector<MappingEntry> mapping;
};

// Newest mesh first: the reverse of the order in the file.
using Scene = std::forward_list<Mesh>;

// Reads the named archive member into the scene. 1 when read, 0 when the
// archive has no such member (the scene is then empty). A member that is not
// a 3D Studio file prints "Error: Input file not a 3DS file!" and ends the
// program with status 1.
int loadScene(const char* memberName);

// The scene as the last loadScene left it.
const Scene& scene();

// Empties the scene (tests).
void sceneReset();

}  // namespace scene3d
