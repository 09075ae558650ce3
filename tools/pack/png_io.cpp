/*
 * Decodes a PNG held in a byte vector to pixels and encodes pixels to PNG bytes, with libpng doing
 * the format work. The public functions check their input, set up a Reader or Writer and the row
 * table, and call readPng or writePng, which hold the setjmp. libpng gets and hands over its bytes
 * through the memory callbacks. An error in libpng or a png_error call here stores its text in the
 * Reader or Writer and jumps back to the setjmp branch, which frees the libpng structures; the
 * public function then turns the text into `error`.
 */
#include "pack/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "data/picture.h"

namespace pack {

namespace {

// Pictures larger than this are not what the show can use, and a header that
// claims more must not make us allocate it.
constexpr png_uint_32 DimensionLimit = 16384;

// `at` is the offset of the next unread byte and stays at or below the size of `bytes`, which the
// Reader borrows. `message` stays empty until onError fills it.
struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t at;
    char message[200];
};

void readFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // The subtraction cannot wrap, since `at` never passes the size. With 100 bytes and `at` at
    // 90, a request for 16 exceeds the 10 left and fails; png_error does not return, so the copy
    // is not reached.
    if (length > r->bytes->size() - r->at) png_error(png, "file ends early");
    std::memcpy(out, r->bytes->data() + r->at, length);
    r->at += length;
}

// libpng requires that an error handler does not return, hence the jump to the setjmp in readPng.
// The text is copied first because the caller needs it after the libpng structures are gone.
void onError(png_structp png, png_const_charp message)
{
    auto* r = static_cast<Reader*>(png_get_error_ptr(png));
    std::strncpy(r->message, message, sizeof r->message - 1);
    // strncpy leaves no terminator when the text fills the space, so the last byte is set by hand:
    // at most 199 characters are kept.
    r->message[sizeof r->message - 1] = 0;
    png_longjmp(png, 1);
}

// Without a handler of its own libpng prints warnings to stderr; this one drops them and decoding
// goes on.
void onWarning(png_structp, png_const_charp) {}

// Everything that must survive a longjmp lives in these plain structures,
// allocated before setjmp; no C++ object is created between setjmp and the
// end of the libpng calls.
bool readPng(Reader& reader, PngImage& image, std::vector<png_bytep>& rows)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, onError, onWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Reached a second time, with a nonzero value, on any png_error below. `png` and `info` are
    // not changed after this point, so their values are still good for the cleanup, and `rows`
    // belongs to the caller, so its memory is freed normally.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > DimensionLimit || height > DimensionLimit)
        png_error(png, "picture size out of range");
    // The pixels are made before any is read: a few bytes claiming a huge
    // picture would take gigabytes. No picture of the show holds more.
    if (uint64_t{width} * height > static_cast<uint64_t>(data::PicturePixelLimit))
        png_error(png, "more pixels than a picture of the show can hold (16 Mi)");
    const int type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // The size and palette are stored before the pixels are read, so a later error leaves the
    // image partly filled; decodePng resets it in that case.
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.indexed = type == PNG_COLOR_TYPE_PALETTE;
    if (image.indexed) {
        png_colorp plte = nullptr;
        int entries = 0;
        if (!png_get_PLTE(png, info, &plte, &entries) || entries < 1 || entries > 256)
            png_error(png, "palette image without a usable palette");
        image.palette.resize(static_cast<size_t>(entries) * 3);
        for (int i = 0; i < entries; ++i) {
            image.palette[i * 3 + 0] = plte[i].red;
            image.palette[i * 3 + 1] = plte[i].green;
            image.palette[i * 3 + 2] = plte[i].blue;
        }
        // Packed indices are spread to one per byte. A row of 10 one-bit pixels would otherwise
        // take 2 bytes, not 10, and fail the row size check below.
        if (depth < 8) png_set_packing(png);
    } else {
        // Together these bring every other type to four 8-bit channels: expand widens low grey
        // depths and turns a transparent colour into alpha, and the added 0xFF makes pixels opaque
        // only where the file gave no alpha.
        png_set_expand(png);
        png_set_strip_16(png);
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    // png_get_rowbytes reports the converted layout only after this call, so it follows the last
    // png_set call and precedes the check.
    png_read_update_info(png, info);
    const size_t channels = image.indexed ? 1 : 4;
    // The row pointers below are spaced by this size, so a longer row from libpng would run into
    // the next one and, at the last row, past the buffer. An RGBA row of 100 pixels must be 400
    // bytes.
    if (png_get_rowbytes(png, info) != width * channels) png_error(png, "unexpected row layout");
    image.pixels.resize(static_cast<size_t>(width) * height * channels);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + static_cast<size_t>(y) * width * channels;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

struct Writer {
    std::vector<uint8_t>* out;
    char message[200];
};

void writeToMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* w = static_cast<Writer*>(png_get_io_ptr(png));
    w->out->insert(w->out->end(), data, data + length);
}

void flushMemory(png_structp) {}

void onWriteError(png_structp png, png_const_charp message)
{
    auto* w = static_cast<Writer*>(png_get_error_ptr(png));
    std::strncpy(w->message, message, sizeof w->message - 1);
    w->message[sizeof w->message - 1] = 0;
    png_longjmp(png, 1);
}

// A palette selects one index byte a pixel, null selects three RGB bytes. Width and height must be
// positive, which both callers check first. Errors return through the setjmp as in readPng.
bool writePng(Writer& writer, int width, int height, const png_color* palette, const uint8_t* pixels,
              std::vector<png_bytep>& rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, onWriteError, onWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &writer, writeToMemory, flushMemory);
    const size_t channels = palette ? 1 : 3;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    rows.resize(static_cast<size_t>(height));
    // libpng's row type is not const, though writing only reads the rows.
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * width * channels);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool decodePng(const std::vector<uint8_t>& bytes, PngImage& image, std::string& error)
{
    // The size test comes first because png_sig_cmp reads 8 bytes. The Reader still starts at 0,
    // as libpng reads the signature again itself.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        error = "not a PNG file";
        return false;
    }
    Reader reader{&bytes, 0, {0}};
    std::vector<png_bytep> rows;
    image = PngImage{};
    if (!readPng(reader, image, rows)) {
        error = reader.message[0] ? std::string("bad PNG: ") + reader.message : "bad PNG";
        image = PngImage{};
        return false;
    }
    return true;
}

bool encodePngIndexed(int width, int height, const uint8_t* palette768, const uint8_t* indices,
                      std::vector<uint8_t>& out, std::string& error)
{
    png_color palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = {palette768[i * 3], palette768[i * 3 + 1], palette768[i * 3 + 2]};
    Writer writer{&out, {0}};
    std::vector<png_bytep> rows;
    out.clear();
    // A refused size never reaches libpng, so the message is empty and the error is the plain
    // text. `out` is already cleared by then.
    if (width <= 0 || height <= 0 || !writePng(writer, width, height, palette, indices, rows)) {
        error = writer.message[0] ? std::string("cannot encode PNG: ") + writer.message : "cannot encode PNG";
        return false;
    }
    return true;
}

bool encodePngRgb(int width, int height, const uint8_t* rgb, std::vector<uint8_t>& out, std::string& error)
{
    Writer writer{&out, {0}};
    std::vector<png_bytep> rows;
    out.clear();
    if (width <= 0 || height <= 0 || !writePng(writer, width, height, nullptr, rgb, rows)) {
        error = writer.message[0] ? std::string("cannot encode PNG: ") + writer.message : "cannot encode PNG";
        return false;
    }
    return true;
}

}  // namespace pack
