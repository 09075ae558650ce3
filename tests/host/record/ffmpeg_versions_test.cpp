#include "host/record/ffmpeg_versions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_modules.h"
#include "show/run_program.h"
#include "support/ci.h"

namespace {

// Read from the libraries without the recorder module, the line is the one the
// module gives when it is loaded and asked.
TEST(FfmpegVersions, UnloadedTheyAreWhatTheModuleSays)
{
    if (!host::moduleInstalled(host::RecorderModuleName)) SKIP_OUTSIDE_CI("the recorder module is not built");
    std::string error;
    const std::string loaded = host::moduleLibraryVersions(host::RecorderModuleName, error);
    ASSERT_FALSE(loaded.empty()) << error;
    EXPECT_EQ(host::ffmpegVersionsUnloaded(), loaded);
}

// A little ELF file: a header, a decoy version outside .rodata, then .rodata
// with the version, then the section table (null, .rodata, the names).
std::vector<uint8_t> elfWithVersions(const char* outside, const char* inside)
{
    std::vector<uint8_t> f(64, 0);
    std::memcpy(f.data(),
                "\x7f"
                "ELF\x02\x01",
                6);
    const auto put = [&f](size_t at, uint64_t v, size_t width) {
        for (size_t i = 0; i < width; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const auto append = [&f](const char* text, size_t length) {
        for (size_t i = 0; i < length; ++i) f.push_back(static_cast<uint8_t>(text[i]));
    };
    append(outside, std::strlen(outside) + 1);
    const size_t rodata = f.size();
    append("xx", 2);
    append(inside, std::strlen(inside) + 1);
    const size_t rodataSize = f.size() - rodata;
    const size_t names = f.size();
    append("\0.rodata\0.shstrtab\0", 19);
    const size_t table = f.size();
    f.resize(table + 3 * 64, 0);
    put(table + 64 + 0, 1, 4);  // ".rodata"
    put(table + 64 + 0x18, rodata, 8);
    put(table + 64 + 0x20, rodataSize, 8);
    put(table + 128 + 0, 9, 4);  // ".shstrtab"
    put(table + 128 + 0x18, names, 8);
    put(table + 128 + 0x20, 19, 8);
    put(0x28, table, 8);
    put(0x3A, 64, 2);
    put(0x3C, 3, 2);
    put(0x3E, 2, 2);
    return f;
}

// The version comes from .rodata where the file has one; from anywhere in a
// file that is no ELF, or whose section table points outside it or is cut off.
TEST(FfmpegVersions, TheVersionTextIsReadFromReadOnlyDataOrElseAnywhere)
{
    testing_support::TempDir dir;
    const auto write = [&dir](const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (dir.path() / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const std::vector<uint8_t> elf = elfWithVersions("Lavc1.2.3", "Lavc59.37.100");
    EXPECT_EQ(host::versionInLibraryFile(write("elf", elf), "Lavc"), "59.37.100");
    EXPECT_EQ(host::versionInLibraryFile(write("only-outside", elfWithVersions("Lavc1.2.3", "Lavc5.9")), "Lavc"),
              "1.2.3");
    std::vector<uint8_t> table = elf;
    table[0x28 + 5] = 0x7f;  // the section table far beyond the end
    EXPECT_EQ(host::versionInLibraryFile(write("far", table), "Lavc"), "1.2.3");
    std::vector<uint8_t> cut(elf.begin(), elf.end() - 70);  // the names' section header cut off
    EXPECT_EQ(host::versionInLibraryFile(write("cut", cut), "Lavc"), "1.2.3");
    const char text[] = "no ELF, Lavc1.2 Lavc7.8.9x Lavc4.5.6";
    EXPECT_EQ(host::versionInLibraryFile(write("text", std::vector<uint8_t>(text, text + sizeof text)), "Lavc"),
              "4.5.6");
    EXPECT_EQ(host::versionInLibraryFile((dir.path() / "missing").string(), "Lavc"), "");
}

}  // namespace
