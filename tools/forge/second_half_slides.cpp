// The slideshow: two pages of a silly travel guide, the whole cast in one
// picture, a portrait in shades, a knot pattern, a goofy face, and the stone
// as a small hopping sprite.
#include <cmath>
#include <numbers>

#include "data/picture.h"
#include "data/members.h"
#include "forge/noise.h"
#include "forge/second_half.h"
#include "forge/second_half_kit.h"

namespace forge {
namespace {

constexpr double Pi = std::numbers::pi;

// Returns a fresh Reduction on each call, so a caller can change its copy, as the stone sprite
// does with keyed, without touching the settings of the other pictures.
Reduction ownPalette()
{
    Reduction options;
    options.dither = 0.6;
    return options;
}

// A guide-book page: cream paper, darker towards the edges, on a dark desk.
void page(Canvas& c)
{
    c.clear(hex(0x2a1830));
    c.rect(0, 0, 320, 200);
    c.fillLinear(0, 0, 320, 200, kit::bands(hex(0x4a2a40), hex(0x1a0c20), 6));
    // A drop shadow painted before the paper. It reaches x = 310 and y = 194 while the paper stops
    // at 306 and 190, so a strip 4 pixels wide stays visible on the right and along the bottom.
    c.rect(14, 8, 296, 186);
    c.fill(hex(0x000000, 0.35));
    // The paper has five corners: the edge from (306, 172) to (284, 190) cuts off the bottom
    // right, and the dog-ear triangle drawn below shares that same edge. Move one and the other
    // must follow.
    c.polygon({{10, 5}, {306, 5}, {306, 172}, {284, 190}, {10, 190}});
    // The final true keeps the path alive after the fill, because the stroke on the next line
    // outlines the same shape without building it again.
    c.fillRadial(150, 90, 40, 230, kit::bands(hex(0xfff4dc), hex(0xc8a880), 7), true);
    c.stroke(kit::ink(), 2);
    // The dog-eared corner.
    c.polygon({{306, 172}, {284, 190}, {288, 176}});
    kit::flat(c, hex(0xe8d4b0), 1.5);
}

// Lines of "text" that nobody needs to read.
void scribbles(Canvas& c, double x, double y, double width, int lines, uint32_t seed)
{
    Scatter s(seed);
    for (int k = 0; k < lines; ++k) {
        double at = x;
        // The last line stops at 55% of the width, like the end of a paragraph; the others reach
        // 85 to 100%. With width 78 the last one ends 42.9 pixels in.
        const double end = x + width * (k == lines - 1 ? 0.55 : s.range(0.85, 1.0));
        // Stopping once less than 4 pixels remain avoids a sliver of a word at the end of the
        // line. The min below cuts the last word at the line's end, so text does not run past the
        // given width.
        while (at < end - 4) {
            const double word = std::min(s.range(5, 16), end - at);
            c.roundedRect(at, y + k * 8.0, word, 2.6, 1.2);
            c.fill(hex(0x6a5060, 0.85));
            at += word + 3;
        }
    }
}

void heading(Canvas& c, const std::string& text, double x, double y, double size)
{
    // The tan copy, 1.5 pixels right and down, has to come first so that the red letters cover
    // most of it and leave a shadow.
    c.textPath(text, x + 1.5, y + 1.5, size, true, "DejaVu Serif");
    c.fill(hex(0xc89060));
    c.textPath(text, x, y, size, true, "DejaVu Serif");
    // The path survives this fill so that the thin ink stroke can follow the same letters.
    c.fill(hex(0x8a2040), true);
    c.stroke(kit::ink(), 0.8);
}

// Draws a five-pointed star centred on (cx, cy), with r as the outer radius in canvas pixels
// across. The vertical offsets are divided by PixelAspect so that it looks regular on the screen's
// tall pixels.
void star(Canvas& c, double cx, double cy, double r, const Colour& colour)
{
    std::vector<Point> points;
    for (int k = 0; k < 10; ++k) {
        // Ten corners 36 degrees apart, starting at -90 degrees so that a tip points straight up.
        // Even corners lie at r and odd ones at 0.45 r: for r = 10 the radii alternate 10, 4.5, 10
        // and so on.
        const double a = -Pi / 2 + k * Pi / 5;
        const double rr = k % 2 ? r * 0.45 : r;
        points.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a) / PixelAspect});
    }
    c.polygon(points);
    kit::flat(c, colour, 1.2);
}

