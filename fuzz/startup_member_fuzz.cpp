// The start-up's loading steps (scene, every effect's loader, the font) over
// the default archive with one member replaced by the input. The first input
// byte picks the member, in directory order. The archive is the forged one:
// DADADO_FUZZ_ARCHIVE, or build/share/dadado/dadado of the source tree.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "core/precalc.h"
#include "core/startup.h"
#include "data/picture.h"
#include "fuzz_support.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "scene3d/scene.h"

namespace {

const std::vector<data::ArchiveMember>& defaultMembers()
{
    static const std::vector<data::ArchiveMember> members = [] {
        const char* named = std::getenv("DADADO_FUZZ_ARCHIVE");
        const std::string path = named ? named : DADADO_SOURCE_DIR "/build/share/dadado/dadado";
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), {}};
        std::vector<data::ArchiveMember> parsed;
        std::string error;
        if (!data::parseArchive(image, parsed, error) || parsed.empty()) {
            std::fprintf(stderr, "startup_member_fuzz: no default archive at %s (%s); forge it first\n", path.c_str(),
                         error.c_str());
            std::abort();
        }
        return parsed;
    }();
    return members;
}

void checkPicture(const data::Picture& picture)
{
    if (picture.empty()) return;
    const int64_t pixelCount = static_cast<int64_t>(picture.width) * picture.height;
    FUZZ_CHECK(pixelCount > 0 && pixelCount <= data::PicturePixelLimit);
    FUZZ_CHECK(picture.pixels.size() == static_cast<size_t>(pixelCount));
    FUZZ_CHECK(picture.hasPalette());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static std::vector<uint8_t> backBuffer = [] {
        core::precalcTables();
        return std::vector<uint8_t>(64000);
    }();
    gfx::BackBuffer = backBuffer.data();
    gfx::DrawTarget = backBuffer.data();
    if (size == 0) return 0;

    std::vector<data::ArchiveMember> members = defaultMembers();
    data::ArchiveMember& chosen = members[bytes[0] % members.size()];
    chosen.bytes.assign(bytes + 1, bytes + size);
    // Not a 3D Studio file ends the program with status 1; that has its own test.
    if (chosen.name == "dadado.3ds" && (chosen.bytes.size() < 2 || chosen.bytes[0] != 0x4D || chosen.bytes[1] != 0x4D))
        return 0;
    if (fuzzing::openTempArchive(members).empty()) return 0;

    FUZZ_CHECK(scene3d::loadScene("dadado.3ds") == 1);
    for (const scene3d::Mesh& mesh : scene3d::scene())
        FUZZ_CHECK(mesh.vertices.size() == static_cast<size_t>(mesh.vertexCount) &&
                   mesh.faces.size() == static_cast<size_t>(mesh.faceCount));
    for (const core::Loader* loader = core::LoaderList; *loader; ++loader) (*loader)();
    data::loadPicture(gfx::FontPicture, "graffa\\font.scx");
    checkPicture(gfx::FontPicture);

    scene3d::sceneReset();
    data::closeArchive();
    return 0;
}
