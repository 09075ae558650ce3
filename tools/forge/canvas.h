// The forge's drawing kit: a cairo canvas to draw a picture on in full colour,
// then the steps that turn it into what the show reads: 256-colour reduction
// (own palette or a fixed one), 6-bit palettes, colour cubes and archive
// members. Everything here is deterministic: no clocks, no random seeds.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/archive.h"
#include "data/picture.h"
#include "picture/mapping.h"
#include "picture/palette.h"

namespace forge {

// A colour with straight alpha, each part 0..1.
struct Colour {
    double r = 0, g = 0, b = 0, a = 1;
};
// 0xRRGGBB, as painters write it.
Colour hex(uint32_t rgb, double alpha = 1.0);
Colour mix(const Colour& from, const Colour& to, double t);
Colour scaled(const Colour& c, double k);  // brightness, alpha kept

struct Point {
    double x = 0, y = 0;
};

// Gradient stops: (position 0..1, colour).
using Stops = std::vector<std::pair<double, Colour>>;
// The colour at t along a list of stops (clamped at both ends).
Colour ramp(const Stops& stops, double t);
// The same ramp cut into n flat bands (the pixel-art way to shade).
Stops banded(const Stops& stops, int n);
// t rounded down to one of n levels, 0..1 (n >= 2).
double band(double t, int n);

// Screen pixels are 1.2 times taller than wide: a round thing of radius r
// (in horizontal pixels) is r wide and r / PixelAspect high.
inline constexpr double PixelAspect = 1.2;

class Canvas {
public:
    Canvas(int width, int height);  // transparent black
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // The cairo context, for anything the helpers below do not cover.
    cairo_t* cr() const { return cr_; }

    void clear(const Colour& c);

    // Paths, in pixel coordinates (cairo's: pixel centres at +0.5).
    void ellipse(double cx, double cy, double rx, double ry);
    // A circle as it looks round on a 4:3 screen: r wide, r / 1.2 high.
    void screenCircle(double cx, double cy, double r);
    void polygon(const std::vector<Point>& points);
    void rect(double x, double y, double w, double h);
    void roundedRect(double x, double y, double w, double h, double radius);
    // Adds the outline of the text with its baseline starting at (x, y).
    void textPath(const std::string& text, double x, double y, double size, bool bold = true,
                  const char* family = "DejaVu Sans", bool italic = false);
    // Width and height of text set as textPath would, ink extents.
    std::pair<double, double> textSize(const std::string& text, double size, bool bold = true,
                                       const char* family = "DejaVu Sans", bool italic = false);

    // Painting the current path; keep = true leaves it for a further paint.
    void fill(const Colour& c, bool keep = false);
    void fillLinear(double x0, double y0, double x1, double y1, const Stops& stops, bool keep = false);
    void fillRadial(double cx, double cy, double r0, double r1, const Stops& stops, bool keep = false);
    void stroke(const Colour& c, double lineWidth, bool keep = false);

    // Straight-alpha pixels, 0..255 each.
    std::array<uint8_t, 4> pixel(int x, int y) const;
    void setPixel(int x, int y, const Colour& c);
    // Sets every pixel to f(x, y) (procedural pictures and textures).
    void shade(const std::function<Colour(int x, int y)>& f);
    // Paints f(x, y) over what is there, alpha-blended.
    void shadeOver(const std::function<Colour(int x, int y)>& f);
    // width * height * 4 bytes, RGBA, straight alpha.
    std::vector<uint8_t> rgba() const;

private:
    void setSource(const Stops& stops, cairo_pattern_t* pattern);
    void selectFont(double size, bool bold, const char* family, bool italic);

    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// ---- palettes -----------------------------------------------------------

// The DAC's 6-bit rules, shared with the pack tool (picture/palette.h).
using picture::palette6To8;
using picture::palette8To6;
using picture::to6;
using picture::to8;

// A palette of 256 entries (6-bit) filled from colours in order, black after.
std::vector<uint8_t> paletteFromColours(const std::vector<Colour>& colours);

// ---- reduction to 256 colours -------------------------------------------

struct Reduction {
    int colours = 256;    // entries the quantizer may fill
    double dither = 1.0;  // 0 (none) .. 1 (full error diffusion)
    // Keyed pictures: pixels with alpha below one half become index 0 (the
    // colour key, black); the picture's own colours use entries 1 up.
    bool keyed = false;
};

// libimagequant: a palette of the picture's own, dithered. The palette is
// posterized to 6 bits before remapping, so what the dither aims at is what
// the DAC will show.
data::Picture reduceColours(const Canvas& canvas, const Reduction& options = {});
// One palette for several pictures (they are remapped each on its own).
std::vector<data::Picture> reduceColoursShared(const std::vector<const Canvas*>& canvases,
                                               const Reduction& options = {});

// A given palette, as the pack tool maps onto one too (picture/mapping.h).
using picture::Dither;
using picture::FixedMapping;
// Draws the canvas into a given 6-bit palette (pictures that share a palette
// or compute with it). The picture carries that palette.
data::Picture mapToPalette(const Canvas& canvas, const std::vector<uint8_t>& palette6,
                           const FixedMapping& options = {});

// ---- colour cubes -------------------------------------------------------

inline constexpr int ColourCubeBytes = 64 * 64 * 64;
// Entry r * 4096 + g * 64 + b: the palette entry nearest to (r, g, b) by
// squared distance, components as unsigned bytes, lowest index on ties.
std::vector<uint8_t> buildColourCube(const std::vector<uint8_t>& palette6);

// ---- archive members ----------------------------------------------------

data::ArchiveMember scxMember(const std::string& name, const data::Picture& picture);
data::ArchiveMember bytesMember(const std::string& name, std::vector<uint8_t> bytes);

// How many distinct palette entries a picture uses.
int coloursUsed(const data::Picture& picture);

}  // namespace forge