// Paints the first guide page from back to front: paper, heading, map, then the right-hand column.
// Later shapes hide parts of earlier ones, so the order of the blocks matters.
void opas1(Canvas& c)
{
    page(c);
    heading(c, "kivo island", 24, 27, 17);
    // The map: sea, the island, a dotted walk from the boat to the treasure.
    c.roundedRect(22, 36, 190, 146, 4);
    c.fillRadial(117, 109, 10, 130, kit::bands(hex(0x48c0c8), hex(0x1a5a80), 6), true);
    c.stroke(kit::ink(), 2);
    Scatter waves(31);
    for (int k = 0; k < 26; ++k) {
        // A wave is 12 pixels wide, so starting at x = 196 or less it ends by 208, inside the
        // map's right edge at 212. The waves are strewn over the whole map, and the island painted
        // next covers those beneath it.
        const double x = waves.range(30, 196);
        const double y = waves.range(44, 172);
        cairo_move_to(c.cr(), x, y);
        cairo_curve_to(c.cr(), x + 2, y - 2, x + 4, y - 2, x + 6, y);
        cairo_curve_to(c.cr(), x + 8, y - 2, x + 10, y - 2, x + 12, y);
        c.stroke(hex(0xb0f0f0, 0.8), 1);
    }
    c.rect(22, 36, 190, 146);
    // cairo_clip uses up the rectangle just built and confines drawing to the map until
    // cairo_reset_clip below. Without that reset, the column beside the map would be cut away.
    cairo_clip(c.cr());
    kit::smoothShape(
        c, {{60, 70}, {100, 52}, {150, 60}, {186, 92}, {176, 140}, {130, 166}, {84, 158}, {52, 130}, {44, 98}});
    c.fillRadial(118, 100, 10, 90, kit::bands(hex(0xa8d858), hex(0xd8b068), 6), true);
    c.stroke(kit::ink(), 2);
    // The same outline with its points moved a few pixels inwards, stroked pale to make a line
    // just inside the coast. If the island changes shape, both lists need changing.
    kit::smoothShape(
        c, {{64, 76}, {100, 58}, {148, 66}, {178, 94}, {170, 136}, {128, 158}, {88, 152}, {58, 128}, {50, 100}});
    c.stroke(hex(0xf8e8b0), 1.5);
    // Hills.
    for (const auto& [x, y, r] :
         {std::tuple{96.0, 96.0, 18.0}, std::tuple{122.0, 88.0, 24.0}, std::tuple{150.0, 104.0, 15.0}}) {
        // x is the hill's middle, y its base and r half its width. The control points sit 0.9 r
        // up, but a curve like this climbs only three quarters of that: r = 24 gives a hill about
        // 16 pixels high.
        cairo_move_to(c.cr(), x - r, y);
        cairo_curve_to(c.cr(), x - r * 0.5, y - r * 0.9, x + r * 0.5, y - r * 0.9, x + r, y);
        cairo_close_path(c.cr());
        kit::shaded(c, x, y - r * 0.4, r, hex(0x5a9a40), 4, 1.5);
    }
    // The walk.
    const double dash[] = {3, 3};
    // Three pixels on, three off. The dash belongs to the cairo context, not to the path, so it
    // must be switched off after the walk or the outlines drawn later would be dashed too.
    cairo_set_dash(c.cr(), dash, 2, 0);
    // The walk starts at (40, 170) and ends at (160, 124). The boat and the X are drawn over those
    // two spots afterwards, which hides the loose ends.
    cairo_move_to(c.cr(), 40, 170);
    cairo_curve_to(c.cr(), 70, 160, 70, 132, 92, 128);
    cairo_curve_to(c.cr(), 124, 122, 140, 140, 160, 124);
    c.stroke(hex(0xd02040), 2);
    cairo_set_dash(c.cr(), nullptr, 0, 0);
    cairo_reset_clip(c.cr());
    // The boat, the X, the sights.
    c.polygon({{30, 168}, {48, 168}, {44, 174}, {34, 174}});
    kit::flat(c, hex(0x8a4a2a), 1.2);
    c.polygon({{39, 167}, {39, 156}, {46, 166}});
    kit::flat(c, hex(0xfff8f0), 1.2);
    // Both strokes of the X go into one path and are painted together. It crosses at (161, 124),
    // where the walk ends.
    cairo_move_to(c.cr(), 156, 120);
    cairo_line_to(c.cr(), 166, 128);
    cairo_move_to(c.cr(), 166, 120);
    cairo_line_to(c.cr(), 156, 128);
    c.stroke(hex(0xd02040), 3);
    // The point given is where the feet stand. At scale 0.22 a mushroom about 120 units tall comes
    // out near 120 * 0.22 / 1.2 = 22 canvas rows, so it grows upwards from row 118.
    kit::inDesign(c, 76, 118, 0.22, false, [&] { kit::mushroom(c); });
    kit::inDesign(c, 124, 148, 0.35, false, [&] { kit::stone(c); });
    // Compass rose.
    c.polygon({{190, 48}, {193, 58}, {190, 68}, {187, 58}});
    kit::flat(c, hex(0xfff0d0), 1.2);
    c.polygon({{180, 58}, {190, 55.5}, {200, 58}, {190, 60.5}});
    kit::flat(c, hex(0xfff0d0), 1.2);
    // Painted over the upper half of the upright needle, so that one end of the compass stands out
    // in red.
    c.polygon({{190, 48}, {193, 58}, {187, 58}});
    c.fill(hex(0xd02040));
    // The column beside the map: notes, stars, a stamp.
    scribbles(c, 220, 40, 78, 6, 5);
    // Four gold stars and a pale fifth, 15 pixels apart from x = 228 to 288: a rating of four out
    // of five.
    for (int k = 0; k < 5; ++k) star(c, 228 + k * 15.0, 96, 6, k < 4 ? hex(0xffc830) : hex(0xe8d8c0));
    scribbles(c, 220, 110, 78, 5, 9);
    c.screenCircle(262, 166, 22);
    c.stroke(hex(0x3050b0, 0.8), 2.5);
    c.screenCircle(262, 166, 16);
    c.stroke(hex(0x3050b0, 0.8), 1.2);
    kit::inDesign(c, 262, 176, 0.3, false, [&] { kit::stone(c); });
}

