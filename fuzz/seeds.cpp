// Writes the seed corpora: small sound files of every kind, made by the
// project's own writers, and members of the forged default archive.
// Usage: fuzz_seeds DIR [ARCHIVE] (writes DIR/<harness>/seed-*).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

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
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR [ARCHIVE]\n");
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

    // The start-up harness: first byte the member of the default archive that
    // the rest replaces. Pictures become a tiny picture of another size, the
    // scene and small members stay whole, the rest keep their first 4 KB.
    if (argc == 3) {
        std::ifstream in(argv[2], std::ios::binary);
        const Bytes image{std::istreambuf_iterator<char>(in), {}};
        std::vector<data::ArchiveMember> members;
        std::string error;
        if (!data::parseArchive(image, members, error)) {
            std::fprintf(stderr, "fuzz_seeds: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        for (size_t i = 0; i < members.size(); ++i) {
            const std::string& name = members[i].name;
            Bytes body = members[i].bytes;
            if (name.ends_with(".scx") && body.size() > 4096) body = smallScx(8, 5);
            if (body.size() > 20000) body.resize(4096);
            std::string stem = name;
            for (char& c : stem)
                if (c == '\\') c = '-';
            ok &= put(dir, "startup_member_fuzz", stem, prefixed(static_cast<uint8_t>(i), body));
        }
    }
    return ok ? 0 : 1;
}
