// The program's icon: the title card's night sky and lettering, cut down to
// one letter on a rounded square, drawn at each size a desktop asks for.
#include "forge/icon.h"

#include <cairo.h>

#include "forge/canvas.h"

namespace forge {

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::vector<uint8_t> forgeIconPng(int size)
{
    Canvas c(size, size);
    cairo_t* cr = c.cr();
    // Drawn on a 256-unit square, scaled to the size asked for.
    cairo_scale(cr, size / 256.0, size / 256.0);

    c.roundedRect(8, 8, 240, 240, 44);
    c.fillLinear(0, 8, 0, 248,
                 banded({{0, hex(0x05020d)}, {0.55, hex(0x1a0b36)}, {0.8, hex(0x3a1450)}, {1, hex(0x7a2450)}}, 12),
                 true);
    cairo_save(cr);
    cairo_clip(cr);
    // A crescent moon and a few stars, as on the title card.
    c.ellipse(64, 60, 24, 24);
    c.fillRadial(58, 54, 3, 28, {{0, hex(0xfff4d8)}, {1, hex(0xd8b890)}});
    c.ellipse(75, 55, 22, 22);
    c.fill(hex(0x07030f));
    const Point stars[] = {{110, 40}, {36, 120}, {128, 70}, {226, 60}, {226, 150}, {100, 30}};
    for (const Point& s : stars) {
        c.ellipse(s.x, s.y, 2.6, 2.6);
        c.fill(hex(0xe8ecff));
    }
    // Dunes along the bottom.
    c.polygon({{0, 256}, {0, 214}, {60, 204}, {128, 216}, {190, 200}, {256, 210}, {256, 256}});
    c.fill(hex(0x0c0414));
    cairo_restore(cr);

    // The title's first letter: drop shadow, dark outline, sunset bands.
    const std::string letter = "d";
    const double fontSize = 200;
    const auto [tw, th] = c.textSize(letter, fontSize);
    const double x = (256 - tw) / 2 - 10;
    const double base = 198;
    c.textPath(letter, x + 9, base + 9, fontSize);
    c.fill(hex(0x000000), true);
    c.stroke(hex(0x000000), 9);
    c.textPath(letter, x, base, fontSize);
    c.stroke(hex(0x12041e), 16, true);
    cairo_set_line_width(cr, 7);
    const Stops sunset = banded({{0, hex(0xfff8c8)},
                                 {0.3, hex(0xffc23a)},
                                 {0.5, hex(0xff6a2a)},
                                 {0.52, hex(0x6a1060)},
                                 {0.7, hex(0xc02a78)},
                                 {1, hex(0xff9ac0)}},
                                10);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, base - th - 4, 0, base + 4);
    for (const auto& [t, col] : sunset) cairo_pattern_add_color_stop_rgba(fill, t, col.r, col.g, col.b, col.a);
    cairo_set_source(cr, fill);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);

    std::vector<uint8_t> png;
    cairo_surface_t* surface = cairo_get_target(cr);
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png_stream(surface, appendBytes, &png) != CAIRO_STATUS_SUCCESS) png.clear();
    return png;
}

}  // namespace forge
