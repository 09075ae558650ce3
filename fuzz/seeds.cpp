// Writes the seed corpora: small sound files of every kind, made by the
// project's own writers. Usage: fuzz_seeds DIR (writes DIR/<harness>/seed-*).
#include <cstdio>
#include <filesystem>

#include "fuzz_support.h"
#include "support/malformed.h"

namespace fs = std::filesystem;
using testing_support::Bytes;

namespace {

bool put(const fs::path& dir, const std::string& harness, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(dir / harness);
    const fs::path file = dir / harness / ("seed-" + name);
    if (!fuzzing::writeFile(file.string(), bytes)) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", file.c_str());
        return false;
    }
    return true;
}

Bytes prefixed(uint8_t first, const Bytes& rest)
{
    Bytes out{first};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const fs::path dir = argv[1];
    using namespace testing_support;

    Bytes palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i * 5) % 64);
    const Bytes picture = smallScx(8, 5);
    const Bytes scene = sceneAround({namedTriangle("kivi"), namedTriangle("puu")});

    bool ok = true;
    ok &= put(dir, "archive_fuzz", "two", archiveWith({{"graffa\\kivo.scx", picture}, {"kivo.pal", palette}}));
    ok &= put(dir, "archive_fuzz", "empty", archiveWith({}));
    ok &= put(dir, "archive_fuzz", "same-name", archiveWith({{"a", Bytes(10, 1)}, {"a", Bytes(20, 2)}}));

    ok &= put(dir, "picture_fuzz", "8x5", picture);
    ok &= put(dir, "picture_fuzz", "0x0", smallScx(0, 0));
    ok &= put(dir, "picture_fuzz", "1x40", smallScx(1, 40));

    // First byte 192: the palette member takes 768 bytes, the cube the rest.
    ok &= put(dir, "colourset_fuzz", "whole-palette", prefixed(192, palette));
    ok &= put(dir, "colourset_fuzz", "short-both", prefixed(10, Bytes(90, 3)));

    ok &= put(dir, "scene_fuzz", "two-objects", scene);
    {
        scene3d::SceneObject object;
        object.name = "kartta";
        object.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        object.faces = {{0, 1, 2}, {1, 3, 2}};
        object.mapping = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        object.localAxes = std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
        ok &= put(dir, "scene_fuzz", "mapped", scene3d::writeScene({object}));
    }

    ok &= put(dir, "xm_sync_fuzz", "two-patterns", writeXm(soundXm()));
    {
        XmSpec spec = soundXm();
        spec.patterns[0].cells[8][0] = xmJump(1);
        spec.patterns[1].cells[8][0] = xmJump(0);
        ok &= put(dir, "xm_sync_fuzz", "jumps", writeXm(spec));
    }

    // First byte: which member of the harness's archive the rest replaces
    // (0 font, 1 sprite, 2 picture, 3 palette, 4 cube, 5 scene).
    ok &= put(dir, "startup_member_fuzz", "font", prefixed(0, smallScx(40, 10)));
    ok &= put(dir, "startup_member_fuzz", "palette", prefixed(3, palette));
    ok &= put(dir, "startup_member_fuzz", "scene", prefixed(5, scene));
    return ok ? 0 : 1;
}
