// Archives made in memory and written to a temporary file for a test.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/archive.h"
#include "data/picture.h"

namespace testing_support {

inline std::filesystem::path tempPath(const std::string& stem)
{
    static int counter = 0;
    return std::filesystem::temp_directory_path() /
           ("dadado-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + stem);
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Writes the members as an archive and opens it; removed again on destruction.
class TempArchive {
public:
    explicit TempArchive(const std::vector<data::ArchiveMember>& members) : path_(tempPath("archive"))
    {
        std::vector<uint8_t> bytes;
        std::string error;
        data::buildArchive(members, bytes, error);
        writeBytes(path_, bytes);
        opened_ = data::openArchive(path_.c_str());
    }
    ~TempArchive()
    {
        data::closeArchive();
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    bool opened() const { return opened_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool opened_ = false;
};

// Palette entry i is (i, i/2, i/4) in 6 bits.
inline std::vector<uint8_t> patternPalette()
{
    std::vector<uint8_t> palette(768);
    for (int i = 0; i < 256; ++i) {
        palette[i * 3] = static_cast<uint8_t>(i & 63);
        palette[i * 3 + 1] = static_cast<uint8_t>((i / 2) & 63);
        palette[i * 3 + 2] = static_cast<uint8_t>((i / 4) & 63);
    }
    return palette;
}

// An SCX member whose pixel (x, y) is (x + 3y) mod 251 + 1, with the pattern palette.
inline data::ArchiveMember patternPicture(const std::string& name, int width, int height)
{
    const std::vector<uint8_t> palette = patternPalette();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>((x + 3 * y) % 251 + 1);
    return {name, data::encodeScx(width, height, palette.data(), pixels.data())};
}

}  // namespace testing_support