// The sight: the great stone on its hill at sunset, as a photo on the page.
void opas2(Canvas& c)
{
    page(c);
    heading(c, "the great stone", 24, 25, 15);
    cairo_save(c.cr());
    // From here to the matching restore, coordinates are relative to the photo's anchor at (150,
    // 104) and turned about 2 degrees anticlockwise, so frame, picture and tape tilt as one.
    cairo_translate(c.cr(), 150, 104);
    cairo_rotate(c.cr(), -0.035);
    c.rect(-122, -70, 244, 140);
    c.fill(hex(0x000000, 0.4));
    c.rect(-126, -74, 244, 140);
    kit::flat(c, hex(0xfffaf0), 1.5);
    // The picture window sits in the frame with margins of 8 at the sides, 7 above and 21 below,
    // the deep lower edge of an instant photo.
    c.rect(-118, -67, 228, 112);
    c.fillLinear(0, -67, 0, 45, kit::bands(hex(0x5a2a80), hex(0xffa040), 12), true);
    // A second save inside the first: its restore lifts the clip but keeps the tilt. The window
    // path kept by the gradient fill is what cairo_clip takes, since cairo_save leaves the current
    // path alone.
    cairo_save(c.cr());
    cairo_clip(c.cr());
    // Sun, far hills, the hill and its stone.
    c.screenCircle(50, 10, 26);
    c.fillRadial(50, 10, 0, 26, kit::bands(hex(0xfff8c0), hex(0xff7040), 5));
    // The hills run from -120 to 112 and below row 45, slightly beyond the window on purpose of
    // the clip, which trims their ends and hides the closing edge of the near hill's outline.
    cairo_move_to(c.cr(), -120, 20);
    cairo_curve_to(c.cr(), -80, 4, -40, 14, 0, 8);
    cairo_curve_to(c.cr(), 40, 2, 80, 18, 112, 10);
    cairo_line_to(c.cr(), 112, 50);
    cairo_line_to(c.cr(), -120, 50);
    cairo_close_path(c.cr());
    c.fill(hex(0x6a3070));
    cairo_move_to(c.cr(), -120, 46);
    cairo_curve_to(c.cr(), -70, 8, -10, 4, 40, 22);
    cairo_curve_to(c.cr(), 70, 32, 100, 34, 112, 46);
    cairo_close_path(c.cr());
    c.fillLinear(0, 8, 0, 46, kit::bands(hex(0x90b048), hex(0x305830), 6), true);
    c.stroke(kit::ink(), 1.5);
    // Halfway along, the near hill's curve passes through about (-40, 13), so feet at (-30, 14)
    // rest on its crest. Changing the hill means moving the stone as well.
    kit::inDesign(c, -30, 14, 1.0, false, [&] { kit::stone(c, -0.1); });
    // Tourists with cameras, very small.
    for (int k = 0; k < 4; ++k) {
        const double x = 30 + k * 14.0;
        // Each tourist stands 14 to the right of the last and 1.5 higher. The camera is drawn on
        // the left of the body, towards the stone.
        const double y = 36 - k * 1.5;
        c.roundedRect(x - 3, y - 10, 6, 10, 2);
        kit::flat(c, k % 2 ? hex(0x3080e0) : hex(0xe04080), 1);
        c.screenCircle(x, y - 13, 3);
        kit::flat(c, hex(0xf0b090), 1);
        c.rect(x - 6, y - 9, 4, 3);
        c.fill(hex(0x202020));
    }
    cairo_restore(c.cr());
    // The window is built again and outlined after the clip is gone; under the clip, the outer
    // half of this line would be cut off.
    c.rect(-118, -67, 228, 112);
    c.stroke(kit::ink(), 1.5);
    // Tape at the corners.
    for (const double x : {-122.0, 96.0}) {
        // The strips cover rows -80 to -70 and so straddle the frame's top edge at -74, half
        // transparent to let it show through.
        c.rect(x, -80, 26, 10);
        c.fill(hex(0xfff0a0, 0.7));
    }
    cairo_restore(c.cr());
    scribbles(c, 30, 172, 250, 2, 17);
}

