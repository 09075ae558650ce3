// The PNG reader png2scx uses, over an arbitrary file: it either refuses with
// a reason or gives a picture whose pixels and palette are exactly as many as
// its size and kind say, and a palette picture it gives can be written again.
#include "fuzz_support.h"
#include "pack/png_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::vector<uint8_t> in(bytes, bytes + size);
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
