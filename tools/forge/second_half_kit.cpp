/*
 * Draws cartoon figures as layered vector shapes on a Canvas, through its cairo context. A figure
 * builds one path at a time and hands it to shaded or flat, which fill and then outline whatever
 * path is current, so path and paint calls must stay paired. Later shapes cover earlier ones,
 * which makes the order of the calls the depth order. Standing figures have their feet near y = 0
 * and their height in negative y; inDesign maps those units to a place and size in the picture.
 * Shading steps through flat bands from a warm tint to a violet one, lit from the upper left.
 */
#include "forge/second_half_kit.h"

#include <cmath>

namespace forge::kit {
namespace {

// The two tints behind lit and dim, so a change here alters each banded shape and limb edge in the
// cast.
const Colour Shadow = hex(0x2a1646);  // shadows lean violet
const Colour Light = hex(0xfff0d0);   // light leans warm

// The helpers below add to the same context the Canvas paints from, so a path begun with moveTo
// can be finished by c.stroke or by shaded.
cairo_t* cr(Canvas& c) { return c.cr(); }

void moveTo(Canvas& c, double x, double y) { cairo_move_to(cr(c), x, y); }
void lineTo(Canvas& c, double x, double y) { cairo_line_to(cr(c), x, y); }
void curveTo(Canvas& c, double x1, double y1, double x2, double y2, double x3, double y3)
{
    cairo_curve_to(cr(c), x1, y1, x2, y2, x3, y3);
}
void close(Canvas& c) { cairo_close_path(cr(c)); }

// In lit and dim, t is the share of the tint: 0 keeps the base colour and 1 replaces it.
Colour lit(const Colour& base, double t) { return mix(base, Light, t); }
Colour dim(const Colour& base, double t) { return mix(base, Shadow, t); }

// An eye: white, pupil looking along (lx, ly), outlined.
void eye(Canvas& c, double x, double y, double rx, double ry, double lx, double ly, double pupil = 0.5)
{
    // lx and ly are fractions of a full glance, with negative values looking left and up. At lx =
    // 1 the pupil moves 0.45 of rx, so with the default size of 0.5 its edge reaches 0.95 of rx
    // and still leaves a sliver of white.
    c.ellipse(x, y, rx, ry);
    flat(c, hex(0xf8f4ff), 1.5);
    c.ellipse(x + lx * rx * 0.45, y + ly * ry * 0.45, rx * pupil, ry * pupil);
    c.fill(hex(0x140a20));
    // The glint is placed from the pupil's centre, not the eye's, so it travels with the glance
    // but keeps to the upper left.
    c.ellipse(x + lx * rx * 0.45 - rx * 0.18, y + ly * ry * 0.45 - ry * 0.2, rx * 0.14, ry * 0.14);
    c.fill(hex(0xffffff));
}

// Leaves the path unpainted for the caller. Everything scales with s about the cuff's middle, so
// moving the glove and resizing it stay independent.
void glovePath(Canvas& c, double x, double y, double s)
{
    // A boxing glove pointing right, thumb on top; (x, y) is the cuff's middle.
    moveTo(c, x, y - 12 * s);
    curveTo(c, x + 10 * s, y - 22 * s, x + 34 * s, y - 24 * s, x + 42 * s, y - 8 * s);
    curveTo(c, x + 48 * s, y + 6 * s, x + 40 * s, y + 20 * s, x + 24 * s, y + 20 * s);
    curveTo(c, x + 12 * s, y + 20 * s, x + 4 * s, y + 16 * s, x, y + 12 * s);
    // Closing adds the straight cuff edge, 24 * s long, from the last point back up to the first.
    close(c);
}

// A mitten seen from the side, for fighters: centre (x, y), radius r.
void mitt(Canvas& c, double x, double y, double r, const Colour& colour, bool left)
{
    // The glove is painted before its thumb so that the thumb's outline lies on top.
    c.ellipse(x, y, r, r * 0.9);
    shaded(c, x, y, r, colour, 5);
    // left means the fighter faces left: the thumb then sits on the right, towards the body. Kelda
    // passes true and tomra false.
    const double tx = left ? x + r * 0.55 : x - r * 0.55;
    c.ellipse(tx, y - r * 0.55, r * 0.35, r * 0.3);
    shaded(c, tx, y - r * 0.55, r * 0.35, colour, 3, 1.5);
    highlight(c, x - r * 0.3, y - r * 0.35, r * 0.28, r * 0.18);
}

}  // namespace

// The one outline colour for the cast, also used for borders in the scenes around them.
Colour ink() { return hex(0x1a0c26); }

// Turns a gradient into n flat steps of equal width. Each colour is given twice, at the start of
// its step and just before the next, so the blend between neighbours is squeezed into 0.0001. With
// n = 4 the stops fall at 0, 0.2499, 0.25, 0.4999 and so on up to 0.9999, and the colours are
// mixed at 0, 1/3, 2/3 and 1.
Stops bands(const Colour& light, const Colour& dark, int n)
{
    Stops stops;
    for (int i = 0; i < n; ++i) {
        // A single band takes the light colour; without the test its fraction would be 0 / 0.
        const Colour col = mix(light, dark, n > 1 ? static_cast<double>(i) / (n - 1) : 0.0);
        stops.push_back({static_cast<double>(i) / n, col});
        stops.push_back({(i + 1.0) / n - 1e-4, col});
    }
    return stops;
}

// Runs draw with its origin at (x, y) and restores the old transform afterwards, so nothing leaks
// into the next figure. At scale 0.8 and x = 258, the design point x = 10 lands at 266, or at 250
// when flipped.
void inDesign(Canvas& c, double x, double y, double scale, bool flip, const std::function<void()>& draw)
{
    cairo_save(cr(c));
    // The translation comes before the scaling, which keeps x and y in the units of the
    // surrounding picture. Swapped, they would be scaled and mirrored too.
    cairo_translate(cr(c), x, y);
    cairo_scale(cr(c), flip ? -scale : scale, scale / PixelAspect);
    draw();
    cairo_restore(cr(c));
}

// Paints the current path; cx, cy and r only steer the light and need not match the shape exactly.
// For r = 10 the light sits 3.5 left and 4.5 up, about 5.7 from the centre, so the far edge of a
// circle is 15.7 away and still within the gradient's 17.
void shaded(Canvas& c, double cx, double cy, double r, const Colour& base, int bandCount, double line)
{
    c.fillRadial(cx - r * 0.35, cy - r * 0.45, 0, r * 1.7, bands(lit(base, 0.35), dim(base, 0.6), bandCount), true);
    c.stroke(ink(), line);
}

void flat(Canvas& c, const Colour& base, double line)
{
    // The outline is stroked after the fill, otherwise the fill would cover its inner half.
    c.fill(base, true);
    c.stroke(ink(), line);
}

void highlight(Canvas& c, double cx, double cy, double rx, double ry, double alpha)
{
    c.ellipse(cx, cy, rx, ry);
    // The fade is round and uses the longer radius, while the ellipse cuts it off. With radii 10
    // and 7 the short side ends at 0.7 of the fade, so its edge is crisper than the long side's.
    c.fillRadial(cx, cy, 0, std::max(rx, ry),
                 {{0, hex(0xffffff, alpha)}, {0.55, hex(0xfff8e8, alpha * 0.8)}, {1, hex(0xffffff, 0)}});
}

void ball(Canvas& c, double cx, double cy, double rx, double ry, const Colour& base, double line)
{
    c.ellipse(cx, cy, rx, ry);
    shaded(c, cx, cy, std::max(rx, ry), base, 6, line);
    highlight(c, cx - rx * 0.38, cy - ry * 0.42, rx * 0.28, ry * 0.2);
}

// Needs at least one point, since points[0] is read without a test. The path is rebuilt for each
// of the three strokes: outline, colour and lit edge.
void limb(Canvas& c, const std::vector<Point>& points, double width, const Colour& base, double line)
{
    const auto path = [&] {
        moveTo(c, points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) lineTo(c, points[i].x, points[i].y);
    };
    path();
    c.stroke(ink(), width + 2 * line);
    path();
    c.stroke(base, width);
    // A lit edge along the limb.
    cairo_save(cr(c));
    // Cairo places points by the transform in force when they are added, so the shift must come
    // before path(). For a vertical limb 10 wide, the stripe runs from 3.3 to 0.3 left of the
    // middle, inside the limb's edge at 5.
    cairo_translate(cr(c), -width * 0.18, -width * 0.18);
    path();
    c.stroke(lit(base, 0.35), width * 0.3);
    cairo_restore(cr(c));
}

// Builds a closed curve through every point, in order; the list must not be empty. Each handle is
// a sixth of the line between a point's two neighbours, and the same direction is used arriving
// and leaving, so there are no corners. The curve may bulge a little beyond the points.
void smoothShape(Canvas& c, const std::vector<Point>& p)
{
    const size_t n = p.size();
    moveTo(c, p[0].x, p[0].y);
    for (size_t i = 0; i < n; ++i) {
        // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero. For the
        // top of pokk's body, (0, -104) between (-26, -92) and (26, -92), the leaving handle is
        // (8.7, -104), which makes the crown level.
        const Point& p0 = p[(i + n - 1) % n];
        const Point& p1 = p[i];
        const Point& p2 = p[(i + 1) % n];
        const Point& p3 = p[(i + 2) % n];
        curveTo(c, p1.x + (p2.x - p0.x) / 6, p1.y + (p2.y - p0.y) / 6, p2.x - (p3.x - p1.x) / 6,
                p2.y - (p3.y - p1.y) / 6, p2.x, p2.y);
    }
    close(c);
}

// ---- the cast ---------------------------------------------------------------

void bloke(Canvas& c, Pose pose, bool shades)
{
    const Colour skin = hex(0xf0a878);
    const Colour shirt = hex(0xff7a2a);
    const Colour flares = hex(0x1ea6a0);
    const Colour hair = hex(0x4a2418);
    // sway shifts hips, shirt and arms sideways and dip lowers them, while the shoes stay planted.
    // The trousers stretch between the two.
    const double sway = pose == Pose::ArmsLeft ? -5 : pose == Pose::ArmsRight ? 5 : 0;
    const double dip = pose == Pose::ArmsDown ? 8 : 0;
    const double hipY = -66 + dip;

    // Flared trousers, knees apart, platform shoes. Dancing to one side, the
    // other knee bends in.
    for (int side : {-1, 1}) {
        const bool bent = (pose == Pose::ArmsLeft && side > 0) || (pose == Pose::ArmsRight && side < 0);
        // Upright, the knee is 15 out. ArmsDown widens it to 21.4 for the crouch, and a bent knee
        // comes in to 6.
        const double knee = side * (15 + dip * 0.8) - (bent ? side * 9.0 : 0.0);
        const double kneeY = bent ? -30 : -34;
        c.polygon({{sway + side * 2.0, hipY},
                   {sway + side * 21.0, hipY},
                   {knee + side * 8.0, kneeY},
                   {side * 36.0, -7},
                   {side * 4.0, -7},
                   {knee - side * 6.0, kneeY + 2}});
        c.fillLinear(side * 4.0, 0, side * 36.0, 0, bands(lit(flares, 0.3), dim(flares, 0.5), 5), true);
        c.stroke(ink(), 2);
        // A crease at the knee.
        cairo_move_to(cr(c), knee - side * 2.0, kneeY + 4);
        cairo_line_to(cr(c), knee + side * 5.0, kneeY + 9);
        c.stroke(dim(flares, 0.5), 1.5);
        // The rectangle is given by its left edge, so mirroring needs its own value: 4 to 36 on
        // one side, -36 to -4 on the other.
        c.roundedRect(side > 0 ? 4 : -36, -9, 32, 10, 3);
        shaded(c, side * 20.0, -4, 14, hex(0xb02a4a), 3);
        c.rect(side > 0 ? 6 : -34, -3, 28, 2);
        c.fill(hex(0xffd040));
    }
    // Belt and shirt, wide collar.
    c.roundedRect(sway - 23, hipY - 6, 46, 9, 3);
    flat(c, hex(0x3a2040));
    c.ellipse(sway + 0, hipY - 4, 5, 4);
    flat(c, hex(0xffd040), 1.2);
    const double top = -118 + dip;
    c.polygon({{sway - 22, hipY - 5},
               {sway - 27, top + 10},
               {sway - 14, top},
               {sway + 14, top},
               {sway + 27, top + 10},
               {sway + 22, hipY - 5}});
    shaded(c, sway, top + 24, 40, shirt, 6);
    c.polygon({{sway - 12, top + 1}, {sway, top + 22}, {sway - 2, top + 30}, {sway - 20, top + 6}});
    flat(c, lit(shirt, 0.5), 1.5);
    c.polygon({{sway + 12, top + 1}, {sway, top + 22}, {sway + 2, top + 30}, {sway + 20, top + 6}});
    flat(c, lit(shirt, 0.5), 1.5);

    // Arms: shoulder, elbow, hand.
    struct Arm {
        Point elbow, hand;
    };
    // Arm points are relative to an unswayed body, but their heights hang from top and so already
    // include dip. The loop below adds sway: in ArmsLeft the raised hand at -62 ends up at -67.
    Arm leftArm{}, rightArm{};
    switch (pose) {
    case Pose::ArmsUp:
        leftArm = {{-40, top - 18}, {-36, top - 52}};
        rightArm = {{40, top - 18}, {36, top - 52}};
        break;
    case Pose::ArmsLeft:
        leftArm = {{-44, top - 12}, {-62, top - 44}};
        rightArm = {{30, top + 30}, {14, top + 44}};
        break;
    case Pose::ArmsRight:
        leftArm = {{-30, top + 30}, {-14, top + 44}};
        rightArm = {{44, top - 12}, {62, top - 44}};
        break;
    case Pose::ArmsDown:
        leftArm = {{-44, top + 26}, {-62, top + 52}};
        rightArm = {{44, top + 26}, {62, top + 52}};
        break;
    }
    for (const auto& [arm, side] : {std::pair{leftArm, -1}, std::pair{rightArm, 1}}) {
        const Point shoulder{sway + side * 22.0, top + 8};
        limb(c, {shoulder, {arm.elbow.x + sway, arm.elbow.y}, {arm.hand.x + sway, arm.hand.y}}, 11, shirt);
        // The hand follows the limb to cover its end.
        ball(c, arm.hand.x + sway, arm.hand.y, 7, 7, skin, 1.5);
    }

    // Head: a big round afro, the face, a nose to be proud of.
    const double hx = sway * 1.4;
    const double hy = top - 20;
    // Hair goes first, so the face covers its middle and leaves the afro as a rim.
    c.ellipse(hx, hy - 8, 30, 27);
    shaded(c, hx, hy - 8, 30, hair, 5);
    highlight(c, hx - 12, hy - 22, 8, 5, 0.35);
    c.ellipse(hx, hy + 2, 16, 18);
    shaded(c, hx, hy + 2, 18, skin, 5);
    if (shades) {
        c.polygon({{hx - 17, hy - 5},
                   {hx + 17, hy - 5},
                   {hx + 15, hy + 3},
                   {hx + 3, hy + 5},
                   {hx, hy},
                   {hx - 3, hy + 5},
                   {hx - 15, hy + 3}});
        c.fillLinear(hx, hy - 5, hx, hy + 5, bands(hex(0x60d0ff), hex(0x201040), 4), true);
        c.stroke(ink(), 1.5);
    } else {
        eye(c, hx - 7, hy - 2, 5, 6, 0.6, 0.2);
        eye(c, hx + 7, hy - 2, 5, 6, 0.6, 0.2);
    }
    c.ellipse(hx + 3, hy + 6, 6, 5);
    shaded(c, hx + 3, hy + 6, 6, hex(0xe88060), 3, 1.5);
    highlight(c, hx + 1, hy + 4, 2.5, 2, 0.9);
    moveTo(c, hx - 8, hy + 12);
    curveTo(c, hx - 3, hy + 18, hx + 5, hy + 18, hx + 9, hy + 11);
    c.stroke(ink(), 2);
}

void pokk(Canvas& c)
{
    const Colour body = hex(0x48a8e8);
    // Little orange feet.
    for (int side : {-1, 1}) {
        c.ellipse(side * 13.0, -5, 11, 5);
        shaded(c, side * 13.0, -5, 11, hex(0xff9830), 3);
    }
    // An egg of a body.
    smoothShape(c, {{0, -104}, {26, -92}, {38, -58}, {32, -18}, {0, -8}, {-32, -18}, {-38, -58}, {-26, -92}});
    shaded(c, 0, -56, 48, body, 7);
    highlight(c, -14, -84, 10, 7);
    // Pale tummy.
    c.ellipse(0, -34, 20, 18);
    shaded(c, 0, -34, 20, hex(0xd8f0ff), 4, 1.2);
    // Stubby arms, waving.
    limb(c, {{-34, -60}, {-44, -72}, {-44, -86}}, 8, body);
    limb(c, {{34, -60}, {44, -52}, {46, -42}}, 8, body);
    // Big eyes, a bow tie, a party hat.
    eye(c, -11, -74, 9, 11, -0.4, 0.1, 0.42);
    eye(c, 11, -74, 9, 11, -0.4, 0.1, 0.42);
    moveTo(c, -8, -56);
    curveTo(c, -3, -51, 3, -51, 8, -56);
    c.stroke(ink(), 2);
    c.polygon({{0, -46}, {-13, -52}, {-13, -40}});
    flat(c, hex(0xe83060), 1.5);
    c.polygon({{0, -46}, {13, -52}, {13, -40}});
    flat(c, hex(0xe83060), 1.5);
    c.ellipse(0, -46, 3, 3);
    flat(c, hex(0xff6090), 1.2);
    c.polygon({{-13, -100}, {13, -100}, {2, -134}});
    shaded(c, 0, -112, 18, hex(0xffd040), 4);
    for (int k = 0; k < 3; ++k) {
        const double y = -104 - k * 9.0;
        // The stripes narrow with the cone: half widths 11, 7.8 and 4.6 from bottom to top.
        const double w = 11 - k * 3.2;
        c.polygon({{-w, y}, {w, y}, {w - 1.2, y - 3.5}, {-w + 1.2, y - 3.5}});
        c.fill(hex(0xe83060));
    }
    c.ellipse(2, -136, 5, 5);
    shaded(c, 2, -136, 5, hex(0xff60c0), 3, 1.5);
}

// The origin lies inside the fist: the spring ends at -44, the glove path starts at -34 and its
// tip reaches about 12. armLength extends only the spring, to the left.
void glove(Canvas& c, double armLength)
{
    // A coiled spring from off the left, then the cuff and the glove.
    const double s = 1.0;
    const double springEnd = -44 * s;
    const double springStart = springEnd - armLength;
    // One coil per 9 units, rounded down, so a length of 206 gives 22 coils. Below 9 there are
    // none, and the loops that divide by coils do not run.
    const int coils = static_cast<int>(armLength / 9);
    // The whole spring is inked before the metal is laid over it. Outlining coil by coil would
    // draw dark lines across the neighbours. Widths 7 and 3.5 leave 1.75 of ink on each side.
    for (int pass = 0; pass < 2; ++pass) {
        moveTo(c, springStart, 0);
        for (int k = 0; k < coils; ++k) {
            const double x0 = springStart + (springEnd - springStart) * k / coils;
            const double x1 = springStart + (springEnd - springStart) * (k + 0.5) / coils;
            const double x2 = springStart + (springEnd - springStart) * (k + 1.0) / coils;
            curveTo(c, x0 + 2, -14, x1 + 2, -14, x1, 0);
            curveTo(c, x1 - 2, 14, x2 - 2, 14, x2, 0);
        }
        if (pass == 0) {
            c.stroke(ink(), 7);
        } else {
            c.stroke(hex(0xc8d0e0), 3.5);
        }
    }
    // Shine on the coils.
    moveTo(c, springStart, -1);
    for (int k = 0; k < coils; ++k) {
        const double x0 = springStart + (springEnd - springStart) * k / coils;
        const double x1 = springStart + (springEnd - springStart) * (k + 0.5) / coils;
        // Each glint starts its own subpath, so the single stroke after the loop paints them all
        // without joining them.
        moveTo(c, x0 + 1, -4);
        curveTo(c, x0 + 2, -11, x1, -11, x1 + 1, -7);
    }
    c.stroke(hex(0xffffff), 1.3);

    c.roundedRect(springEnd - 4, -15, 16, 30, 4);
    shaded(c, springEnd + 4, -4, 18, hex(0xf4f0e8), 4);
    c.rect(springEnd + 1, -15, 4, 30);
    c.fill(hex(0xe83040));
    glovePath(c, springEnd + 10, 0, 1.05);
    shaded(c, springEnd + 30, -4, 30, hex(0xe02830), 7);
    // The thumb's seam and a fat highlight.
    moveTo(c, springEnd + 20, -8);
    curveTo(c, springEnd + 28, -4, springEnd + 36, -6, springEnd + 42, -12);
    c.stroke(dim(hex(0xe02830), 0.6), 2);
    highlight(c, springEnd + 28, -14, 9, 4);
}

void kelda(Canvas& c)
{
    const Colour body = hex(0x7ad838);
    const Colour gloveRed = hex(0xe02830);
    // Tucked legs with bouncy sneakers: mid-hop.
    for (int side : {-1, 1}) {
        limb(c, {{side * 8.0, -28}, {side * 18.0, -16}, {side * 10.0, -8}}, 8, body);
        c.ellipse(side * 13.0, -5, 11, 6);
        shaded(c, side * 13.0, -5, 11, hex(0xf8f0ff), 3);
        c.rect(side * 13.0 - 8, -3, 16, 2);
        c.fill(hex(0xe83060));
    }
    // Round body, striped shorts.
    c.ellipse(0, -44, 24, 22);
    shaded(c, 0, -44, 24, body, 6);
    c.polygon({{-22, -36}, {22, -36}, {20, -24}, {-20, -24}});
    shaded(c, 0, -30, 22, hex(0x3050d0), 4);
    c.rect(-1.5, -36, 3, 12);
    c.fill(hex(0xffffff));
    // Head with a headband and a determined face, looking left.
    c.ellipse(-2, -72, 17, 16);
    shaded(c, -2, -72, 17, body, 5);
    c.polygon({{-19, -78}, {15, -78}, {15, -72}, {-19, -72}});
    flat(c, hex(0xe83060), 1.5);
    c.polygon({{15, -78}, {26, -84}, {24, -74}});
    flat(c, hex(0xe83060), 1.5);
    eye(c, -11, -68, 4, 5, -0.8, 0, 0.55);
    eye(c, -1, -68, 4, 5, -0.8, 0, 0.55);
    moveTo(c, -14, -60);
    lineTo(c, -6, -61);
    c.stroke(ink(), 2);
    highlight(c, -8, -80, 5, 3, 0.5);
    // Gloves up, guarding.
    limb(c, {{-18, -50}, {-26, -48}}, 7, body);
    limb(c, {{16, -50}, {8, -44}}, 7, body);
    mitt(c, -30, -50, 11, gloveRed, true);
    mitt(c, 4, -46, 10, gloveRed, true);
    // Motion ticks under the hop.
    for (int k = -1; k <= 1; ++k) {
        // The ticks reach y = 10, below the feet, so a picture of this figure needs room under its
        // origin.
        moveTo(c, k * 10.0 - 2, 4);
        lineTo(c, k * 10.0 + 2, 10);
        c.stroke(hex(0xfff0a0), 2);
    }
}

void tomra(Canvas& c)
{
    const Colour skin = hex(0xc86a8a);
    const Colour shorts = hex(0x6a2aa0);
    const Colour gloveBlue = hex(0x2870e0);
    // Short thick legs, boots.
    for (int side : {-1, 1}) {
        c.roundedRect(side * 21.0 - 12, -50, 24, 38, 8);
        // The gradient spans each leg's own width, so both are lit from the left; the bloke's
        // trousers instead mirror theirs about the middle.
        c.fillLinear(side * 21.0 - 12, 0, side * 21.0 + 12, 0, bands(lit(skin, 0.3), dim(skin, 0.55), 4), true);
        c.stroke(ink(), 2);
        c.roundedRect(side * 21.0 - 15, -16, 32, 16, 6);
        shaded(c, side * 21.0, -8, 18, hex(0x302040), 4);
    }
    // Shorts and a vast belly.
    c.roundedRect(-42, -80, 84, 36, 10);
    shaded(c, 0, -62, 42, shorts, 6);
    c.rect(-42, -78, 84, 6);
    c.fill(hex(0xffd040));
    // Arms first: the belly hides where they start.
    limb(c, {{-36, -150}, {-40, -118}, {-8, -108}}, 13, skin);
    limb(c, {{34, -150}, {42, -128}, {30, -124}}, 13, skin);
    smoothShape(c, {{0, -168}, {34, -158}, {45, -120}, {42, -86}, {0, -74}, {-42, -86}, {-45, -120}, {-34, -158}});
    shaded(c, 0, -122, 50, skin, 8);
    highlight(c, -18, -140, 12, 9, 0.6);
    // A belly button and a tiny head with a tiny hat: big and slow.
    c.ellipse(6, -98, 3, 2.5);
    c.fill(dim(skin, 0.7));
    c.ellipse(6, -177, 12, 11);
    shaded(c, 6, -177, 12, skin, 4);
    c.roundedRect(-3, -196, 18, 10, 2);
    flat(c, hex(0x302040), 1.5);
    c.rect(-7, -188, 26, 3);
    flat(c, hex(0x302040), 1.2);
    // The lid that follows covers the eye from its top down to its centre at -179, so the eye has
    // to be drawn first.
    eye(c, 11, -179, 3, 3.5, 1, 0.3, 0.6);
    // Heavy lid: he is in no hurry.
    c.polygon({{7, -183}, {15, -183}, {15, -179}, {7, -179}});
    flat(c, dim(skin, 0.2), 1.2);
    moveTo(c, 8, -170);
    curveTo(c, 10, -172, 13, -172, 15, -170);
    c.stroke(ink(), 1.5);
    // Long arms, enormous gloves held forward.
    mitt(c, 8, -110, 18, gloveBlue, false);
    mitt(c, 32, -128, 16, gloveBlue, false);
}

void stone(Canvas& c, double squash)
{
    const Colour grey = hex(0x9a948c);
    // Positive squash widens and flattens, negative does the reverse. At 1, w is 42.5 and h is 21,
    // so the stone is 42 high instead of 56. The base stays at y = 0, and the face and speckles
    // are placed by w and h so they move with the outline.
    const double w = 34 * (1 + squash * 0.25);
    const double h = 28 * (1 - squash * 0.25);
    smoothShape(c, {{-w * 0.1, -2 * h},
                    {w * 0.75, -1.8 * h},
                    {w, -h},
                    {w * 0.8, -0.15 * h},
                    {0, 0},
                    {-w * 0.85, -0.2 * h},
                    {-w, -h * 1.05},
                    {-w * 0.7, -1.75 * h}});
    shaded(c, 0, -h, w * 1.1, grey, 7);
    // Speckles and a crack give it its age.
    for (const auto& [x, y] :
         {std::pair{0.45, -1.35}, std::pair{-0.55, -0.6}, std::pair{0.6, -0.5}, std::pair{-0.2, -1.6}}) {
        c.ellipse(x * w, y * h, 2.2, 1.6);
        c.fill(dim(grey, 0.35));
    }
    highlight(c, -w * 0.45, -h * 1.55, w * 0.28, h * 0.2);
    eye(c, -w * 0.3, -h * 1.15, 5, 6, 0.2, -0.1, 0.5);
    eye(c, w * 0.2, -h * 1.15, 5, 6, 0.2, -0.1, 0.5);
    moveTo(c, -w * 0.35, -h * 0.7);
    curveTo(c, -w * 0.15, -h * 0.35, w * 0.15, -h * 0.35, w * 0.32, -h * 0.72);
    c.stroke(ink(), 2.2);
    c.ellipse(-w * 0.6, -h * 0.8, 5, 3);
    c.fill(hex(0xf08080, 0.55));
    c.ellipse(w * 0.55, -h * 0.8, 5, 3);
    c.fill(hex(0xf08080, 0.55));
}

void mushroom(Canvas& c)
{
    // Stem widening at the foot, a slightly lopsided cap with spots.
    smoothShape(c, {{-14, -60}, {14, -60}, {16, -30}, {24, -4}, {0, 0}, {-24, -4}, {-16, -30}});
    shaded(c, 0, -30, 30, hex(0xf4e4c8), 5);
    // The cap is painted after the stem, and its underside dips to about -52, which hides the
    // stem's top edge at -60. The eyes at -42 stay clear below it.
    moveTo(c, -62, -58);
    curveTo(c, -60, -112, 40, -128, 66, -62);
    curveTo(c, 30, -50, -30, -50, -62, -58);
    close(c);
    shaded(c, -4, -84, 66, hex(0xe03a50), 7);
    for (const auto& [x, y, r] : {std::tuple{-30.0, -80.0, 9.0}, std::tuple{6.0, -98.0, 11.0},
                                  std::tuple{36.0, -80.0, 8.0}, std::tuple{-6.0, -70.0, 6.0}}) {
        c.ellipse(x, y, r, r * 0.8);
        flat(c, hex(0xfff4e8), 1.3);
    }
    highlight(c, -26, -100, 14, 6, 0.6);
    eye(c, -7, -42, 4, 5, 0, 0, 0.55);
    eye(c, 7, -42, 4, 5, 0, 0, 0.55);
}

}  // namespace forge::kit