// Plaitwork: bands on both diagonals, over and under in turn, in a border.
void solmu(Canvas& c)
{
    const Colour gold = hex(0xf0b840);
    const Colour rose = hex(0xd85a6a);
    const Colour ground = hex(0x143a48);
    // A period is measured in x + y or x - y, so along a row a band comes round every 40 pixels.
    // Half = 0.27 makes a band cover 54% of its period and leaves 46% for the gap.
    constexpr double Period = 40.0;
    constexpr double Half = 0.27;  // half a band's width, in periods
    const auto plait = [&](int px, int py) {
        const double x = px + 0.5;
        // Rows are stretched by PixelAspect, and the border uses the same stretched height, so the
        // diagonals and the frame keep true proportions on tall pixels.
        const double y = (py + 0.5) * PixelAspect;
        // The border: a frame of dark teal with a gold line.
        const double edge = std::min({x, 320 - x, y, 200 * PixelAspect - y});
        if (edge < 6) return mix(hex(0x0a1a24), ground, edge / 6);
        if (edge < 9) return mix(gold, hex(0x8a5a20), (edge - 6) / 3);
        const double u = (x + y) / Period;
        // y can exceed x, which would make v negative; adding 100 keeps it positive. The number
        // must stay whole and even, or the bands would shift or the over-and-under order would
        // flip.
        const double v = (x - y) / Period + 100;
        // Distance from the middle of the band, from -0.5 to 0.5 of a period, with 0 on the centre
        // line.
        const double du = u - std::floor(u) - 0.5;
        const double dv = v - std::floor(v) - 0.5;
        const bool inU = std::abs(du) < Half;
        const bool inV = std::abs(dv) < Half;
        const int cell = static_cast<int>(std::floor(u)) + static_cast<int>(std::floor(v));
        // Following one band, its own floor stays the same while the other rises by one at each
        // crossing. The sum therefore turns from even to odd and back, which gives over, under,
        // over.
        const bool uOnTop = (cell & 1) == 0;
        auto bandColour = [&](double d, const Colour& base) {
            // t is 0 on the centre line and 1 at the edge; beyond 0.82 the band becomes its own
            // ink outline. Inside, the light falls in steps of an eighth: t = 0.5 gives 0.75 * 8 =
            // 6, so level 0.75.
            const double t = std::abs(d) / Half;
            if (t > 0.82) return kit::ink();
            const double level = std::floor((1 - t * t) * 8) / 8;
            return mix(mix(base, hex(0x2a1030), 0.6), mix(base, hex(0xfff4d0), 0.4), level);
        };
        if (inU && inV) return uOnTop ? bandColour(du, gold) : bandColour(dv, rose);
        if (inU) {
            // The band beneath darkens where the other passes close over it.
            const Colour b = bandColour(du, gold);
            // The shadow is 0.08 of a period wide, just outside the crossing, and falls only on
            // the band that goes under there.
            return std::abs(dv) < Half + 0.08 && !uOnTop ? scaled(b, 0.6) : b;
        }
        if (inV) {
            const Colour b = bandColour(dv, rose);
            return std::abs(du) < Half + 0.08 && uOnTop ? scaled(b, 0.6) : b;
        }
        // Diamonds of ground between the bands, lit in their middles.
        const double m = std::max(std::abs(du), std::abs(dv));
        return mix(ground, hex(0x2a7a80), std::floor((0.5 - m) * 2 * 4) / 4 * 0.6);
    };
    // A lamp above the middle: everything dims towards the corners.
    c.shade([&](int px, int py) {
        const double dx = (px - 160.0) / 160.0;
        const double dy = (py - 100.0) / 100.0;
        // The factor is 1.15 at (160, 100), about 0.70 at the middle of a side and 0.51 in the
        // corners. Dividing by half the width and half the height makes the pool of light oval.
        return scaled(plait(px, py), 1.15 - 0.45 * std::sqrt(dx * dx + dy * dy));
    });
}

