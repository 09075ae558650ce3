// dadado-forge OUTDIR: writes OUTDIR/dadado and OUTDIR/module.xm.
#include <cstdio>
#include <filesystem>
#include <string>

#include "forge/forge.h"
#include "forge/output.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: dadado-forge OUTDIR\n");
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
