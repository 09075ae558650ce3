#include "scene3d/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "forge/second_half.h"
#include "scene3d/scene_writer.h"
#include "support/temp_archive.h"

namespace {

using scene3d::ChunkWriter;
using scene3d::Mesh;
using scene3d::SceneObject;
using testing_support::TempArchive;

std::vector<const Mesh*> loaded()
{
    std::vector<const Mesh*> meshes;
    for (const Mesh& mesh : scene3d::scene()) meshes.push_back(&mesh);
    return meshes;
}

// Puts the bytes into an archive as "dadado.3ds" and reads them.
int loadBytes(const std::vector<uint8_t>& bytes)
{
    TempArchive archive({{"other.pal", std::vector<uint8_t>(768, 9)}, {"dadado.3ds", bytes}});
    EXPECT_TRUE(archive.opened());
    return scene3d::loadScene("dadado.3ds");
}

std::string nameOf(const Mesh& mesh) { return std::string(mesh.name.data()); }

// Main and editor around whatever `body` writes.
std::vector<uint8_t> wrapped(const std::function<void(ChunkWriter&)>& body)
{
    ChunkWriter w;
    w.begin(scene3d::ChunkMain);
    w.begin(scene3d::ChunkEditor);
    body(w);
    w.end();
    w.end();
    return w.bytes();
}

TEST(SceneTest, TwoObjectsGiveTwoMeshesNewestFirst)
{
    SceneObject first{"first",
                      {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
                      {{0, 1, 2}},
                      {{0.5f, -0.25f}, {0.99999f, -0.0001f}, {0, 1}},
                      std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7}};
    SceneObject second{
        "second", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 3}}, {}, std::nullopt};
    ASSERT_EQ(loadBytes(scene3d::writeScene({first, second})), 1);

    const auto meshes = loaded();
    ASSERT_EQ(meshes.size(), 2u);
    const Mesh& b = *meshes[0];
    const Mesh& a = *meshes[1];
    EXPECT_EQ(nameOf(b), "second");
    EXPECT_EQ(nameOf(a), "first");

    EXPECT_EQ(a.vertexCount, 3);
    ASSERT_EQ(a.vertices.size(), 3u);
    EXPECT_EQ(a.vertices[1].x, 4.0f);
    EXPECT_EQ(a.vertices[1].y, 5.0f);
    EXPECT_EQ(a.vertices[2].z, 9.0f);
    ASSERT_EQ(a.faceCount, 1);
    EXPECT_EQ(a.faces[0].a, 0);
    EXPECT_EQ(a.faces[0].b, 1);
    EXPECT_EQ(a.faces[0].c, 2);  // the flags (7) never show

    // Mapping in 1/2048 units, truncated toward zero.
    ASSERT_EQ(a.mapping.size(), 3u);
    EXPECT_EQ(a.mapping[0].u, 1024);
    EXPECT_EQ(a.mapping[0].v, -512);
    EXPECT_EQ(a.mapping[1].u, 2047);
    EXPECT_EQ(a.mapping[1].v, 0);
    EXPECT_EQ(a.mapping[2].v, 2048);

    // Axes in columns 0..2, the origin in column 3, row 3 of the identity.
    const float expected[4][4] = {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(a.meshMatrix.m[r][c], expected[r][c]) << r << "," << c;
            EXPECT_EQ(a.orientation.m[r][c], r == c ? 1.0f : 0.0f) << r << "," << c;
        }

    // No local axes: an all-zero matrix, and an orientation that keeps only
    // the identity's last element.
    EXPECT_EQ(b.vertexCount, 4);
    EXPECT_EQ(b.faceCount, 2);
    EXPECT_TRUE(b.mapping.empty());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(b.meshMatrix.m[r][c], 0.0f);
            EXPECT_EQ(b.orientation.m[r][c], r == 3 && c == 3 ? 1.0f : 0.0f);
        }
}

