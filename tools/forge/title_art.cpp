// The title card and the rave flyer: the two pictures with lettering.
#include <cmath>

#include "forge/canvas.h"
#include "forge/first_half.h"
#include "forge/noise.h"

namespace forge {

namespace {

const Colour Ink = hex(0x12041e);  // the outline colour of every drawn form

// Both loops draw from one Scatter, so adding, removing or reordering a draw moves the stars that
// come after it. maxY keeps the stars above whatever ground the caller paints: 150 for the title
// card, whose dunes reach no higher than row 165.
void starField(Canvas& c, uint32_t seed, int count, double maxY)
{
    Scatter s(seed);
    for (int i = 0; i < count; ++i) {
        const double x = s.range(0, c.width());
        const double y = s.range(0, maxY);
        const double bright = s.range(0.25, 1.0);
        const Colour tint = mix(hex(0xa0b8ff), hex(0xffe0c0), s.unit());
        c.setPixel(static_cast<int>(x), static_cast<int>(y), scaled(tint, bright));
    }
    // A few big ones with a twinkle cross.
    for (int i = 0; i < 9; ++i) {
        const double x = std::floor(s.range(8, c.width() - 8)) + 0.5;
        const double y = std::floor(s.range(6, maxY * 0.8)) + 0.5;
        const double arm = s.range(3, 6);
        cairo_t* cr = c.cr();
        // Both arms go into one path and one stroke, so the translucent colour isn't laid down
        // twice where they cross. Dividing the upright arm by PixelAspect makes it match the level
        // one on screen.
        cairo_move_to(cr, x - arm, y);
        cairo_line_to(cr, x + arm, y);
        cairo_move_to(cr, x, y - arm / PixelAspect);
        cairo_line_to(cr, x, y + arm / PixelAspect);
        c.stroke(hex(0xd8e0ff, 0.7), 1.0);
        c.screenCircle(x, y, 1.2);
        c.fill(hex(0xffffff));
    }
}

}  // namespace

// Painted back to front: sky, stars, moon, dunes, title, then the small line. The colours are
// reduced once, at the end, from the finished picture.
data::Picture drawAdvice()
{
    Canvas c(320, 200);
    c.rect(0, 0, 320, 200);
    c.fillLinear(0, 0, 0, 200,
                 banded({{0, hex(0x05020d)}, {0.6, hex(0x1a0b36)}, {0.85, hex(0x3a1450)}, {1, hex(0x7a2450)}}, 24));
    starField(c, 0xADu, 170, 150);

    // A thin crescent moon up in the corner.
    c.screenCircle(276, 30, 15);
    c.fillRadial(270, 26, 2, 18, {{0, hex(0xfff4d8)}, {1, hex(0xd8b890)}});
    // A disc close to the sky's colour, set 6 right and 3 up, bites into the bright one and leaves
    // the crescent.
    c.screenCircle(282, 27, 14);
    c.fill(hex(0x07030f));

    // Far dunes along the bottom, so the card sits on something.
    c.polygon({{0, 200}, {0, 176}, {40, 170}, {96, 178}, {150, 168}, {210, 177}, {262, 165}, {320, 172}, {320, 200}});
    c.fill(hex(0x0c0414));

    const std::string title = "dadado";
    // Measured at 86 and scaled so that the word comes out about 280 wide: 350 at size 86 would
    // give 86 * 280 / 350 = 68.8.
    const double size = 86 * 280 / c.textSize(title, 86).first;
    const auto [tw, th] = c.textSize(title, size);
    // Centred, then moved 5 left to balance the shadow that falls 6 to the right.
    const double x = (320 - tw) / 2 - 5;
    const double base = 112;
    cairo_t* cr = c.cr();
    const Stops sunset = banded({{0, hex(0xfff8c8)},
                                 {0.3, hex(0xffc23a)},
                                 {0.5, hex(0xff6a2a)},
                                 {0.52, hex(0x6a1060)},
                                 {0.7, hex(0xc02a78)},
                                 {1, hex(0xff9ac0)}},
                                16);
    // Hard drop shadow, as fat as the letters.
    c.textPath(title, x + 6, base + 6, size);
    c.fill(hex(0x000000), true);
    c.stroke(hex(0x000000), 6);
    // The letters fattened by a stroke of their own fill, then a dark outline.
    c.textPath(title, x, base, size);
    // The widths work from the outside in. A stroke of 10 reaches 5 beyond the letter's edge, and
    // the gradient stroke of 5 then covers 2.5 of that, so a dark rim of 2.5 remains. The path is
    // kept, because the next two passes use it again.
    c.stroke(Ink, 10, true);
    cairo_set_line_width(cr, 5);
    // The gradient runs 3 past the letters at top and bottom, since the coloured stroke widens
    // them by 2.5. Stroke and fill share this one pattern, so the colours meet without a seam.
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, base - th - 3, 0, base + 3);
    for (const auto& [t, col] : sunset) cairo_pattern_add_color_stop_rgba(fill, t, col.r, col.g, col.b, col.a);
    cairo_set_source(cr, fill);
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
    // A glint on the first letter.
    cairo_move_to(cr, x + 20, base - th + 14);
    cairo_line_to(cr, x + 32, base - th + 14);
    cairo_move_to(cr, x + 26, base - th + 9);
    cairo_line_to(cr, x + 26, base - th + 19);
    c.stroke(hex(0xffffff), 1.5);