// Paints the group picture strictly from back to front, so a figure's place in depth is decided by
// where its call stands, not by its coordinates.
void kaikki(Canvas& c)
{
    // A stage at sunset, curtains, everybody in the picture.
    c.rect(0, 0, 320, 200);
    c.fillLinear(0, 0, 0, 160, kit::bands(hex(0x3a1a6a), hex(0xff9a48), 14));
    c.screenCircle(160, 150, 70);
    // The glow fades to nothing at its rim, so no circle shows against the sky. The floor painted
    // next hides its lower half.
    c.fillRadial(160, 150, 0, 70, {{0, hex(0xfff0b0, 0.8)}, {0.6, hex(0xffb060, 0.4)}, {1, hex(0xff8040, 0)}});
    c.rect(0, 150, 320, 50);
    c.fillLinear(0, 150, 0, 200, kit::bands(hex(0xa05a38), hex(0x3a1a20), 6), true);
    c.stroke(kit::ink(), 2);
    for (int k = 0; k < 14; ++k) {
        c.rect(0, 156 + k * 3.2, 320, 0.8);
        c.fill(hex(0x2a1018, 0.35));
    }
    for (int side : {-1, 1}) {
        const double x0 = side < 0 ? 0 : 320;
        for (int fold = 0; fold < 4; ++fold) {
            // Subtracting side times a distance moves towards the middle from either edge, so one
            // formula draws both curtains. Folds start every 9 pixels but are 12 wide at the top,
            // so each overlaps the one before it.
            const double a = x0 - side * (fold * 9.0);
            c.polygon({{a, 0}, {a - side * 12, 0}, {a - side * (18 + fold * 3.0), 160}, {a - side * 4, 168}});
            kit::shaded(c, a - side * 8, 60, 40, fold % 2 ? hex(0xa01838) : hex(0xc82848), 4, 1.5);
        }
    }
    // The back row: T, the bloke in shades, the mushroom.
    kit::inDesign(c, 160, 168, 0.72, false, [&] { kit::tomra(c); });
    kit::inDesign(c, 96, 170, 0.7, false, [&] { kit::bloke(c, kit::Pose::ArmsUp, true); });
    kit::inDesign(c, 236, 170, 0.62, false, [&] { kit::mushroom(c); });
    // The front row: A, the stone, K mid-hop; the glove sneaks in.
    kit::inDesign(c, 126, 194, 0.62, false, [&] { kit::pokk(c); });
    kit::inDesign(c, 178, 195, 0.6, false, [&] { kit::stone(c); });
    // Flipped to face left, and with feet at row 180 rather than 194 or 195 like the rest of the
    // front row, which is what lifts her into the air.
    kit::inDesign(c, 246, 180, 0.62, true, [&] { kit::kelda(c); });
    kit::inDesign(c, 82, 160, 0.55, false, [&] { kit::glove(c, 140); });
    // Confetti.
    Scatter bits(404);
    const Colour colours[4] = {hex(0xff4aa0), hex(0x28e0d0), hex(0xffe040), hex(0xa8f040)};
    for (int k = 0; k < 70; ++k) {
        const double x = bits.range(20, 300);
        const double y = bits.range(4, 120);
        // Saved and restored per piece, otherwise the moves and turns would pile up. Half a turn
        // is range enough, as a rectangle looks the same after 180 degrees.
        cairo_save(c.cr());
        cairo_translate(c.cr(), x, y);
        cairo_rotate(c.cr(), bits.range(0, Pi));
        c.rect(-2, -1, 4, 2);
        c.fill(colours[k % 4]);
        cairo_restore(c.cr());
    }
}

