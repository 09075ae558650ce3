// The start-up's loaders over an otherwise sound archive with one member
// replaced by the input. The first input byte picks the member.
#include <array>

#include "data/colourset.h"
#include "data/picture.h"
#include "fuzz_support.h"
#include "scene3d/scene.h"
#include "scene3d/scene_writer.h"

namespace {

std::vector<uint8_t> smallPicture(int width, int height, uint8_t seed)
{
    std::vector<uint8_t> palette(768), pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 7 + seed) & 63);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 13 + seed);
    return data::encodeScx(width, height, palette.data(), pixels.data());
}

std::vector<uint8_t> smallScene()
{
    scene3d::SceneObject object;
    object.name = "kivi";
    object.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    object.faces = {{0, 1, 2}};
    object.mapping = {{0, 0}, {1, 0}, {0, 1}};
    object.localAxes = std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    return scene3d::writeScene({object});
}

const std::vector<data::ArchiveMember>& soundArchive()
{
    static const std::vector<data::ArchiveMember> members = [] {
        std::vector<uint8_t> palette(768), cube(data::ColourCubeBytes);
        for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i % 64);
        for (size_t i = 0; i < cube.size(); ++i) cube[i] = static_cast<uint8_t>(i >> 12);
        return std::vector<data::ArchiveMember>{
            {"graffa\\font.scx", smallPicture(40, 10, 1)},
            {"graffa\\kivosp.scx", smallPicture(16, 16, 2)},
            {"graffa\\tomra.scx", smallPicture(32, 20, 3)},
            {"kivo.pal", palette},
            {"kivo.ccb", cube},
            {"dadado.3ds", smallScene()},
        };
    }();
    return members;
}

void checkPicture(const data::Picture& picture)
{
    if (picture.empty()) return;
    FUZZ_CHECK(picture.width > 0 && picture.height > 0);
    FUZZ_CHECK(picture.width <= data::PictureSizeLimit && picture.height <= data::PictureSizeLimit);
    FUZZ_CHECK(picture.pixels.size() == static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height));
    FUZZ_CHECK(picture.hasPalette());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0) return 0;
    std::vector<data::ArchiveMember> members = soundArchive();
    const size_t chosen = bytes[0] % members.size();
    members[chosen].bytes.assign(bytes + 1, bytes + size);
    const std::vector<uint8_t>& scene = members[chosen].name == "dadado.3ds" ? members[chosen].bytes : members.back().bytes;
    // Not a 3D Studio file ends the program with status 1; that has its own test.
    if (scene.size() < 2 || scene[0] != 0x4D || scene[1] != 0x4D) return 0;
    if (fuzzing::openTempArchive(members).empty()) return 0;

    FUZZ_CHECK(scene3d::loadScene("dadado.3ds") == 1);
    for (const scene3d::Mesh& mesh : scene3d::scene())
        FUZZ_CHECK(mesh.vertices.size() == static_cast<size_t>(mesh.vertexCount) &&
                   mesh.faces.size() == static_cast<size_t>(mesh.faceCount));

    static data::ColourSet colours;
    FUZZ_CHECK(data::loadColourSet(colours, "kivo.pal", "kivo.ccb"));
    FUZZ_CHECK(colours.bytes.size() == data::ColourSetBytes);
    for (const char* name : {"graffa\\font.scx", "graffa\\kivosp.scx", "graffa\\tomra.scx"}) {
        data::Picture picture;
        data::loadPicture(picture, name);
        checkPicture(picture);
        data::releasePicture(picture);
    }

    scene3d::sceneReset();
    data::closeArchive();
    return 0;
}
