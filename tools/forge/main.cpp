// dadado-forge OUTDIR: writes OUTDIR/dadado and OUTDIR/module.xm.
// dadado-forge --icon SIZE FILE.png: writes the program's icon.
// dadado-forge --level MODULE HEADER.h: measures the module's level as the
// sound kit does and writes it, with what the file is known by, as a C++
// header for the program.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "forge/forge.h"
#include "forge/icon.h"
#include "forge/output.h"
#include "platform/soundkit/xm_player.h"
#include "system/input_file.h"
#include "system/terminal.h"

namespace {

// Returns the process exit status: 0 once the header is written, 1 on any failure, after a
// message.
int writeLevelHeader(const char* modulePath, const std::filesystem::path& out)
{
    std::vector<uint8_t> module;
    std::string error;
    // Reads at most 64 MiB.
    if (!sys::readWholeFile(modulePath, module, size_t{64} << 20, error)) {
        sys::report("dadado-forge", std::string("cannot read ") + modulePath + ": " + error);
        return 1;
    }
    platform::XmPlayer player;
    if (player.load(module) != platform::XmLoadResult::Ok) {
        sys::report("dadado-forge", std::string(modulePath) + " is not a module the player can load");
        return 1;
    }
    // Has to come before gain() is read, both for the header's text and for the check before
    // writing.
    player.measureLevel();
    char text[1024];
    // snprintf returns the length the whole text needs, even when it had to cut it, and the check
    // below depends on that. The hash is padded to 16 hex digits, so 0xab prints as
    // 0x00000000000000abull.
    const int length = std::snprintf(text, sizeof text,
                                     "// Made by dadado-forge --level: the default music's level, as the sound kit\n"
                                     "// measures it, and what its file is known by.\n"
                                     "#pragma once\n\n#include <cstdint>\n\nnamespace default_music {\n\n"
                                     "inline constexpr uint64_t Size = %zu;\n"
                                     "inline constexpr uint64_t Hash = 0x%016" PRIx64 "ull;\n"
                                     "inline constexpr const char* Library = \"%s\";\n"
                                     "inline constexpr int Level = %d;\n\n}  // namespace default_music\n",
                                     module.size(), platform::xmFileHash(module), platform::xmLibraryVersion(),
                                     player.gain());
    std::error_code ec;
    if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
    // The checks run left to right, so nothing is written if the text was cut or the level is not
    // positive. A length of 1023 still fits; 1024 doesn't, because the terminating null needs a
    // byte. That null is left out of the file.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof text || player.gain() <= 0 ||
        !forge::writeFileAtomically(out, std::vector<uint8_t>(text, text + length))) {
        std::fprintf(stderr, "dadado-forge: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--level") return writeLevelHeader(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "--icon") {
        // atoi gives 0 for text that doesn't start with a number, and the range check then turns
        // it down. Status 2 means a wrong command line, 1 means the work itself failed.
        const int size = std::atoi(argv[2]);
        if (size < 16 || size > 1024) {
            std::fprintf(stderr, "dadado-forge: icon size %s is not 16 to 1024\n", argv[2]);
            return 2;
        }
        const std::vector<uint8_t> png = forge::forgeIconPng(size);
        const std::filesystem::path out = argv[3];
        std::error_code ec;
        // A bare file name has no parent to create. The error code is not looked at here; a
        // missing directory shows up as a failed write.
        if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
        // An empty PNG counts as a failure, so no empty file is written.
        if (png.empty() || !forge::writeFileAtomically(out, png)) {
            std::fprintf(stderr, "dadado-forge: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: dadado-forge OUTDIR | dadado-forge --icon SIZE FILE.png | "
                             "dadado-forge --level MODULE HEADER.h\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    // Existing directories are fine; if this fails, the first write below reports it.
    std::filesystem::create_directories(dir, ec);

    std::vector<data::ArchiveMember> members;
    // Both calls append to the same list, so the first half's members come before the second's in
    // the archive.
    forge::forgeFirstHalfMembers(members);
    forge::forgeSecondHalfMembers(members);
    std::vector<uint8_t> archive;
    std::string error;
    if (!data::buildArchive(members, archive, error)) {
        std::fprintf(stderr, "dadado-forge: %s\n", error.c_str());
        return 1;
    }
    // The archive is written before the module is made, so a failure further down returns 1 with
    // `dadado` already in place.
    if (!forge::writeFileAtomically(dir / "dadado", archive)) {
        std::fprintf(stderr, "dadado-forge: cannot write %s\n", (dir / "dadado").c_str());
        return 1;
    }
    std::string problem;
    // An empty result is the sign of failure; `problem` then supplies the reason for the message.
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
