// loadScene over an arbitrary 3D Studio member.
#include <cstring>

#include "fuzz_support.h"
#include "scene3d/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // A member that does not open with the main chunk's id ends the program
    // with status 1, as it should; that path has its own test.
    if (size < 2 || bytes[0] != 0x4D || bytes[1] != 0x4D) return 0;

    const std::vector<data::ArchiveMember> members = {{"dadado.3ds", std::vector<uint8_t>(bytes, bytes + size)}};
    const size_t fileSize = fuzzing::openTempArchive(members).size();
    if (fileSize == 0) return 0;
    FUZZ_CHECK(scene3d::loadScene("dadado.3ds") == 1);
    data::closeArchive();

    // Counts are trusted as far as the file goes: a list may run on past its
    // chunk, even past the member, but is always backed by bytes of the file.
    // A mapping takes the vertex count of its own moment, which was backed
    // the same way.
    for (const scene3d::Mesh& mesh : scene3d::scene()) {
        FUZZ_CHECK(mesh.vertexCount >= 0 && mesh.faceCount >= 0);
        FUZZ_CHECK(mesh.vertices.size() == static_cast<size_t>(mesh.vertexCount));
        FUZZ_CHECK(mesh.faces.size() == static_cast<size_t>(mesh.faceCount));
        FUZZ_CHECK(std::memchr(mesh.name.data(), 0, mesh.name.size()) != nullptr);
        FUZZ_CHECK(mesh.vertices.size() * 12 <= fileSize && mesh.faces.size() * 8 <= fileSize);
        FUZZ_CHECK(mesh.mapping.size() * 12 <= fileSize);
        // Face indices are kept as read, whatever the vertex count: touching
        // them here proves they are plain numbers, never pointers into memory.
        for (const scene3d::Face& face : mesh.faces)
            FUZZ_CHECK(face.a >= -32768 && face.a <= 32767 && face.b >= -32768 && face.b <= 32767 && face.c >= -32768 &&
                       face.c <= 32767);
        for (int row = 0; row < 4; ++row) FUZZ_CHECK(mesh.orientation.m[3][row] == (row == 3 ? 1.0f : 0.0f));
    }
    scene3d::sceneReset();
    return 0;
}
