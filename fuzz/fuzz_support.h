// What the harnesses share: a temporary file of this process for the archive
// layer to open by name, little archives around a fuzzed member, and a check
// that stops the run with a message when a contract does not hold.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive.h"

namespace fuzzing {

// The archive layer opens files by name, so every input goes through a file;
// one per process keeps parallel fuzzing jobs apart. Memory-backed where the
// system has it: rewriting a file on disk thousands of times a second stalls
// on the disk now and then, and a stall looks like a hang to the fuzzer.
inline const std::string& tempFile()
{
    static const std::string path = [] {
        std::error_code ec;
        const std::filesystem::path shm = "/dev/shm";
        const std::filesystem::path dir = std::filesystem::is_directory(shm, ec) && access(shm.c_str(), W_OK) == 0
                                              ? shm
                                              : std::filesystem::temp_directory_path();
        const std::filesystem::path file = dir / ("dadado-fuzz-" + std::to_string(getpid()));
        std::atexit([] { std::remove(tempFile().c_str()); });
        return file.string();
    }();
    return path;
}

inline bool writeFile(const std::string& path, const uint8_t* bytes, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(bytes, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return writeFile(path, bytes.data(), bytes.size());
}

// Builds the members into an archive, writes it and opens it. Returns the
// archive's bytes (empty when it could not be made).
inline std::vector<uint8_t> openTempArchive(const std::vector<data::ArchiveMember>& members)
{
    std::vector<uint8_t> image;
    std::string error;
    if (!data::buildArchive(members, image, error)) return {};
    if (!writeFile(tempFile(), image) || !data::openArchive(tempFile().c_str())) return {};
    return image;
}

// Where buildArchive puts member `index`: the members lie one after another
// from the start of the file.
inline size_t memberOffset(const std::vector<data::ArchiveMember>& members, size_t index)
{
    size_t offset = 0;
    for (size_t i = 0; i < index; ++i) offset += members[i].bytes.size();
    return offset;
}

[[noreturn]] inline void contractBroken(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "contract broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

}  // namespace fuzzing

// Each harness holds every input to 1 s and 256 MB unless told otherwise on
// the command line (later flags win). The sanitizer's quarantine of freed
// memory is kept small, so the limit measures what the input makes us hold.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static std::vector<char*> args;
    static char timeout[] = "-timeout=1";
    static char rss[] = "-rss_limit_mb=256";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, {timeout, rss});
    args.push_back(nullptr);
    *argc += 2;
    *argv = args.data();
    return 0;
}

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) ::fuzzing::contractBroken(#condition, __FILE__, __LINE__);                                   \
    } while (0)