void homeboy(Canvas& c)
{
    // Sunburst behind him.
    c.rect(0, 0, 320, 200);
    c.fill(hex(0xff7a50));
    // Twelve wedges of 15 degrees with equal gaps between them. They reach out about 400 pixels
    // while the farthest corner is 200 away, so their outer edges stay off the canvas.
    for (int k = 0; k < 24; k += 2) {
        const double a0 = k * Pi / 12;
        const double a1 = (k + 1) * Pi / 12;
        c.polygon({{160, 80},
                   {160 + 400 * std::cos(a0), 80 + 400 * std::sin(a0)},
                   {160 + 400 * std::cos(a1), 80 + 400 * std::sin(a1)}});
        c.fill(hex(0xff4a80));
    }
    c.rect(0, 0, 320, 200);
    c.fillRadial(160, 80, 20, 220, {{0, hex(0xffe0a0, 0.5)}, {1, hex(0x401040, 0.75)}});
    const Colour skin = hex(0xf0a878);
    const Colour hair = hex(0x4a2418);
    // Shirt and collar, a chain with a star on it.
    c.polygon({{40, 200}, {70, 168}, {130, 156}, {190, 156}, {250, 168}, {280, 200}});
    kit::shaded(c, 160, 180, 120, hex(0xff7a2a), 6, 3);
    c.polygon({{126, 158}, {160, 186}, {112, 200}, {96, 166}});
    kit::flat(c, hex(0xffb070), 2.5);
    c.polygon({{194, 158}, {160, 186}, {208, 200}, {224, 166}});
    kit::flat(c, hex(0xffb070), 2.5);
    c.rect(142, 140, 36, 26);
    kit::shaded(c, 160, 150, 30, skin, 4, 2.5);
    // The hair: a cloud of round curls with one outline around them all.
    std::vector<std::array<double, 3>> curls;
    for (int k = 0; k < 16; ++k) {
        // The curls run from 0.92 Pi to 2.08 Pi, over the top of the head and a little below the
        // level of its ends' centre at both sides. Radii vary between 28 and 40 to keep the edge
        // uneven.
        const double a = Pi * (0.92 + 1.16 * k / 15.0);
        curls.push_back({160 + 104 * std::cos(a), 86 + 66 * std::sin(a), 34 + 6 * std::sin(k * 1.7)});
    }
    // One big circle behind the face fills the middle that the ring of curls leaves open.
    curls.push_back({160, 70, 80});
    for (const auto& [x, y, r] : curls) c.screenCircle(x, y, r);
    // Stroke first, fill second: the fill covers the lines between the curls and the inner half of
    // the stroke, leaving about 3 pixels of ink around the whole cloud. The other way round, every
    // curl would show its ring.
    c.stroke(kit::ink(), 6);
    for (const auto& [x, y, r] : curls) c.screenCircle(x, y, r);
    c.fillRadial(130, 30, 10, 170, kit::bands(hex(0x8a4a30), hex(0x1a0a10), 7));
    for (const auto& [x, y, r] : curls) kit::highlight(c, x - r * 0.3, y - r * 0.35, r * 0.22, r * 0.12, 0.25);
    // Ears, the face.
    for (int side : {-1, 1}) {
        // The ears are centred on the face's left and right edges, x = 96 and 224, and drawn
        // before it, so the face hides their inner halves.
        c.ellipse(160 + side * 64.0, 110, 13, 18);
        kit::shaded(c, 160 + side * 64.0, 110, 16, skin, 4, 2.5);
    }
    c.ellipse(160, 108, 64, 54);
    kit::shaded(c, 160, 108, 64, skin, 8, 3);
    // Eyebrows over the shades.
    for (int side : {-1, 1}) {
        cairo_move_to(c.cr(), 160 + side * 14.0, 80);
        cairo_curve_to(c.cr(), 160 + side * 24.0, 70, 160 + side * 40.0, 70, 160 + side * 50.0, 78);
        c.stroke(hair, 5);
    }
    // The shades.
    for (int side : {-1, 1}) {
        const double x0 = side < 0 ? 100 : 166;
        c.polygon({{x0, 86}, {x0 + 54, 86}, {x0 + 50, 110}, {x0 + 4, 110}});
        c.fillLinear(0, 86, 0, 110, kit::bands(hex(0x70e0ff), hex(0x301060), 6), true);
        c.stroke(kit::ink(), 3);
        // The glints are placed from x0, not mirrored with side, so they lean the same way in both
        // lenses, as light from one source would.
        cairo_move_to(c.cr(), x0 + 10, 106);
        cairo_line_to(c.cr(), x0 + 22, 90);
        c.stroke(hex(0xffffff, 0.85), 3);
        cairo_move_to(c.cr(), x0 + 24, 106);
        cairo_line_to(c.cr(), x0 + 31, 96);
        c.stroke(hex(0xffffff, 0.6), 2);
    }
    // The bridge spans 152 to 168 and overlaps each lens by 2 pixels, so no gap opens between
    // them.
    c.rect(152, 88, 16, 4);
    kit::flat(c, hex(0x301060), 2);
    // A nose to be proud of, and a grin with a gold tooth.
    c.ellipse(164, 122, 17, 13);
    kit::shaded(c, 164, 122, 17, hex(0xe88060), 4, 2.5);
    kit::highlight(c, 158, 117, 6, 3.5);
    cairo_move_to(c.cr(), 128, 138);
    cairo_curve_to(c.cr(), 146, 156, 182, 156, 198, 134);
    cairo_curve_to(c.cr(), 178, 144, 148, 146, 128, 138);
    cairo_close_path(c.cr());
    kit::flat(c, hex(0xfffcf0), 2.5);
    c.rect(170, 140, 8, 6);
    kit::flat(c, hex(0xffd030), 1.5);
    // The chain.
    cairo_move_to(c.cr(), 134, 158);
    cairo_curve_to(c.cr(), 140, 184, 180, 184, 186, 158);
    c.stroke(kit::ink(), 5);
    cairo_move_to(c.cr(), 134, 158);
    cairo_curve_to(c.cr(), 140, 184, 180, 184, 186, 158);
    c.stroke(hex(0xffd030), 2.5);
    star(c, 160, 186, 10, hex(0xffd030));
    star(c, 256, 40, 12, hex(0xfff060));
    star(c, 60, 150, 8, hex(0xfff060));
}