TEST(SceneTest, LocalAxesGoToColumns)
{
    SceneObject object{"axes", {{0, 0, 0}}, {}, {}, std::array<float, 12>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
    ASSERT_EQ(loadBytes(scene3d::writeScene({object})), 1);
    const Mesh& mesh = scene3d::scene().front();
    for (int k = 0; k < 12; ++k) EXPECT_EQ(mesh.meshMatrix.m[k % 3][k / 3], static_cast<float>(k + 1));
    EXPECT_EQ(mesh.orientation.m[0][1], 4.0f);
    EXPECT_EQ(mesh.orientation.m[0][3], 0.0f);
    EXPECT_EQ(mesh.orientation.m[3][3], 1.0f);
}

TEST(SceneTest, MissingMemberLeavesAnEmptyScene)
{
    ASSERT_EQ(loadBytes(scene3d::writeScene({{"x", {{0, 0, 0}}, {}, {}, std::nullopt}})), 1);
    ASSERT_FALSE(scene3d::scene().empty());
    TempArchive archive({{"other.3ds", scene3d::writeScene({})}});
    EXPECT_EQ(scene3d::loadScene("dadado.3ds"), 0);
    EXPECT_TRUE(scene3d::scene().empty());
}

TEST(SceneTest, ObjectsAndChunksOutOfPlace)
{
    const auto bytes = wrapped([](ChunkWriter& w) {
        // A named object without a mesh makes none.
        w.begin(scene3d::ChunkNamedObject);
        w.text("lamp");
        w.begin(0x4600);  // a light
        w.f32(1);
        w.end();
        w.end();
        // A vertex list outside a mesh is stepped over.
        w.begin(scene3d::ChunkVertexList);
        w.u16(1);
        w.f32(1), w.f32(2), w.f32(3);
        w.end();
        // One object, two meshes, both named after it; the face list's own
        // sub-chunk is stepped over; the second vertex list replaces the first.
        w.begin(scene3d::ChunkNamedObject);
        w.text("twin");
        for (int m = 0; m < 2; ++m) {
            w.begin(scene3d::ChunkTriangleMesh);
            w.begin(scene3d::ChunkVertexList);
            w.u16(1);
            w.f32(9), w.f32(9), w.f32(9);
            w.end();
            w.begin(scene3d::ChunkFaceList);
            w.u16(1);
            w.u16(0), w.u16(0), w.u16(0), w.u16(0xFFFF);
            w.begin(scene3d::ChunkVertexList);  // inside the face list: not read
            w.u16(5);
            w.end();
            w.end();
            w.begin(scene3d::ChunkVertexList);
            w.u16(2);
            for (int i = 0; i < 6; ++i) w.f32(static_cast<float>(m * 10 + i));
            w.end();
            w.end();
        }
        w.end();
    });
    ASSERT_EQ(loadBytes(bytes), 1);
    const auto meshes = loaded();
    ASSERT_EQ(meshes.size(), 2u);
    for (int m = 0; m < 2; ++m) {
        const Mesh& mesh = *meshes[static_cast<size_t>(1 - m)];
        EXPECT_EQ(nameOf(mesh), "twin");
        ASSERT_EQ(mesh.vertexCount, 2);
        EXPECT_EQ(mesh.vertices[1].x, static_cast<float>(m * 10 + 3));
        EXPECT_EQ(mesh.faceCount, 1);
    }
}

// One mesh whose chunks `body` writes, inside a named object.
std::vector<uint8_t> oneMesh(const std::string& name, const std::function<void(ChunkWriter&)>& body)
{
    return wrapped([&](ChunkWriter& w) {
        w.begin(scene3d::ChunkNamedObject);
        w.text(name);
        w.begin(scene3d::ChunkTriangleMesh);
        body(w);
        w.end();
        w.end();
    });
}

void vertexList(ChunkWriter& w, int count)
{
    w.begin(scene3d::ChunkVertexList);
    w.u16(static_cast<uint16_t>(count));
    for (int i = 0; i < count * 3; ++i) w.f32(static_cast<float>(i));
    w.end();
}

TEST(SceneTest, OverLongChildIsNotReadAndEndsItsParent)
{
    size_t overLong = 0;
    const auto bytes = oneMesh("long", [&](ChunkWriter& w) {
        vertexList(w, 2);
        overLong = w.size();
        w.begin(scene3d::ChunkFaceList);
        w.u16(1);
        w.u16(0), w.u16(1), w.u16(1), w.u16(0);
        w.end();
        vertexList(w, 3);  // after the over-long chunk: never reached
        // The face list claims to run 1000 bytes past the mesh.
        w.patchLength(overLong, 1000);
    });
    ASSERT_EQ(loadBytes(bytes), 1);
    ASSERT_EQ(loaded().size(), 1u);
    const Mesh& mesh = scene3d::scene().front();
    EXPECT_EQ(mesh.faceCount, 0);
    EXPECT_EQ(mesh.vertexCount, 2);
    EXPECT_EQ(nameOf(mesh), "long");
}

TEST(SceneTest, ChunkShorterThanItsHeaderEndsItsParent)
{
    // Lengths 0 to 5 would move the walk backwards or nowhere. The payload 6
    // makes a walk that went on from 4 bytes in find a whole empty chunk there,
    // and then the second vertex list.
    for (uint32_t length = 0; length < 6; ++length) {
        size_t at = 0;
        const auto bytes = oneMesh("short", [&](ChunkWriter& w) {
            vertexList(w, 1);
            at = w.size();
            w.begin(0x4170);
            w.u32(6);
            w.end();
            vertexList(w, 4);
            w.patchLength(at, length);
        });
        ASSERT_EQ(loadBytes(bytes), 1) << length;
        ASSERT_EQ(loaded().size(), 1u);
        EXPECT_EQ(scene3d::scene().front().vertexCount, 1) << length;
    }
}

TEST(SceneTest, CountsRunOnPastTheChunkAsFarAsTheFileHolds)
{
    struct Case {
        const char* what;
        std::function<void(ChunkWriter&)> body;
        int vertices, faces, mapping;
    };
    const std::vector<Case> cases = {
        {"negative vertex count",
         [](ChunkWriter& w) {
             w.begin(scene3d::ChunkVertexList);
             w.u16(0x8000);
             w.end();
         },
         0, 0, 0},
        {"negative face count",
         [](ChunkWriter& w) {
             vertexList(w, 2);
             w.begin(scene3d::ChunkFaceList);
             w.u16(0xFFFF);
             w.end();
         },
         2, 0, 0},
        // The list is the member's last chunk; the archive's directory and
        // trailer, 1124 bytes, follow it in the file.
        {"vertex count beyond the chunk",
         [](ChunkWriter& w) {
             w.begin(scene3d::ChunkVertexList);
             w.u16(30000);
             for (int i = 0; i < 7; ++i) w.f32(1);  // two whole vertices and a bit
             w.end();
         },
         (28 + 1124) / 12, 0, 0},
        {"face count beyond the chunk",
         [](ChunkWriter& w) {
             vertexList(w, 3);
             w.begin(scene3d::ChunkFaceList);
             w.u16(20000);
             for (int i = 0; i < 4; ++i) w.u16(1);
             w.end();
         },
         3, (8 + 1124) / 8, 0},
        {"more mapping entries than vertices",
         [](ChunkWriter& w) {
             vertexList(w, 2);
             w.begin(scene3d::ChunkMapping);
             w.u16(5);
             for (int i = 0; i < 10; ++i) w.f32(0.25f);
             w.end();
         },
         2, 0, 2},
        {"mapping before the vertex list",
         [](ChunkWriter& w) {
             w.begin(scene3d::ChunkMapping);
             w.u16(2);
             for (int i = 0; i < 4; ++i) w.f32(0.25f);
             w.end();
             vertexList(w, 2);
         },
         2, 0, 0},
        {"mapping count beyond the chunk",
         [](ChunkWriter& w) {
             vertexList(w, 4);
             w.begin(scene3d::ChunkMapping);
             w.u16(4);
             for (int i = 0; i < 3; ++i) w.f32(0.25f);
             w.end();
         },
         4, 0, 4},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(loadBytes(oneMesh("held", c.body)), 1) << c.what;
        const Mesh& mesh = scene3d::scene().front();
        EXPECT_EQ(mesh.vertexCount, c.vertices) << c.what;
        EXPECT_EQ(mesh.vertices.size(), static_cast<size_t>(c.vertices)) << c.what;
        EXPECT_EQ(mesh.faceCount, c.faces) << c.what;
        EXPECT_EQ(mesh.faces.size(), static_cast<size_t>(c.faces)) << c.what;
        EXPECT_EQ(mesh.mapping.size(), static_cast<size_t>(c.mapping)) << c.what;
    }
}

TEST(SceneTest, OverCountsReadTheChunksThatFollow)
{
    // A face list that claims two faces and holds one: the second is the
    // header and first word of the vertex list after it, which is still read
    // in its turn. A mapping chunk that claims three entries and holds one
    // and a half reads on into the next chunk.
    size_t next = 0;
    std::vector<uint8_t> bytes = oneMesh("over", [&](ChunkWriter& w) {
        vertexList(w, 3);
        w.begin(scene3d::ChunkFaceList);
        w.u16(2);
        w.u16(0), w.u16(1), w.u16(2), w.u16(7);
        w.end();
        vertexList(w, 1);
        w.begin(scene3d::ChunkMapping);
        w.u16(3);
        for (int i = 0; i < 3; ++i) w.f32(0.5f);
        w.end();
        next = w.size();
        w.begin(0x4170);
        w.f32(0.25f), w.f32(-0.5f), w.f32(0.75f), w.f32(1.5f);
        w.end();
    });
    ASSERT_EQ(loadBytes(bytes), 1);
    const Mesh& mesh = scene3d::scene().front();
    ASSERT_EQ(mesh.faceCount, 2);
    EXPECT_EQ(mesh.faces[1].a, scene3d::ChunkVertexList);
    EXPECT_EQ(mesh.faces[1].b, 6 + 2 + 12);  // its length
    EXPECT_EQ(mesh.faces[1].c, 0);
    EXPECT_EQ(mesh.vertexCount, 1);
    ASSERT_EQ(mesh.mapping.size(), 1u);
    EXPECT_EQ(mesh.mapping[0].u, 1024);
    EXPECT_EQ(mesh.mapping[0].v, 1024);

    // With the vertices first, the mapping's third value is its own, the rest
    // the next chunk's header and body as floats.
    bytes = oneMesh("over", [&](ChunkWriter& w) {
        vertexList(w, 3);
        w.begin(scene3d::ChunkMapping);
        w.u16(3);
        for (int i = 0; i < 3; ++i) w.f32(0.5f);
        w.end();
        next = w.size();
        w.begin(0x4170);
        w.u16(0);
        w.f32(0.25f), w.f32(-0.5f);
        w.end();
    });
    ASSERT_EQ(loadBytes(bytes), 1);
    const Mesh& again = scene3d::scene().front();
    ASSERT_EQ(again.mapping.size(), 3u);
    EXPECT_EQ(again.mapping[1].u, 1024);
    float header;
    std::memcpy(&header, bytes.data() + next, 4);
    EXPECT_EQ(again.mapping[1].v, static_cast<int32_t>(static_cast<double>(header) * 2048.0));
    EXPECT_EQ(again.mapping[2].u, 0);  // the length's high half and the zero word
    EXPECT_EQ(again.mapping[2].v, 512);
}

TEST(SceneTest, LocalAxesShorterThanTwelveFloatsReadOn)
{
    // Six floats in the chunk; the other six are the bytes of the chunk after it.
    size_t after = 0;
    const auto bytes = oneMesh("axes", [&](ChunkWriter& w) {
        vertexList(w, 1);
        w.begin(scene3d::ChunkLocalAxes);
        for (int k = 0; k < 6; ++k) w.f32(static_cast<float>(k + 1));
        w.end();
        after = w.size();
        w.begin(0x4170);
        w.u16(0);
        for (int k = 6; k < 12; ++k) w.f32(static_cast<float>(k + 1));
        w.end();
    });
    ASSERT_EQ(loadBytes(bytes), 1);
    const Mesh& mesh = scene3d::scene().front();
    for (int k = 0; k < 12; ++k) {
        float expected;
        std::memcpy(&expected, bytes.data() + after - 24 + 4 * k, 4);
        EXPECT_EQ(mesh.meshMatrix.m[k % 3][k / 3], expected) << k;
    }
    EXPECT_EQ(mesh.meshMatrix.m[2][2], 7.0f);  // k = 8: past the next chunk's header and its zero word
    EXPECT_EQ(mesh.vertexCount, 1);

    // At the end of the file: the floats it has no bytes for keep the
    // identity's values. The member is last in a file whose directory comes
    // first; only the trailer follows it.
    const auto axesAtEnd = oneMesh("end", [](ChunkWriter& w) {
        w.begin(scene3d::ChunkLocalAxes);
        w.f32(3.0f);
        w.end();
    });
    std::vector<uint8_t> file(data::ArchiveDirectoryBytes, 0);
    std::memcpy(file.data(), "dadado.3ds", 10);
    for (int i = 0; i < 4; ++i) {
        file[20 + i] = static_cast<uint8_t>(axesAtEnd.size() >> (8 * i));
        file[24 + i] = static_cast<uint8_t>(data::ArchiveDirectoryBytes >> (8 * i));
    }
    file.insert(file.end(), axesAtEnd.begin(), axesAtEnd.end());
    const uint32_t distance = static_cast<uint32_t>(-static_cast<int64_t>(file.size() + 4));
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(distance >> (8 * i)));
    const auto path = testing_support::tempPath("axes-at-end");
    testing_support::writeBytes(path, file);
    ASSERT_TRUE(data::openArchive(path.c_str()));
    ASSERT_EQ(scene3d::loadScene("dadado.3ds"), 1);
    data::closeArchive();
    std::filesystem::remove(path);
    const Mesh& last = scene3d::scene().front();
    EXPECT_EQ(last.meshMatrix.m[0][0], 3.0f);
    uint32_t trailer;
    std::memcpy(&trailer, file.data() + file.size() - 4, 4);
    EXPECT_EQ(std::bit_cast<uint32_t>(last.meshMatrix.m[1][0]), trailer);
    for (int k = 2; k < 12; ++k) EXPECT_EQ(last.meshMatrix.m[k % 3][k / 3], k % 3 == k / 3 ? 1.0f : 0.0f) << k;
}

