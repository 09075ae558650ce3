// loadPicture and decodeScx over an arbitrary SCX member.
#include <cstring>

#include "data/picture.h"
#include "fuzz_support.h"
#include "gfx/screen.h"

namespace {

constexpr int Untouched = -7;
constexpr size_t PixelStart = data::ScxHeaderBytes + data::ScxPaletteBytes;

// A loaded picture holds exactly width x height pixels and a whole palette,
// within the size limit, taken from the bytes where the file keeps them.
void checkLoaded(const data::Picture& picture, const std::vector<uint8_t>& file, size_t memberAt)
{
    FUZZ_CHECK(picture.width >= 0 && picture.height >= 0);
    FUZZ_CHECK(picture.width <= data::PictureSizeLimit && picture.height <= data::PictureSizeLimit);
    const size_t pixelCount = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    FUZZ_CHECK(picture.pixels.size() == pixelCount);
    FUZZ_CHECK(picture.palette.size() == data::ScxPaletteBytes);
    // Never more than the rest of the file could fill.
    FUZZ_CHECK(memberAt + PixelStart + pixelCount <= file.size());
    FUZZ_CHECK(std::memcmp(picture.palette.data(), file.data() + memberAt + data::ScxHeaderBytes, data::ScxPaletteBytes) == 0);
    FUZZ_CHECK(pixelCount == 0 || std::memcmp(picture.pixels.data(), file.data() + memberAt + PixelStart, pixelCount) == 0);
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