void idiot(Canvas& c)
{
    c.rect(0, 0, 320, 200);
    c.fillRadial(160, 100, 10, 220, kit::bands(hex(0x80f0d0), hex(0x3a2a90), 10));
    const Colour skin = hex(0xffb870);
    // Ears, the head, a propeller cap.
    for (int side : {-1, 1}) {
        c.screenCircle(160 + side * 100.0, 106, 26);
        kit::shaded(c, 160 + side * 100.0, 106, 26, skin, 5);
    }
    c.ellipse(160, 110, 96, 86);
    kit::shaded(c, 160, 110, 96, skin, 9, 3);
    kit::highlight(c, 122, 58, 26, 12, 0.6);
    // The cap's curve peaks at row 15.5, a quarter of the way down to its brim at 62, so the
    // propeller's post, which ends at row 16, just meets it. The blades touch each other at x =
    // 160.
    cairo_move_to(c.cr(), 78, 62);
    cairo_curve_to(c.cr(), 100, 0, 220, 0, 242, 62);
    cairo_close_path(c.cr());
    kit::shaded(c, 160, 36, 80, hex(0x3070f0), 6, 3);
    c.rect(158, 0, 4, 16);
    kit::flat(c, hex(0xfff060), 1.5);
    c.ellipse(142, 6, 18, 5);
    kit::flat(c, hex(0xe03040), 1.5);
    c.ellipse(178, 6, 18, 5);
    kit::flat(c, hex(0x30c040), 1.5);
    // One big eye, one small, both looking at the nose.
    c.ellipse(124, 92, 30, 30);
    kit::flat(c, hex(0xfffcf0), 3);
    // The pupils are shifted towards the nose, right in this eye and left in the other, while both
    // glints sit up and to the left of their pupils.
    c.ellipse(138, 98, 12, 12);
    c.fill(hex(0x1a0c26));
    c.ellipse(134, 94, 4, 4);
    c.fill(hex(0xffffff));
    c.ellipse(196, 96, 18, 17);
    kit::flat(c, hex(0xfffcf0), 3);
    c.ellipse(186, 100, 8, 8);
    c.fill(hex(0x1a0c26));
    c.ellipse(183, 97, 2.5, 2.5);
    c.fill(hex(0xffffff));
    // A nose like a potato.
    c.ellipse(164, 122, 16, 13);
    kit::shaded(c, 164, 122, 16, hex(0xf08a60), 4, 2.5);
    kit::highlight(c, 159, 117, 5, 3);
    // The grin, two front teeth, a tongue out of the corner.
    cairo_move_to(c.cr(), 104, 142);
    cairo_curve_to(c.cr(), 130, 178, 196, 180, 222, 138);
    cairo_curve_to(c.cr(), 190, 156, 136, 158, 104, 142);
    cairo_close_path(c.cr());
    kit::flat(c, hex(0x6a1020), 3);
    c.rect(148, 150, 14, 15);
    kit::flat(c, hex(0xfffcf0), 2);
    c.rect(162, 150, 14, 15);
    kit::flat(c, hex(0xfffcf0), 2);
    kit::smoothShape(c, {{186, 158}, {204, 150}, {212, 170}, {200, 184}, {188, 176}});
    kit::shaded(c, 198, 166, 16, hex(0xff6080), 4, 2.5);
    // Freckles.
    for (const auto& [x, y] : {std::pair{104.0, 126.0}, std::pair{112.0, 132.0}, std::pair{98.0, 134.0},
                               std::pair{220.0, 124.0}, std::pair{228.0, 130.0}, std::pair{214.0, 132.0}}) {
        c.screenCircle(x, y, 2.2);
        c.fill(hex(0xc86a40));
    }
}

