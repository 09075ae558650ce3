#include "scene3d/scene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "data/archive.h"
#include "data/bytes.h"
#include "platform/console.h"

namespace scene3d {
namespace {

Scene theScene;
data::MemberHandle* member = nullptr;
bool memberOpen = false;
char objectName[ObjectNameField] = {};

uint32_t position() { return static_cast<uint32_t>(data::tellMember(member)); }

void seekTo(uint32_t offset) { data::seekMember(member, static_cast<int32_t>(offset), 0); }

// Every field is fetched little-endian from its own read; a short read at the
// end of the member leaves zeros.
uint16_t readU16()
{
    uint8_t b[2] = {};
    data::readMember(b, 2, 1, member);
    return data::le16(b);
}

uint32_t readU32()
{
    uint8_t b[4] = {};
    data::readMember(b, 4, 1, member);
    return data::le32(b);
}

float floatAt(const uint8_t* b) { return std::bit_cast<float>(data::le32(b)); }

float readFloat()
{
    uint8_t b[4] = {};
    data::readMember(b, 4, 1, member);
    return floatAt(b);
}

// trunc(value x 8 x 256). The product of a float and a power of two is exact;
// values no 32-bit integer can hold saturate, and NaN counts as 0.
int32_t toMappingUnits(float value)
{
    const double scaled = static_cast<double>(value) * 8.0 * 256.0;
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483648.0) return std::numeric_limits<int32_t>::max();
    if (scaled <= -2147483649.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

Matrix4 identity()
{
    Matrix4 m;
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

void readChunkHeader(ChunkHeader& header)
{
    header.start = position();
    header.id = readU16();
    header.length = readU32();
    header.end = header.start + header.length;
}

// Walks the children between the read position and the parent's end, handing
// each child that lies wholly inside the parent to `interpret` and moving to
// the child's end afterwards, however much of it was read. A child too short
// for its own header, or reaching past its parent, ends the walk.
template <typename Interpret>
void walkChildren(uint32_t parentEnd, Interpret&& interpret)
{
    while (position() < parentEnd) {
        if (parentEnd - position() < ChunkHeaderBytes) return;
        ChunkHeader child;
        readChunkHeader(child);
        if (child.length < ChunkHeaderBytes) return;
        if (static_cast<uint64_t>(child.start) + child.length > parentEnd) return;
        interpret(child);
        seekTo(child.end);
    }
}

// A count as the file gives it, as a signed 16-bit number. It is trusted as
// far as the file goes: entries may run on past the chunk into whatever
// follows it, but none is made for bytes the file does not hold.
int32_t heldCount(int32_t count, uint32_t entryBytes)
{
    if (count <= 0) return 0;
    const int64_t inFile = data::memberBytesAvailable(member) / entryBytes;
    return static_cast<int32_t>(std::min<int64_t>(count, inFile));
}

void readVertexList(Mesh& mesh)
{
    const int32_t count = heldCount(static_cast<int16_t>(readU16()), 12);
    mesh.vertexCount = count;
    mesh.vertices.assign(static_cast<size_t>(count), VertexSlot{});
    for (VertexSlot& slot : mesh.vertices) {
        uint8_t b[12] = {};
        data::readMember(b, 12, 1, member);
        slot.x = floatAt(b);
        slot.y = floatAt(b + 4);
        slot.z = floatAt(b + 8);
    }
}

void readFaceList(Mesh& mesh)
{
    const int32_t count = heldCount(static_cast<int16_t>(readU16()), 8);
    mesh.faceCount = count;
    mesh.faces.assign(static_cast<size_t>(count), Face{});
    for (Face& face : mesh.faces) {
        face.a = static_cast<int16_t>(readU16());
        face.b = static_cast<int16_t>(readU16());
        face.c = static_cast<int16_t>(readU16());
        readU16();  // the edge flags are of no use here
    }
}

void readMapping(Mesh& mesh)
{
    const uint32_t count = readU16();
    mesh.mapping.assign(static_cast<size_t>(mesh.vertexCount), MappingEntry{});
    // Entries past the mesh's vertices have no slot and are not read.
    const int32_t stored =
        heldCount(static_cast<int32_t>(std::min<uint32_t>(count, static_cast<uint32_t>(mesh.vertexCount))), 8);
    for (int32_t i = 0; i < stored; ++i) {
        mesh.mapping[static_cast<size_t>(i)].u = toMappingUnits(readFloat());
        mesh.mapping[static_cast<size_t>(i)].v = toMappingUnits(readFloat());
    }
}

void readLocalAxes(Mesh& mesh)
{
    // Twelve floats whatever the chunk's length; each is read over the value
    // already there, so one the file has no bytes for keeps the identity's.
    mesh.meshMatrix = identity();
    for (int k = 0; k < 12; ++k) {
        float& element = mesh.meshMatrix.m[k % 3][k / 3];
        uint8_t b[4];
        std::memcpy(b, &element, 4);
        data::readMember(b, 4, 1, member);
        element = floatAt(b);
    }
}

void readTriangleMesh(const ChunkHeader& chunk)
{
    theScene.push_front(Mesh{});
    Mesh& mesh = theScene.front();
    walkChildren(chunk.end, [&mesh](const ChunkHeader& child) {
        switch (child.id) {
        case ChunkVertexList: readVertexList(mesh); break;
        case ChunkFaceList: readFaceList(mesh); break;
        case ChunkMapping: readMapping(mesh); break;
        case ChunkLocalAxes: readLocalAxes(mesh); break;
        default: break;
        }
    });
    // objectName always ends in a zero within its field; the mesh keeps at
    // most 39 characters of it.
    std::fill(mesh.name.begin(), mesh.name.end(), '\0');
    for (int i = 0; i < MeshNameField - 1 && objectName[i] != '\0'; ++i)
        mesh.name[static_cast<size_t>(i)] = objectName[i];
}

void readNamedObject(const ChunkHeader& chunk)
{
    // The name is read to its zero byte, which the file's end gives too; what
    // does not fit the buffer is read and dropped.
    int kept = 0;
    while (true) {
        uint8_t c = 0;
        data::readMember(&c, 1, 1, member);
        if (c == 0) break;
        if (kept < ObjectNameField - 1) objectName[kept++] = static_cast<char>(c);
    }
    objectName[kept] = '\0';
    walkChildren(chunk.end, [](const ChunkHeader& child) {
        if (child.id == ChunkTriangleMesh) readTriangleMesh(child);
    });
}

void notA3dsFile()
{
    platform::consolePrint("Error: Input file not a 3DS file!");
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace

int loadScene(const char* memberName)
{
    theScene.clear();
    member = data::openMember(memberName);
    memberOpen = member != nullptr;
    if (!memberOpen) return 0;

    seekTo(0);
    ChunkHeader main;
    readChunkHeader(main);
    if (main.id != ChunkMain) notA3dsFile();

    // The main chunk is walked to its own end, even past the member's: reads
    // there take the bytes that follow it in the archive file.
    walkChildren(main.end, [](const ChunkHeader& child) {
        if (child.id != ChunkEditor) return;
        walkChildren(child.end, [](const ChunkHeader& object) {
            if (object.id == ChunkNamedObject) readNamedObject(object);
        });
    });

    data::closeMember(member);
    member = nullptr;
    memberOpen = false;

    for (Mesh& mesh : theScene) {
        mesh.orientation = identity();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) mesh.orientation.m[row][column] = mesh.meshMatrix.m[row][column];
    }
    return 1;
}

const Scene& scene() { return theScene; }

void sceneReset() { theScene.clear(); }

}  // namespace scene3d
