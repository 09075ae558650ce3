// The river at dusk, the mushroom that rises out of it, and the stone in the grass.
#include <algorithm>
#include <cmath>

#include "forge/canvas.h"
#include "forge/first_half.h"
#include "forge/noise.h"

namespace forge {

namespace {

// Outline colour shared by the mushroom and the stone; the river's hills are outlined in a violet
// of their own.
const Colour Ink = hex(0x12041e);

// Reflection colour (entry 0) and silhouette colour (entry 255), 6-bit.
constexpr uint8_t DarkWater[3] = {3, 7, 11};
constexpr uint8_t NearBlack[3] = {2, 1, 4};

// A hill line through the given points, closed down to `floor`.
void hills(Canvas& c, const std::vector<Point>& crest, double floor)
{
    // Each pair of crest points is joined by a cubic whose control points sit midway in x at the
    // heights of the two ends, so the line runs level through every point and has no kinks. From
    // {30, 82} to {70, 88} the controls are (50, 82) and (50, 88). The crest must not be empty,
    // and the closed path is left for the caller to fill.
    cairo_t* cr = c.cr();
    cairo_move_to(cr, crest.front().x, floor);
    cairo_line_to(cr, crest.front().x, crest.front().y);
    for (size_t i = 1; i < crest.size(); ++i) {
        const Point& a = crest[i - 1];
        const Point& b = crest[i];
        const double mx = (a.x + b.x) / 2;
        cairo_curve_to(cr, mx, a.y, mx, b.y, b.x, b.y);
    }
    cairo_line_to(cr, crest.back().x, floor);
    cairo_close_path(cr);
}

// Two mirrored curves that meet at (x, y), with the wing tips `span` to either side and 0.3 spans
// higher.
void bird(Canvas& c, double x, double y, double span)
{
    cairo_t* cr = c.cr();
    cairo_move_to(cr, x - span, y - span * 0.3);
    cairo_curve_to(cr, x - span * 0.5, y - span * 0.6, x - span * 0.2, y - span * 0.3, x, y);
    cairo_curve_to(cr, x + span * 0.2, y - span * 0.3, x + span * 0.5, y - span * 0.6, x + span, y - span * 0.3);
    c.stroke(hex(0x1a0a24), 1.1);
}

}  // namespace

// Paints back to front, then builds the water from a snapshot of the finished sky, so whatever
// should be reflected has to be drawn before that snapshot. Last, the colours move up one palette
// entry to make room for the two that the effect uses.
data::Picture drawRiver()
{
    const double horizon = RiverHorizonRow;
    Canvas c(320, 200);
    cairo_t* cr = c.cr();
    // One row past the horizon: the water shader leaves that row alone and the shimmer over it is
    // only 80 percent opaque, so sky has to lie underneath.
    c.rect(0, 0, 320, horizon + 1);
    c.fillLinear(0, 0, 0, horizon,
                 banded({{0, hex(0x160830)},
                         {0.3, hex(0x3c1464)},
                         {0.58, hex(0x9a3478)},
                         {0.82, hex(0xf0683a)},
                         {1, hex(0xffb848)}},
                        30));

    // Thin clouds lit from below.
    for (const auto& [x, y, w] : {std::tuple{70.0, 30.0, 70.0}, std::tuple{230.0, 44.0, 90.0},
                                  std::tuple{130.0, 62.0, 60.0}, std::tuple{280.0, 22.0, 40.0}}) {
        c.ellipse(x, y, w, 3.2);
        c.fillLinear(0, y - 3, 0, y + 3, {{0, hex(0x5a2070, 0.9)}, {1, hex(0xff8a70, 0.9)}});
        c.ellipse(x - w * 0.3, y - 2.5, w * 0.45, 2.4);
        c.fill(hex(0x6a2878, 0.9));
    }

    // The sun, half set, with a halo and the old cut stripes.
    const Point sun{160, horizon};
    const double sunR = 36;
    c.screenCircle(sun.x, sun.y, sunR * 2.2);
    c.fillRadial(sun.x, sun.y, sunR * 0.8, sunR * 2.2, {{0, hex(0xffc060, 0.55)}, {1, hex(0xff6040, 0)}});
    // The clip cuts the disc and its stripes off at the horizon. A cairo clip can only shrink, so
    // without the restore below, the water and reeds would be cut off too. The halo needs no clip,
    // since the water replaces whatever lies below the horizon.
    cairo_save(cr);
    c.rect(0, 0, 320, horizon);
    cairo_clip(cr);
    c.screenCircle(sun.x, sun.y, sunR);
    c.fillLinear(0, sun.y - sunR, 0, sun.y, banded({{0, hex(0xfff8c0)}, {0.5, hex(0xffd050)}, {1, hex(0xff7a2a)}}, 10));
    for (int i = 0; i < 4; ++i) {
        // Stripes get thinner towards the top: i = 0 lies 4 rows above the horizon and is 3.1
        // high, i = 3 lies 23.5 above it and is 1.6 high.
        const double y = sun.y - 4 - i * 6.5;
        c.rect(sun.x - sunR, y, sunR * 2, 1.6 + (3 - i) * 0.5);
        c.fill(hex(0xf87a3c));
    }
    cairo_restore(cr);

    // Far hills in violet haze, nearer ones darker, a gap around the sun.
    hills(c, {{-10, 90}, {30, 82}, {70, 88}, {100, 93}, {128, 99}}, horizon + 0.5);
    c.fill(hex(0x6a2a64));
    hills(c, {{190, 99}, {222, 91}, {258, 84}, {290, 88}, {330, 80}}, horizon + 0.5);
    c.fill(hex(0x5a2058));
    hills(c, {{-10, 86}, {18, 78}, {44, 90}, {80, 97}, {104, 100}}, horizon + 0.5);
    // The second argument keeps the path, so the stroke that follows outlines the same hill.
    c.fill(hex(0x2e0f38), true);
    c.stroke(hex(0x1a0624), 1.0);
    hills(c, {{230, 100}, {262, 94}, {296, 86}, {330, 92}}, horizon + 0.5);
    c.fill(hex(0x2a0c34), true);
    c.stroke(hex(0x1a0624), 1.0);

    bird(c, 92, 40, 4);
    bird(c, 104, 36, 3);
    bird(c, 226, 60, 3.5);

    // The water: the sky mirrored about the horizon, broken into ripple bands.
    const std::vector<uint8_t> sky = c.rgba();
    auto skyAt = [&](double x, int y) {
        // The wobble can push x past either side, so both coordinates are clamped to the sky's own
        // pixels.
        const int xi = std::clamp(static_cast<int>(std::lround(x)), 0, 319);
        const int yi = std::clamp(y, 0, static_cast<int>(horizon) - 1);
        const uint8_t* p = &sky[(static_cast<size_t>(yi) * 320 + xi) * 4];
        return Colour{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, 1};
    };
    c.shadeOver([&](int x, int y) -> Colour {
        if (y <= horizon) return {0, 0, 0, 0};
        const double depth = (y - horizon) / (200 - horizon);  // 0 at the horizon, 1 at the bottom
        // The sideways shift grows from about 1 pixel at the horizon to nearly 6 at the bottom.
        // The inner sine bends the bands along x, so they don't run as straight rows.
        const double wobble = std::sin(y * 0.9 + std::sin(x * 0.045 + y * 0.31) * 2.0) * (1 + depth * 5);
        // The first water row, horizon + 1, reads sky row horizon - 1, and each row further down
        // reads one row higher.
        const int mirrored = static_cast<int>(2 * horizon) - y;
        Colour col = skyAt(x + wobble, mirrored);
        col = mix(col, hex(0x0c2436), 0.25 + depth * 0.55);
        const double ripple = std::sin(y * 1.3 + std::sin(x * 0.06 + y * 0.7) * 1.6);
        // Warm crests fade out towards the viewer, while the dark troughs below keep their
        // strength at every depth.
        if (ripple > 0.82) col = mix(col, hex(0xffa060), 0.22 * (1 - depth));
        if (ripple < -0.9) col = scaled(col, 0.75);
        // The sun's road of glitter.
        // The sun's road: short horizontal glints, longer and sparser nearer.
        const double road = std::abs(x - 160) / (sunR * (0.7 + depth * 1.2));
        const double dash = 3 + depth * 9;
        // Each row's dashes are shifted by a hashed part of a dash, so their ends don't line up in
        // columns. All pixels of one dash share `piece` and so the same hash, which makes a glint
        // appear as a whole.
        const int piece = static_cast<int>(std::floor((x + hashUnit(y, 0, 3) * dash) / dash));
        // The threshold climbs from 0.35 on the sun's axis to 0.85 at the road's edge, which thins
        // the glints outwards. The road's half width goes from 25 pixels at the horizon to about
        // 68 at the bottom.
        if (road < 1 && hashUnit(piece, y, 4) > 0.35 + road * 0.5)
            col = mix(col, hex(0xffd070), (1 - road * road) * (0.9 - depth * 0.5));
        return col;
    });
    // The horizon itself shimmers.
    c.rect(0, horizon, 320, 1);
    c.fill(hex(0xffc870, 0.8));

    // Reeds in the near left corner.
    Scatter s(0x4EEDu);
    for (int i = 0; i < 26; ++i) {
        const double x = s.range(-4, 46), h = s.range(16, 46), lean = s.range(-6, 8);
        // Stalks start below the last row, so their cut ends stay out of sight.
        cairo_move_to(cr, x, 201);
        cairo_curve_to(cr, x, 200 - h * 0.5, x + lean * 0.5, 200 - h * 0.8, x + lean, 200 - h);
        c.stroke(hex(0x0c0410), s.range(1.0, 2.0));
        // Every fifth reed carries a head, six in all.
        if (i % 5 == 0) {
            c.ellipse(x + lean, 200 - h + 3, 1.6, 4.5);
            c.fill(hex(0x1a0a18));
        }
    }

    // Entries 0 and 255 are the effect's own; the picture gets 1 to 254.
    Reduction r;
    r.colours = 254;
    r.dither = 0.6;
    data::Picture p = reduceColours(c, r);
    std::vector<uint8_t> palette(768, 0);
    // Colour k of the reduced picture lands in entry k + 1, so 0 to 253 become 1 to 254. The
    // increment of the pixels below must go with this copy; one without the other shifts every
    // colour.
    std::copy(p.palette.begin(), p.palette.begin() + 254 * 3, palette.begin() + 3);
    std::copy(DarkWater, DarkWater + 3, palette.begin() + RiverReflectionIndex * 3);
    std::copy(NearBlack, NearBlack + 3, palette.begin() + RiverSilhouetteIndex * 3);
    p.palette = palette;
    for (uint8_t& px : p.pixels) ++px;
    return p;
}

data::Picture drawMushroomMask()
{
    Canvas c(320, 100);
    // Whatever is not painted stays transparent, which the keyed reduction at the end relies on.
    c.clear({0, 0, 0, 0});
    cairo_t* cr = c.cr();
    // Stem first, widening to its foot, a little bent.
    cairo_move_to(cr, 142, 50);
    cairo_curve_to(cr, 140, 70, 130, 88, 112, 100.5);
    // The foot lies half a row below the canvas, so the stem runs off the bottom edge without a
    // gap.
    cairo_line_to(cr, 210, 100.5);
    cairo_curve_to(cr, 192, 90, 184, 72, 182, 50);
    cairo_close_path(cr);
    c.fillLinear(112, 0, 210, 0, banded({{0, hex(0xf8ecd0)}, {0.6, hex(0xd8c0a0)}, {1, hex(0x8a6a70)}}, 8), true);
    c.stroke(Ink, 2);
    // A ring of gills just under the cap.
    c.ellipse(163, 58, 44, 6);
    // Painted over the stem but before the cap, whose underside covers the upper part of the ring,
    // so only its lower rim shows.
    c.fill(hex(0xa08070));
    // The cap: a lopsided dome, higher on the left, whose top touches row 0.
    cairo_move_to(cr, 58, 58);
    cairo_curve_to(cr, 60, 22, 104, -3, 150, -2);
    cairo_curve_to(cr, 210, -1, 262, 22, 266, 60);
    cairo_curve_to(cr, 230, 52, 190, 60, 162, 58);
    cairo_curve_to(cr, 130, 56, 90, 50, 58, 58);
    cairo_close_path(cr);
    c.fillRadial(128, 10, 4, 150, banded({{0, hex(0xff8a70)}, {0.35, hex(0xe02a3a)}, {1, hex(0x6a0a30)}}, 12), true);
    c.stroke(Ink, 2);
    // White spots, rounder near the top.
    for (const auto& [x, y, r] :
         {std::tuple{118.0, 16.0, 9.0}, std::tuple{160.0, 10.0, 7.0}, std::tuple{202.0, 20.0, 10.0},
          std::tuple{86.0, 36.0, 7.0}, std::tuple{240.0, 42.0, 6.0}, std::tuple{148.0, 38.0, 8.0},
          std::tuple{192.0, 44.0, 5.0}}) {
        c.screenCircle(x, y, r);
        c.fill(hex(0xfff4e0), true);
        c.stroke(hex(0x6a0a30), 1);
    }
    // Make sure the dome really starts on row 0 with solid pixels.
    c.ellipse(150, 1.5, 14, 2.5);
    // Spans rows -1 to 4 and columns 136 to 164, and comes last so that neither outline nor spot
    // can break up row 0 there.
    c.fill(hex(0xff8a70));

    Reduction r;
    r.keyed = true;
    r.dither = 0.5;
    return reduceColours(c, r);
}

data::Picture drawKivoStill()
{
    Canvas c(320, 200);
    cairo_t* cr = c.cr();
    const double ground = 118;
    // Sky and hills reach two rows below the ground line; the meadow then covers the overlap, so
    // no seam shows.
    c.rect(0, 0, 320, ground + 2);
    c.fillLinear(0, 0, 0, ground,
                 banded({{0, hex(0x6a5aa0)}, {0.35, hex(0xd07a80)}, {0.75, hex(0xffb060)}, {1, hex(0xffe0a0)}}, 24));
    // Low sun on the right.
    const Point sun{272, 92};
    c.screenCircle(sun.x, sun.y, 70);
    c.fillRadial(sun.x, sun.y, 8, 70, {{0, hex(0xfff0b0, 0.9)}, {1, hex(0xffb060, 0)}});
    c.screenCircle(sun.x, sun.y, 14);
    c.fill(hex(0xfffae0));

    hills(c, {{-10, 104}, {40, 96}, {100, 106}, {170, 100}, {240, 110}, {330, 104}}, ground + 2);
    c.fill(hex(0x7a6a9a));
    hills(c, {{-10, 112}, {60, 108}, {130, 116}, {210, 110}, {330, 118}}, ground + 2);
    c.fill(hex(0x6a7a6a));

    // The meadow, warm where the sun reaches it.
    c.rect(0, ground, 320, 200 - ground);
    c.fillLinear(0, ground, 0, 200,
                 banded({{0, hex(0xc8b848)}, {0.3, hex(0x8aa03a)}, {0.7, hex(0x4a6a2a)}, {1, hex(0x22361a)}}, 16));
    c.rect(0, ground, 320, 200 - ground);
    c.fillLinear(320, 0, 60, 0, {{0, hex(0xffc060, 0.35)}, {1, hex(0xffc060, 0)}});

    const Point stone{138, 132};
    // Pixels are not square on the target screen, so the height is divided by the aspect to make
    // the stone look round.
    const double rx = 64, ry = rx / PixelAspect;
    // Long shadow away from the sun.
    c.ellipse(stone.x - 46, stone.y + ry - 6, 82, 10);
    c.fill(hex(0x1a2418, 0.55));

    Scatter s(0x6A55u);
    // A blade is 2.4 wide at its base and closes to a point h above it, bent by a random lean.
    auto blade = [&](double x, double y, double h, Colour col) {
        const double lean = s.range(-5, 5);
        cairo_move_to(cr, x - 1.2, y);
        cairo_curve_to(cr, x - 0.5, y - h * 0.6, x + lean * 0.6, y - h * 0.9, x + lean, y - h);
        cairo_curve_to(cr, x + lean * 0.5, y - h * 0.8, x + 0.6, y - h * 0.5, x + 1.2, y);
        cairo_close_path(cr);
        c.fill(col);
    };
    for (int i = 0; i < 420; ++i) {
        const double y = s.range(ground + 2, 200);
        const double depth = (y - ground) / (200 - ground);
        const Colour col = mix(mix(hex(0x6a8a2a), hex(0xd8d060), s.unit() * 0.6), hex(0x1e3214), s.unit() * 0.5);
        // Blades grow with nearness: at y = 159 the depth is 0.5, which gives heights of 6 to 10.
        blade(s.range(-4, 324), y, 3 + depth * s.range(6, 14), col);
    }

    // The stone: round, sun-lit from the upper right, violet in the shade.
    c.ellipse(stone.x, stone.y, rx, ry);
    c.fillRadial(stone.x + 22, stone.y - 20, 4, rx * 1.5,
                 banded({{0, hex(0xf4ead8)}, {0.3, hex(0xc8b8b0)}, {0.65, hex(0x8a7890)}, {1, hex(0x3a2a4a)}}, 14),
                 true);
    c.stroke(Ink, 2.5);
    // Speckles.
    for (int i = 0; i < 40; ++i) {
        // The square root spreads the speckles evenly over the area instead of crowding them at
        // the centre; 0.85 keeps them off the outline.
        const double a = s.range(0, 2 * M_PI), d = std::sqrt(s.unit()) * 0.85;
        c.ellipse(stone.x + std::cos(a) * rx * d, stone.y + std::sin(a) * ry * d, s.range(0.8, 1.8), 0.8);
        c.fill(hex(0x5a4a60, 0.6));
    }
    // Highlight.
    c.ellipse(stone.x + 30, stone.y - 28, 11, 5);
    c.fill(hex(0xffffff, 0.85));
    // The face: happy closed eyes, a wide smile, warm cheeks.
    for (const double ex : {stone.x - 20, stone.x + 14}) {
        // Without a new sub-path cairo would draw a line from the current point to the start of
        // the arc.
        cairo_new_sub_path(cr);
        cairo_save(cr);
        cairo_translate(cr, ex, stone.y - 6);
        // The scale applies only while the arc is laid down. Restoring before the stroke keeps the
        // pen from being squashed with it.
        cairo_scale(cr, 1, 1 / PixelAspect);
        // With y pointing down, these angles pass over the top, so the eye is an upward arch; the
        // smile's angles below pass under the bottom.
        cairo_arc(cr, 0, 0, 7, M_PI + 0.3, 2 * M_PI - 0.3);
        cairo_restore(cr);
        c.stroke(Ink, 2.6);
    }
    for (const double cx : {stone.x - 32, stone.x + 26}) {
        c.ellipse(cx, stone.y + 6, 7, 4);
        c.fill(hex(0xff7a8a, 0.55));
    }
    cairo_new_sub_path(cr);
    cairo_save(cr);
    cairo_translate(cr, stone.x - 3, stone.y + 4);
    cairo_scale(cr, 1, 1 / PixelAspect);
    cairo_arc(cr, 0, 0, 18, 0.35, M_PI - 0.35);
    cairo_restore(cr);
    // Filling closes the arc with a straight upper lip, but the path itself stays open, so the
    // outline follows only the curve.
    c.fill(hex(0x4a1a2a), true);
    c.stroke(Ink, 2.2);

    // Grass in front of the stone's foot, and a few flowers.
    for (int i = 0; i < 120; ++i) {
        const double x = s.range(stone.x - rx - 10, stone.x + rx + 10);
        const double y = s.range(stone.y + ry - 8, stone.y + ry + 14);
        // Drawn after the stone, so these blades overlap its foot and seat it in the meadow.
        blade(x, y, s.range(6, 15), mix(hex(0x4a7a24), hex(0xc8c848), s.unit()));
    }
    for (int i = 0; i < 14; ++i) {
        const double x = s.range(0, 320), y = s.range(150, 196);
        // Every third flower is pink, starting with the first: five of the fourteen.
        const Colour petal = i % 3 ? hex(0xfff0f0) : hex(0xff8ab0);
        for (int k = 0; k < 5; ++k) {
            const double a = k * 2 * M_PI / 5;
            c.screenCircle(x + std::cos(a) * 2.2, y + std::sin(a) * 1.8, 1.6);
            c.fill(petal);
        }
        c.screenCircle(x, y, 1.2);
        c.fill(hex(0xffc020));
    }

    Reduction r;
    r.dither = 0.6;
    return reduceColours(c, r);
}

}  // namespace forge