void kivosp(Canvas& c)
{
    // Starts from full transparency rather than a backdrop, because this picture is later reduced
    // with keyed set and laid over other pictures.
    c.clear(hex(0x000000, 0));
    // Mid-hop: the stone up in the air, the dust it kicked up on the ground,
    // and bounce marks at its sides.
    for (const auto& [x, rx] : {std::pair{14.0, 8.0}, std::pair{38.0, 11.0}, std::pair{62.0, 8.0}}) {
        c.ellipse(x, 59.5, rx, 3.4);
        c.fillLinear(0, 56, 0, 63, kit::bands(hex(0xfff4e0), hex(0xb8a080), 3), true);
        c.stroke(hex(0x7a6450), 1.1);
    }
    for (int side : {-1, 1}) {
        for (int k = 0; k < 2; ++k) {
            // The marks sit at x = 3 and 6 on the left and 73 and 70 on the right, the second of
            // each pair 8 rows lower. They bulge outwards by under 2 pixels, so they still fit the
            // 76-pixel canvas.
            const double x = 38 + side * (35.0 - k * 3);
            cairo_move_to(c.cr(), x, 26 + k * 8.0);
            cairo_curve_to(c.cr(), x + side * 2.5, 30 + k * 8.0, x + side * 2.5, 34 + k * 8.0, x, 38 + k * 8.0);
            c.stroke(hex(0xfff0c0), 1.6);
        }
    }
    // The feet are at row 48 and the dust starts near 56; that gap is what makes the stone look
    // airborne.
    kit::inDesign(c, 38, 48, 0.88, false, [&] { kit::stone(c, -0.15); });
}

// Entry 3 of a palette the sprite is remapped into marks "not drawn": give
// that slot a colour none of the sprite's colours comes nearest to.
void freeEntryThree(std::vector<data::Picture*> pictures, const data::Picture& sprite)
{
    // Only the first picture's palette is read, so the list must not be empty and the pictures
    // must share one palette. They still share it afterwards, since the same swap is made in each.
    std::vector<uint8_t>& palette = pictures.front()->palette;
    std::vector<bool> wanted(256, false);
    std::vector<bool> used(256, false);
    for (uint8_t p : sprite.pixels) used[p] = true;
    // Marks the palette entries that the sprite's used colours would land on. Sprite entry 0 is
    // left out, so it claims none.
    for (int p = 1; p < 256; ++p)
        if (used[p])
            wanted[static_cast<size_t>(data::nearestPaletteColour(
                palette.data(), sprite.palette[p * 3], sprite.palette[p * 3 + 1], sprite.palette[p * 3 + 2]))] = true;
    if (!wanted[3]) return;
    std::vector<int> count(256, 0);
    for (const data::Picture* picture : pictures)
        for (uint8_t p : picture->pixels) ++count[p];
    int spare = -1;
    // Picks the least used entry that the sprite does not want; on a tie the lowest number wins.
    // At most 255 colours were looked up, so at least one entry is unwanted and spare is found.
    for (int i = 0; i < 256; ++i)
        if (!wanted[static_cast<size_t>(i)] && (spare < 0 || count[i] < count[spare])) spare = i;
    for (data::Picture* picture : pictures) {
        // Colours and pixel numbers are exchanged together, so the pictures look the same. With
        // spare = 200, pixels of 3 become 200 and those of 200 become 3, while the two colours
        // trade places.
        for (int k = 0; k < 3; ++k)
            std::swap(picture->palette[static_cast<size_t>(3 * 3 + k)],
                      picture->palette[static_cast<size_t>(spare * 3 + k)]);
        for (uint8_t& p : picture->pixels) p = p == 3 ? static_cast<uint8_t>(spare) : p == spare ? 3 : p;
    }
}

}  // namespace

// Draws the seven pictures, reduces their colours and appends them to members; entries already
// there are left alone.
void forgeSlidePictures(std::vector<data::ArchiveMember>& members)
{
    Canvas guide1(320, 200), guide2(320, 200), crowd(320, 200), sprite(76, 64), portrait(320, 200), knot(320, 200),
        face(320, 200);
    opas1(guide1);
    opas2(guide2);
    kaikki(crowd);
    kivosp(sprite);
    homeboy(portrait);
    solmu(knot);
    idiot(face);

    // The knot is drawn into the guide's palette: the sprite, once remapped
    // to opas2, hops over both.
    auto shared = reduceColoursShared({&guide2, &knot}, ownPalette());
    Reduction keyed = ownPalette();
    keyed.keyed = true;
    const data::Picture stoneSprite = reduceColours(sprite, keyed);
    // Needs both the shared palette and the finished sprite, and must run before the two pictures
    // are packed below, because it renumbers their pixels.
    freeEntryThree({&shared[0], &shared[1]}, stoneSprite);

    members.push_back(scxMember(data::member::Slide1, reduceColours(guide1, ownPalette())));
    members.push_back(scxMember(data::member::Slide2, shared[0]));
    members.push_back(scxMember(data::member::SlideCrowd, reduceColours(crowd, ownPalette())));
    members.push_back(scxMember(data::member::Stone, stoneSprite));
    members.push_back(scxMember(data::member::SlidePortrait, reduceColours(portrait, ownPalette())));
    members.push_back(scxMember(data::member::SlideKnot, shared[1]));
    members.push_back(scxMember(data::member::SlideIdiot, reduceColours(face, ownPalette())));
}

}  // namespace forge
