// dadado-forge OUTDIR: writes OUTDIR/dadado and OUTDIR/module.xm.
// dadado-forge --icon SIZE FILE.png: writes the program's icon.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "forge/forge.h"
#include "forge/icon.h"
#include "forge/output.h"

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--icon") {
        const int size = std::atoi(argv[2]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "dadado-forge: icon size %s is not 16 to 1024\n", argv[2]);
            return 2;
        }
        const std::vector<uint8_t> png = forge::forgeIconPng(size);
        const std::filesystem::path out = argv[3];
        std::error_code ec;
        if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
        if (png.empty() || !forge::writeFileAtomically(out, png)) {
            std::fprintf(stderr, "dadado-forge: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: dadado-forge OUTDIR | dadado-forge --icon SIZE FILE.png\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);

    std::vector<data::ArchiveMember> members;
    forge::forgeFirstHalfMembers(members);
    forge::forgeSecondHalfMembers(members);
    std::vector<uint8_t> archive;
    std::string error;
    if (!data::buildArchive(members, archive, error)) {
        std::fprintf(stderr, "dadado-forge: %s\n", error.c_str());
        return 1;
    }
    if (!forge::writeFileAtomically(dir / "dadado", archive)) {
        std::fprintf(stderr, "dadado-forge: cannot write %s\n", (dir / "dadado").c_str());
        return 1;
    }
    std::string problem;
    const std::vector<uint8_t> module = forge::forgeModule(&problem);
    if (module.empty()) {
        std::fprintf(stderr, "dadado-forge: the module could not be written: %s\n", problem.c_str());
        return 1;
    }
    if (!forge::writeFileAtomically(dir / "module.xm", module)) {
        std::fprintf(stderr, "dadado-forge: cannot write %s\n", (dir / "module.xm").c_str());
        return 1;
    }
    return 0;
}
