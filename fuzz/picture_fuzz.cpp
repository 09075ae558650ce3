// loadPicture and decodeScx over an arbitrary SCX member.
#include <algorithm>
#include <cstring>

#include "data/picture.h"
#include "fuzz_support.h"
#include "gfx/screen.h"

namespace {

// Outside what a 16-bit size from a file can be.
constexpr int Untouched = 0x7fffffff;
constexpr size_t PixelStart = data::ScxHeaderBytes + data::ScxPaletteBytes;

int16_t le16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// n bytes that are the file's from `at` on as far as it goes, then zeros.
bool fileBytesThenZeros(const uint8_t* got, size_t n, const std::vector<uint8_t>& file, size_t at)
{
    const size_t inFile = at < file.size() ? std::min(n, file.size() - at) : 0;
    if (inFile && std::memcmp(got, file.data() + at, inFile) != 0) return false;
    for (size_t i = inFile; i < n; ++i)
        if (got[i] != 0) return false;
    return true;
}

// A loaded picture holds exactly width x height pixels, within the pixel
// limit, and a whole palette, taken from the bytes where the file keeps them
// as far as it goes.
void checkLoaded(const data::Picture& picture, const std::vector<uint8_t>& file, size_t memberAt)
{
    const int64_t pixelCount = static_cast<int64_t>(picture.width) * picture.height;
    FUZZ_CHECK(pixelCount >= 0 && pixelCount <= data::PicturePixelLimit);
    FUZZ_CHECK(picture.pixels.size() == static_cast<size_t>(pixelCount));
    FUZZ_CHECK(picture.palette.size() == data::ScxPaletteBytes);
    FUZZ_CHECK(
        fileBytesThenZeros(picture.palette.data(), data::ScxPaletteBytes, file, memberAt + data::ScxHeaderBytes));
    FUZZ_CHECK(fileBytesThenZeros(picture.pixels.data(), picture.pixels.size(), file, memberAt + PixelStart));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    static std::vector<uint8_t> backBuffer(64000);
    gfx::BackBuffer = backBuffer.data();

    const std::vector<data::ArchiveMember> members = {{"graffa\\pic.scx", std::vector<uint8_t>(bytes, bytes + size)}};
    const std::vector<uint8_t> file = fuzzing::openTempArchive(members);
    if (file.empty()) return 0;

    data::Picture picture;
    picture.width = Untouched;
    picture.height = Untouched;
    data::loadPicture(picture, "graffa\\pic.scx");
    // The sizes are read from the file even when the member is shorter; only
    // a pixel count that cannot be allocated is refused.
    const int64_t claimed = static_cast<int64_t>(le16(file.data() + 4)) * le16(file.data() + 6);
    FUZZ_CHECK((picture.width == Untouched) == (claimed < 0 || claimed > data::PicturePixelLimit));
    if (picture.width == Untouched) {
        FUZZ_CHECK(picture.height == Untouched && picture.pixels.empty() && picture.palette.empty());
    } else {
        checkLoaded(picture, file, 0);
        data::drawPicture(picture);
        data::nearestColour(picture, 63, 63, 63);
        data::uploadPicturePalette(picture);
    }
    data::releasePicture(picture);
    FUZZ_CHECK(picture.empty() && !picture.hasPalette());
    data::closeArchive();

    // The in-memory reader takes only what the member itself holds.
    data::Picture decoded;
    std::string error;
    if (data::decodeScx(members[0].bytes, decoded, error)) {
        checkLoaded(decoded, members[0].bytes, 0);
    } else {
        FUZZ_CHECK(!error.empty() && decoded.empty());
    }
    return 0;
}