    const std::string advice = "turn it up";
    const auto [aw, ah] = c.textSize(advice, 15);
    (void)ah;
    c.textPath(advice, (320 - aw) / 2 + 1, 151, 15);
    c.fill(hex(0x000000));
    c.textPath(advice, (320 - aw) / 2, 150, 15);
    c.fill(hex(0xffb8d0), true);
    c.stroke(Ink, 0.8);

    Reduction r;
    r.dither = 0.7;
    return reduceColours(c, r);
}

data::Picture drawRaveOn()
{
    Canvas c(320, 200);
    const double horizon = 122;
    const double vanishX = 104;  // left of centre: the flyer leans left
    c.rect(0, 0, 320, horizon + 1);
    c.fillLinear(0, 0, 0, horizon, banded({{0, hex(0x080010)}, {0.7, hex(0x2a0848)}, {1, hex(0x8a1aa0)}}, 20));
    starField(c, 0x5AFEu, 60, horizon - 10);

    // Perspective checkerboard floor, supersampled so it does not crawl.
    c.shadeOver([&](int px, int py) -> Colour {
        // Clear above the horizon, which leaves the sky and stars already drawn there.
        if (py < horizon) return {0, 0, 0, 0};
        Colour sum{0, 0, 0, 0};
        for (int sy = 0; sy < 4; ++sy)
            for (int sx = 0; sx < 4; ++sx) {
                const double x = px + (sx + 0.5) / 4, y = py + (sy + 0.5) / 4;
                const double d = y - horizon;
                // Guards the division below. With the horizon on a whole row the nearest sample
                // lies 0.125 under it, which gives a depth of 720.
                if (d <= 0.05) continue;
                // Depth falls as 1 / d, which makes the perspective. At d = 10, z is 9 and a tile
                // is 34 / 9 = 3.8 pixels wide; at d = 45, z is 2 and it is 17.
                const double z = 90.0 / d;
                const double u = (x - vanishX) * z / 34.0;
                const double v = z * 1.6;
                // Floor comes before the cast because u is negative left of vanishX. A bare cast
                // would send both -0.5 and 0.5 to 0 and make a double-width tile there.
                const bool odd = ((static_cast<int>(std::floor(u)) + static_cast<int>(std::floor(v))) & 1) != 0;
                Colour tile = odd ? hex(0xff2aa8) : hex(0x14002a);
                // Lime seams between tiles.
                const double fu = u - std::floor(u), fv = v - std::floor(v);
                if (fu < 0.05 || fu > 0.95 || fv < 0.06) tile = hex(0xb8ff3a);
                // Full at the horizon, a quarter at d = 30 after squaring, none from d = 60. The
                // fog has the colour of the sky's lowest stop, so floor and sky meet without an
                // edge.
                const double fog = std::clamp(1.0 - d / 60.0, 0.0, 1.0);
                tile = mix(tile, hex(0x8a1aa0), fog * fog);
                sum.r += tile.r / 16;
                sum.g += tile.g / 16;
                sum.b += tile.b / 16;
                sum.a += 1.0 / 16;
            }
        return sum.a > 0 ? Colour{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, sum.a} : Colour{0, 0, 0, 0};
    });

    // Laser fans from the top right corner.
    cairo_t* cr = c.cr();
    const Point source{334, -14};
    for (int i = 0; i < 11; ++i) {
        // Rows grow downward, so 90 degrees points down and 180 left. The length of 520 exceeds
        // the 397 or so from the source to the far bottom corner, so no beam ends inside the
        // picture.
        const double angle = (128 + i * 9.5) * M_PI / 180;
        const Point end{source.x + std::cos(angle) * 520, source.y + std::sin(angle) * 520};
        const Colour beam = (i % 3 == 0) ? hex(0x40ffff) : (i % 3 == 1) ? hex(0xb8ff3a) : hex(0xff60e0);
        // Wide and faint first, thin and bright last, which builds a glow around a hard core. The
        // path is made anew for each pass.
        for (const auto& [width, alpha] : {std::pair{7.0, 0.12}, std::pair{3.0, 0.3}, std::pair{1.0, 0.95}}) {
            cairo_move_to(cr, source.x, source.y);
            cairo_line_to(cr, end.x, end.y);
            Colour b = beam;
            b.a = alpha;
            c.stroke(b, width);
        }
    }
    c.screenCircle(316, 2, 18);
    c.fillRadial(316, 2, 0, 18, {{0, hex(0xffffff)}, {0.4, hex(0xc0ffff, 0.8)}, {1, hex(0x40ffff, 0)}});

    // A grinning sticker, tilted, down on the right.
    cairo_save(cr);
    cairo_translate(cr, 262, 160);
    cairo_rotate(cr, 0.35);
    c.screenCircle(0, 0, 30);
    c.fillRadial(-9, -9, 2, 34, {{0, hex(0xfffca0)}, {0.6, hex(0xffe020)}, {1, hex(0xd89000)}}, true);
    c.stroke(Ink, 2.5);
    c.ellipse(-10, -8, 3.5, 6);
    c.ellipse(10, -8, 3.5, 6);
    c.fill(Ink);
    cairo_new_sub_path(cr);
    cairo_save(cr);
    // Only the path is squashed. The scale is undone before the stroke, so the pen keeps its even
    // width.
    cairo_scale(cr, 1, 1 / PixelAspect);
    cairo_arc(cr, 0, 2, 19, 0.2, M_PI - 0.2);
    cairo_restore(cr);
    c.stroke(Ink, 3);
    cairo_restore(cr);

    // "rave on", huge, slanted, crowding the left.
    auto letters = [&](const std::string& text, double x, double base, double size, const Stops& fillStops) {
        cairo_save(cr);
        cairo_matrix_t skew;
        // x' = x0 + x - 0.32y and y' = y0 - 0.08x + y, with (x0, y0) the start of the baseline. A
        // point 100 above the baseline leans 32 to the right, and the line climbs 8 for every 100
        // across.
        cairo_matrix_init(&skew, 1, -0.08, -0.32, 1, x, base);
        cairo_transform(cr, &skew);
        const auto [tw, th] = c.textSize(text, size);
        (void)tw;
        c.textPath(text, 6, 5, size);  // shadow
        c.fill(hex(0x000000));
        c.textPath(text, 3, 2, size);  // cyan ghost
        c.fill(hex(0x40ffff));
        c.textPath(text, 0, 0, size);
        c.fillLinear(0, -th, 0, 0, fillStops, true);
        c.stroke(Ink, 3.5);
        cairo_restore(cr);
    };
    letters("rave", 4, 96, 104, banded({{0, hex(0xf8ffb0)}, {0.5, hex(0xb8ff3a)}, {1, hex(0x2a9a20)}}, 12));
    letters("on", 56, 178, 92, banded({{0, hex(0xffd0f0)}, {0.5, hex(0xff40b0)}, {1, hex(0x8a0a70)}}, 12));

    Reduction r;
    r.dither = 0.6;
    return reduceColours(c, r);
}

}  // namespace forge