TEST(SceneTest, NamesAreCutToTheirFields)
{
    const std::string longName(100, 'n');
    const auto bytes = wrapped([&](ChunkWriter& w) {
        w.begin(scene3d::ChunkNamedObject);
        w.text(longName);
        w.begin(scene3d::ChunkTriangleMesh);
        vertexList(w, 1);
        w.end();
        w.end();
        // A name that runs to the end of its chunk without a zero.
        w.begin(scene3d::ChunkNamedObject);
        for (int i = 0; i < 10; ++i) w.u8('z');
        w.end();
    });
    ASSERT_EQ(loadBytes(bytes), 1);
    ASSERT_EQ(loaded().size(), 1u);
    const Mesh& mesh = scene3d::scene().front();
    EXPECT_EQ(nameOf(mesh), std::string(39, 'n'));
    EXPECT_EQ(mesh.vertexCount, 1);
}

TEST(SceneTest, NothingAfterTheMainChunkIsRead)
{
    auto bytes = scene3d::writeScene({{"in", {{0, 0, 0}}, {}, {}, std::nullopt}});
    const auto more = scene3d::writeScene({{"out", {{0, 0, 0}}, {}, {}, std::nullopt}});
    // A second editor chunk straight after the main chunk.
    bytes.insert(bytes.end(), more.begin() + 6, more.end());
    ASSERT_EQ(loadBytes(bytes), 1);
    ASSERT_EQ(loaded().size(), 1u);
    EXPECT_EQ(nameOf(scene3d::scene().front()), "in");

    // A main chunk claiming more than the member holds is walked on past the
    // member's end: an editor chunk in the member after it is read too.
    auto claims = scene3d::writeScene({{"all", {{0, 0, 0}}, {}, {}, std::nullopt}});
    claims[2] = 0xFF, claims[3] = 0xFF, claims[4] = 0xFF, claims[5] = 0x7F;
    {
        TempArchive archive({{"dadado.3ds", claims}, {"more", std::vector<uint8_t>(more.begin() + 6, more.end())}});
        ASSERT_EQ(scene3d::loadScene("dadado.3ds"), 1);
    }
    ASSERT_EQ(loaded().size(), 2u);
    EXPECT_EQ(nameOf(*loaded()[0]), "out");
    EXPECT_EQ(nameOf(*loaded()[1]), "all");
    // With nothing after it but the directory, the walk ends where the file does.
    ASSERT_EQ(loadBytes(claims), 1);
    EXPECT_EQ(loaded().size(), 1u);
}

