// The second half's cast and its painting habits: dark outlines, shading in
// bands, a highlight on everything round. Characters are drawn in a square
// design space and squeezed to the screen's tall pixels, so the same figure
// can stand in its own picture and in the crowd.
#pragma once

#include <functional>

#include "forge/canvas.h"

namespace forge::kit {

// The one ink of the whole cast.
Colour ink();

// n flat bands from `light` to `dark` (for linear and radial fills).
Stops bands(const Colour& light, const Colour& dark, int n);

// Runs `draw` in design units: origin at (x, y) on the canvas, `scale` canvas
// pixels per unit across and scale / 1.2 down, mirrored when `flip`.
void inDesign(Canvas& c, double x, double y, double scale, bool flip, const std::function<void()>& draw);

// Fills the current path with a banded shade lit from the upper left, then
// outlines it. (cx, cy, r) is the form's rough centre and size.
void shaded(Canvas& c, double cx, double cy, double r, const Colour& base, int bandCount = 6, double line = 2.0);
// Flat fill and outline.
void flat(Canvas& c, const Colour& base, double line = 2.0);
// A soft highlight spot.
void highlight(Canvas& c, double cx, double cy, double rx, double ry, double alpha = 0.85);
// A round form: shaded ellipse with a highlight.
void ball(Canvas& c, double cx, double cy, double rx, double ry, const Colour& base, double line = 2.0);
// A limb: a thick outlined stroke along a path of points.
void limb(Canvas& c, const std::vector<Point>& points, double width, const Colour& base, double line = 2.0);
// Smooth closed shape through points (Catmull-Rom).
void smoothShape(Canvas& c, const std::vector<Point>& points);

// The cast, each standing on (0, 0) = feet, facing right unless flipped.
// Sizes below are in design units.
enum class Pose { ArmsUp, ArmsLeft, ArmsRight, ArmsDown };
void bloke(Canvas& c, Pose pose, bool shades = false);  // about 150 tall
void pokk(Canvas& c);                                   // about 110 tall
void glove(Canvas& c, double armLength);                // glove tip at (0, 0), arm to the left
void kelda(Canvas& c);                                  // about 85 tall, mid-hop
void tomra(Canvas& c);                                  // about 200 tall
void stone(Canvas& c, double squash = 0.0);             // about 60 tall
void mushroom(Canvas& c);                               // about 120 tall

}  // namespace forge::kit
