// The PNG reader png2scx uses, over an arbitrary file: it either refuses with
// a reason or gives a picture whose pixels and palette are exactly as many as
// its size and kind say, and a palette picture it gives can be written again.
#include <zlib.h>

#include "fuzz_support.h"
#include "pack/png_io.h"

namespace {

// Every whole chunk given the checksum of its own bytes, so that the fuzzer's
// changes reach the decoder instead of failing the check (the check itself
// is libpng's).
void fixChecksums(std::vector<uint8_t>& png)
{
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 |
                              png[at + 3];
        if (length > png.size() - at - 12) break;
        const uLong crc = crc32(0, png.data() + at + 4, static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; ++i) png[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += length + 12;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    std::vector<uint8_t> in(bytes, bytes + size);
    // Half the inputs as they come, half with their checksums made right.
    if (size > 0 && (bytes[size - 1] & 1)) fixChecksums(in);
    pack::PngImage image;
    std::string error;
    if (!pack::decodePng(in, image, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(image.width > 0 && image.height > 0);
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    if (image.indexed) {
        FUZZ_CHECK(image.pixels.size() == pixels);
        FUZZ_CHECK(image.palette.size() % 3 == 0 && image.palette.size() <= 768);
        if (pixels <= 1u << 20) {
            uint8_t palette[768] = {};
            std::copy(image.palette.begin(), image.palette.end(), palette);
            std::vector<uint8_t> again;
            FUZZ_CHECK(pack::encodePngIndexed(image.width, image.height, palette, image.pixels.data(), again, error));
            pack::PngImage back;
            FUZZ_CHECK(pack::decodePng(again, back, error));
            FUZZ_CHECK(back.indexed && back.pixels == image.pixels);
        }
    } else {
        FUZZ_CHECK(image.pixels.size() == pixels * 4);
        FUZZ_CHECK(image.palette.empty());
    }
    return 0;
}