TEST(SceneTest, DamagedScenesKeepEveryArrayInStep)
{
    // Bytes of the forged scene overwritten at random (past the main id,
    // which would end the run): lengths, counts and names all get hit.
    const auto original = forge::forgeScene();
    uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<data::ArchiveMember> members;
    for (int round = 0; round < 300; ++round) {
        auto bytes = original;
        const int hits = 1 + static_cast<int>(next() % 6);
        for (int h = 0; h < hits; ++h) bytes[2 + next() % (bytes.size() - 2)] = static_cast<uint8_t>(next() >> 24);
        if (round % 7 == 0) bytes.resize(6 + next() % (bytes.size() - 6));
        members.push_back({"s" + std::to_string(round % 30), bytes});
        if (members.size() < 30) continue;
        TempArchive archive(members);
        const size_t fileSize = std::filesystem::file_size(archive.path());
        for (const auto& member : members) {
            ASSERT_EQ(scene3d::loadScene(member.name.c_str()), 1);
            for (const Mesh& mesh : scene3d::scene()) {
                ASSERT_GE(mesh.vertexCount, 0);
                ASSERT_EQ(mesh.vertices.size(), static_cast<size_t>(mesh.vertexCount));
                ASSERT_EQ(mesh.faces.size(), static_cast<size_t>(mesh.faceCount));
                // Counts run on past a member, never past the file.
                ASSERT_LE(mesh.mapping.size() * 8, fileSize);
                ASSERT_LE(mesh.vertices.size() * 12, fileSize);
                ASSERT_EQ(mesh.name.back(), '\0');
            }
        }
        members.clear();
    }
}

TEST(SceneDeathTest, NotA3dsFileEndsTheRunWithStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto notAScene = testing_support::patternPicture("dadado.3ds", 4, 3);
    // stdout goes to stderr in the child, so the message can be matched.
    EXPECT_EXIT(
        {
            TempArchive archive({notAScene});
            dup2(STDERR_FILENO, STDOUT_FILENO);
            scene3d::loadScene("dadado.3ds");
            std::fputs("still running", stderr);
        },
        testing::ExitedWithCode(1), "Error: Input file not a 3DS file!$");
}

// ---- the forged scene, as another reader sees it -------------------------

std::string run(const std::string& command)
{
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

TEST(SceneTest, ForgedSceneReadsAsAssimpReadsIt)
{
    const auto bytes = forge::forgeScene();
    const auto path = testing_support::tempPath("scene.3ds");
    const auto dump = testing_support::tempPath("scene.xml");
    testing_support::writeBytes(path, bytes);

    // `assimp info` for the meshes and their faces; it splits vertices by
    // tangents, so the vertex count comes from a dump that only joins
    // identical vertices (assimp unshares them on import).
    const std::string info = run("assimp info '" + path.string() + "' 2>/dev/null");
    run("assimp dump '" + path.string() + "' '" + dump.string() + "' -jiv >/dev/null 2>&1");
    std::ifstream dumpFile(dump);
    const std::string xml((std::istreambuf_iterator<char>(dumpFile)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    std::filesystem::remove(dump);
    ASSERT_THAT(info, testing::HasSubstr("Meshes:")) << "assimp-utils missing?";

    std::vector<int> assimpFaces;
    const std::regex meshLine(R"(\n\s+\d+ \([^)]*\): \[(\d+) / \d+ / (\d+) \|)");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), meshLine); it != std::sregex_iterator(); ++it)
        assimpFaces.push_back(std::stoi((*it)[2]));
    std::vector<int> assimpVertices;
    const std::regex positions(R"re(<Positions num="(\d+)")re");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), positions); it != std::sregex_iterator(); ++it)
        assimpVertices.push_back(std::stoi((*it)[1]));

    ASSERT_EQ(loadBytes(bytes), 1);
    // assimp keeps the file's order; the scene list runs newest first.
    std::vector<int> ourFaces, ourVertices;
    for (const Mesh& mesh : scene3d::scene()) {
        ourFaces.insert(ourFaces.begin(), mesh.faceCount);
        ourVertices.insert(ourVertices.begin(), mesh.vertexCount);
    }
    EXPECT_GE(ourFaces.size(), 3u);
    EXPECT_EQ(assimpFaces, ourFaces);
    EXPECT_EQ(assimpVertices, ourVertices);
    EXPECT_THAT(info, testing::HasSubstr("Meshes:             " + std::to_string(ourFaces.size()) + "\n"));
}

TEST(SceneTest, ForgedSceneHoldsItsNamedMeshes)
{
    ASSERT_EQ(loadBytes(forge::forgeScene()), 1);
    std::vector<std::string> names;
    for (const Mesh& mesh : scene3d::scene()) {
        names.push_back(nameOf(mesh));
        EXPECT_GT(mesh.faceCount, 10);
        EXPECT_EQ(mesh.mapping.size(), mesh.vertices.size());
        for (const auto& face : mesh.faces)
            for (int32_t index : {face.a, face.b, face.c}) {
                EXPECT_GE(index, 0);
                EXPECT_LT(index, mesh.vertexCount);
            }
    }
    EXPECT_THAT(names, testing::ElementsAre("stone", "dancer", "mushroom"));
}

}  // namespace
