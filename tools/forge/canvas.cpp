/*
 * Draws pictures with cairo and turns them into palette pictures with 6-bit colours, ready to be
 * packed as archive members. Path methods add shapes to cairo's current path, which a fill or
 * stroke then paints and, unless told to keep it, clears; the per-pixel methods write the surface
 * memory directly. Colours are straight alpha outside and premultiplied in the surface, so reading
 * and writing pixels convert between the two. A finished canvas is read back as RGBA, then either
 * quantized, alone or together with others, or mapped to a given palette.
 */
#include "forge/canvas.h"

#include <libimagequant.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

// Declared by hand because no OpenMP header is included; the C linkage is needed to reach the
// runtime's function.
extern "C" void omp_set_num_threads(int);

namespace forge {

namespace {

// Rounds to the nearest step and then clamps, so colours may overshoot: 0.5 gives 128, 1.2 gives
// 255 and -0.1 gives 0.
uint8_t unit8(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

// libimagequant runs its loops under OpenMP; with several threads its float
// sums may come out in a different order. One thread keeps the forge's
// output the same from run to run.
void oneThread()
{
    static bool done = false;
    if (!done) {
        omp_set_num_threads(1);
        done = true;
    }
}

}  // namespace

// ---- colours ------------------------------------------------------------

Colour hex(uint32_t rgb, double alpha)
{
    // Bits above the low 24 are ignored, as alpha comes separately: 0xFF8000 gives red 1.0, green
    // about 0.502 and blue 0.
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

// Alpha is blended like the other channels. t is not clamped, so values outside 0 to 1 run past
// the two colours.
Colour mix(const Colour& from, const Colour& to, double t)
{
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

// Alpha is kept, and a result above 1 is left as it is; the conversion to bytes clamps it later.
Colour scaled(const Colour& c, double k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Stops must be in ascending order; outside their range the nearest end colour holds. Where two
// stops share a position, t exactly there gives the earlier one and anything above it blends from
// the later one, which makes a hard edge.
Colour ramp(const Stops& stops, double t)
{
    assert(!stops.empty());
    if (t <= stops.front().first) return stops.front().second;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].first) {
            const double span = stops[i].first - stops[i - 1].first;
            // With stops at 0 and 0.5, t = 0.25 gives u = 0.5, halfway between their colours.
            const double u = span > 0 ? (t - stops[i - 1].first) / span : 1.0;
            return mix(stops[i - 1].second, stops[i].second, u);
        }
    }
    return stops.back().second;
}

// Each band gets two stops of the same colour, so that neighbouring bands meet in a hard edge. The
// colours are sampled at k / (n - 1), so the outer bands show the end colours exactly: four bands
// take them at 0, 1/3, 2/3 and 1.
Stops banded(const Stops& stops, int n)
{
    Stops out;
    for (int k = 0; k < n; ++k) {
        const Colour c = ramp(stops, n > 1 ? static_cast<double>(k) / (n - 1) : 0.0);
        out.emplace_back(static_cast<double>(k) / n, c);
        out.emplace_back(static_cast<double>(k + 1) / n, c);
    }
    return out;
}

// Rounds t down to one of n levels that run from 0 to 1 inclusive; n must be at least 2. With n =
// 4, 0.6 gives 2/3. The min keeps t = 1 in the top level, where the floor alone would give 4.
double band(double t, int n)
{
    const double c = std::clamp(t, 0.0, 1.0);
    return std::min(std::floor(c * n), static_cast<double>(n - 1)) / (n - 1);
}

// ---- canvas -------------------------------------------------------------

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_))
{
    // The context is created from the surface, and members are initialized in the order the class
    // declares them, so surface_ has to be declared before cr_.
    assert(cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS);
    // Text and shapes the same on every machine: grey-scale anti-aliasing,
    // no hinting that depends on settings.
    cairo_font_options_t* font = cairo_font_options_create();
    cairo_font_options_set_antialias(font, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(font, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(font, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr_, font);
    // The context keeps its own copy of the options.
    cairo_font_options_destroy(font);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
}

Canvas::~Canvas()
{
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

// The SOURCE operator replaces what is there, alpha included; with the default operator a
// transparent colour would change nothing. The save and restore keep this operator from affecting
// later drawing.
void Canvas::clear(const Colour& c)
{
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

// A unit circle drawn under a scaled matrix. Neither radius may be zero, since cairo rejects a
// scale that cannot be inverted. The matrix is restored before any stroke, so the line keeps an
// even width, while the path itself survives the restore.
void Canvas::ellipse(double cx, double cy, double rx, double ry)
{
    // Without a new sub-path, cairo would join the arc to the previous point by a line.
    cairo_new_sub_path(cr_);
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
    cairo_close_path(cr_);
}

// The vertical radius is divided by the pixel aspect so that the shape looks round on the screen:
// at an aspect of 1.2, a radius of 12 reaches 10 rows up and down.
void Canvas::screenCircle(double cx, double cy, double r) { ellipse(cx, cy, r, r / PixelAspect); }

void Canvas::polygon(const std::vector<Point>& points)
{
    if (points.empty()) return;
    cairo_move_to(cr_, points[0].x, points[0].y);
    for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
    cairo_close_path(cr_);
}

void Canvas::rect(double x, double y, double w, double h) { cairo_rectangle(cr_, x, y, w, h); }

void Canvas::roundedRect(double x, double y, double w, double h, double radius)
{
    // Limited to half the shorter side so that the corners cannot overlap: a 10 by 6 box asked for
    // radius 5 gets 3.
    const double r = std::min({radius, w / 2, h / 2});
    cairo_new_sub_path(cr_);
    // Clockwise from the top right corner, with y pointing down. Cairo joins each arc to the one
    // before it by a straight line, which draws the sides.
    cairo_arc(cr_, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr_, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr_, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr_, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

// Drawing and measuring both come through here, so the same arguments give the same font in both.
void Canvas::selectFont(double size, bool bold, const char* family, bool italic)
{
    cairo_select_font_face(cr_, family, italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, size);
}

// x and y give the start of the baseline, not the top left corner. The outlines only join the
// path; a fill or stroke must follow.
void Canvas::textPath(const std::string& text, double x, double y, double size, bool bold, const char* family,
                      bool italic)
{
    selectFont(size, bold, family, italic);
    cairo_move_to(cr_, x, y);
    cairo_text_path(cr_, text.c_str());
}

// This is the size of the inked box and not the advance, so spaces at the end add nothing to the
// width.
std::pair<double, double> Canvas::textSize(const std::string& text, double size, bool bold, const char* family,
                                           bool italic)
{
    selectFont(size, bold, family, italic);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, text.c_str(), &e);
    return {e.width, e.height};
}

// Takes over the pattern: the context holds its own reference after cairo_set_source, so the
// caller's is dropped here.
void Canvas::setSource(const Stops& stops, cairo_pattern_t* pattern)
{
    for (const auto& [t, c] : stops) cairo_pattern_add_color_stop_rgba(pattern, t, c.r, c.g, c.b, c.a);
    cairo_set_source(cr_, pattern);
    cairo_pattern_destroy(pattern);
}

// With keep the path stays for another call, such as a stroke around the filled shape.
void Canvas::fill(const Colour& c, bool keep)
{
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    keep ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
}

void Canvas::fillLinear(double x0, double y0, double x1, double y1, const Stops& stops, bool keep)
{
    setSource(stops, cairo_pattern_create_linear(x0, y0, x1, y1));
    keep ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
}

void Canvas::fillRadial(double cx, double cy, double r0, double r1, const Stops& stops, bool keep)
{
    setSource(stops, cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1));
    keep ? cairo_fill_preserve(cr_) : cairo_fill(cr_);
}

void Canvas::stroke(const Colour& c, double lineWidth, bool keep)
{
    cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
    cairo_set_line_width(cr_, lineWidth);
    keep ? cairo_stroke_preserve(cr_) : cairo_stroke(cr_);
}

std::array<uint8_t, 4> Canvas::pixel(int x, int y) const
{
    assert(x >= 0 && y >= 0 && x < width_ && y < height_);
    // Cairo may hold back drawing, so it is flushed before the memory is read.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    uint32_t p;
    // A pixel is one 32-bit word in the machine's byte order, with alpha on top; read as a word,
    // the shifts below work on either order.
    std::memcpy(&p, data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
    const uint32_t a = p >> 24;
    auto un = [a](uint32_t v) -> uint8_t {
        // Undoes the premultiplication, rounded: a stored 64 under alpha 128 gives (16320 + 64) /
        // 128 = 128. Alpha 0 has no colour to recover and gives 0.
        return a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, (v * 255 + a / 2) / a));
    };
    return {un((p >> 16) & 0xFF), un((p >> 8) & 0xFF), un(p & 0xFF), static_cast<uint8_t>(a)};
}

namespace {

// Each channel is clamped before the multiplication, so none can exceed alpha, as cairo's format
// requires. Full red at alpha 0.5 is stored as red 128, alpha 128.
uint32_t premultiplied(const Colour& c)
{
    const double a = std::clamp(c.a, 0.0, 1.0);
    const uint32_t a8 = unit8(a);
    const auto ch = [&](double v) { return static_cast<uint32_t>(unit8(std::clamp(v, 0.0, 1.0) * a)); };
    return (a8 << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

}  // namespace

// Replaces the pixel without blending. Positions outside the canvas are ignored, whereas pixel()
// asserts on them.
void Canvas::setPixel(int x, int y, const Colour& c)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const uint32_t p = premultiplied(c);
    std::memcpy(data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, &p, 4);
    // Tells cairo that the memory changed behind its back, so that it keeps no stale copy.
    cairo_surface_mark_dirty(surface_);
}

// Replaces every pixel, transparent results included; shadeOver() is the one that blends.
void Canvas::shade(const std::function<Colour(int x, int y)>& f)
{
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const uint32_t p = premultiplied(f(x, y));
            std::memcpy(data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, &p, 4);
        }
    }
    cairo_surface_mark_dirty(surface_);
}

void Canvas::shadeOver(const std::function<Colour(int x, int y)>& f)
{
    cairo_surface_flush(surface_);
    unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const Colour c = f(x, y);
            if (c.a <= 0) continue;
            unsigned char* at = data + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
            uint32_t d;
            std::memcpy(&d, at, 4);
            const double a = std::clamp(c.a, 0.0, 1.0);
            // The surface value is already premultiplied, so it is only weighted by 1 - a. Passing
            // 1.0 as the value gives the new alpha by the same formula. White at alpha 0.5 over
            // opaque black gives grey 128 with alpha 255.
            auto over = [&](int shift, double v) {
                const double under = ((d >> shift) & 0xFF) / 255.0;
                return static_cast<uint32_t>(unit8(std::clamp(v, 0.0, 1.0) * a + under * (1 - a))) << shift;
            };
            const uint32_t p = over(24, 1.0) | over(16, c.r) | over(8, c.g) | over(0, c.b);
            std::memcpy(at, &p, 4);
        }
    }
    cairo_surface_mark_dirty(surface_);
}

// Rows are packed without the padding that cairo's stride may have, and the colours are no longer
// premultiplied.
std::vector<uint8_t> Canvas::rgba() const
{
    std::vector<uint8_t> out(static_cast<size_t>(width_) * height_ * 4);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const auto p = pixel(x, y);
            std::memcpy(&out[(static_cast<size_t>(y) * width_ + x) * 4], p.data(), 4);
        }
    return out;
}

// ---- palettes -----------------------------------------------------------

std::vector<uint8_t> paletteFromColours(const std::vector<Colour>& colours)
{
    // Entries without a colour stay black, colours past 256 are dropped and alpha is not used.
    std::vector<uint8_t> out(data::ScxPaletteBytes, 0);
    for (size_t i = 0; i < colours.size() && i < 256; ++i) {
        out[i * 3 + 0] = to6(unit8(colours[i].r));
        out[i * 3 + 1] = to6(unit8(colours[i].g));
        out[i * 3 + 2] = to6(unit8(colours[i].b));
    }
    return out;
}

// ---- reduction ----------------------------------------------------------

namespace {

// Both ends of the range are included, and r, g and b must be 6-bit like the palette. On equal
// distance the lowest index wins.
uint8_t nearestEntry(const std::vector<uint8_t>& palette6, int first, int last, int r, int g, int b)
{
    int best = first;
    int bestD = INT32_MAX;
    for (int i = first; i <= last; ++i) {
        const int dr = palette6[i * 3] - r, dg = palette6[i * 3 + 1] - g, db = palette6[i * 3 + 2] - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

// Frees the attributes when the reduction's scope ends, after the images, result and histogram
// made with them.
struct LiqAttr {
    liq_attr* attr = liq_attr_create();
    ~LiqAttr() { liq_attr_destroy(attr); }
};

// After remapping: the quantizer's palette as a 6-bit picture palette, with
// entry 0 kept for the key when keyed. Returns the index translation.
std::vector<uint8_t> takePalette(const liq_palette* pal, bool keyed, std::vector<uint8_t>& palette6,
                                 std::vector<bool>& transparent)
{
    palette6.assign(data::ScxPaletteBytes, 0);
    std::vector<uint8_t> to(256, 0);
    transparent.assign(256, false);
    // Opaque entries are packed in order after the key. If the quantizer returns opaque, clear,
    // opaque, they translate to 1, 0 and 2.
    int next = keyed ? 1 : 0;
    for (unsigned i = 0; i < pal->count && i < 256; ++i) {
        const liq_color& c = pal->entries[i];
        if (keyed && c.a < 128) {
            transparent[i] = true;
            to[i] = 0;
            continue;
        }
        if (next > 255) break;
        to[i] = static_cast<uint8_t>(next);
        palette6[next * 3 + 0] = to6(c.r);
        palette6[next * 3 + 1] = to6(c.g);
        palette6[next * 3 + 2] = to6(c.b);
        ++next;
    }
    return to;
}

data::Picture remapped(liq_result* result, liq_image* image, const Canvas& canvas, bool keyed,
                       const std::vector<uint8_t>& rgba)
{
    data::Picture picture;
    picture.width = canvas.width();
    picture.height = canvas.height();
    picture.pixels.assign(static_cast<size_t>(canvas.width()) * canvas.height(), 0);
    liq_write_remapped_image(result, image, picture.pixels.data(), picture.pixels.size());
    std::vector<bool> transparent;
    // Read only after the remap, because libimagequant may still refine the palette while
    // remapping.
    const std::vector<uint8_t> to = takePalette(liq_get_palette(result), keyed, picture.palette, transparent);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint8_t q = picture.pixels[i];
        // The source alpha decides what is clear and not the quantizer's choice, so dithering
        // cannot move the edge of the shape.
        const bool clear = keyed && rgba[i * 4 + 3] < 128;
        if (clear) {
            picture.pixels[i] = 0;
        } else if (transparent[q]) {
            // An opaque pixel the dither sent to the clear entry: nearest opaque colour.
            picture.pixels[i] = nearestEntry(picture.palette, 1, 255, to6(rgba[i * 4]), to6(rgba[i * 4 + 1]),
                                             to6(rgba[i * 4 + 2]));
        } else {
            picture.pixels[i] = to[q];
        }
    }
    return picture;
}

// Keyed pictures: the clear pixels all alike, so they cost one entry.
std::vector<uint8_t> prepared(const Canvas& canvas, bool keyed)
{
    std::vector<uint8_t> rgba = canvas.rgba();
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // The same threshold of 128 decides in remapped(), so both agree on which pixels are
        // clear. After this, alpha is only 0 or 255 and takes up no entries with half-transparent
        // shades.
        if (keyed && rgba[i + 3] < 128) {
            rgba[i] = rgba[i + 1] = rgba[i + 2] = rgba[i + 3] = 0;
        } else {
            rgba[i + 3] = 255;
        }
    }
    return rgba;
}

// The colour count is held to the 2 to 256 the library accepts. Speed 1 is its slowest and most
// careful setting, and a minimum quality of 0 keeps it from refusing a hard picture.
void configure(liq_attr* attr, const Reduction& options)
{
    oneThread();
    liq_set_max_colors(attr, std::clamp(options.colours, 2, 256));
    liq_set_min_posterization(attr, 2);  // 6-bit DAC
    liq_set_speed(attr, 1);
    liq_set_quality(attr, 0, 100);
}

}  // namespace

data::Picture reduceColours(const Canvas& canvas, const Reduction& options)
{
    return reduceColoursShared({&canvas}, options).front();
}

std::vector<data::Picture> reduceColoursShared(const std::vector<const Canvas*>& canvases, const Reduction& options)
{
    LiqAttr attr;
    configure(attr.attr, options);
    // The library's images point into these buffers without copying them, so the buffers must stay
    // until the images are destroyed.
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<liq_image*> images;
    pixels.reserve(canvases.size());
    for (const Canvas* c : canvases) {
        pixels.push_back(prepared(*c, options.keyed));
        images.push_back(liq_image_create_rgba(attr.attr, pixels.back().data(), c->width(), c->height(), 0));
    }
    liq_histogram* histogram = liq_histogram_create(attr.attr);
    // All canvases feed one histogram, so the colours are chosen for the whole set, and a colour
    // in one picture competes with those of the others.
    for (liq_image* image : images) liq_histogram_add_image(histogram, attr.attr, image);
    liq_result* result = nullptr;
    const liq_error err = liq_histogram_quantize(histogram, attr.attr, &result);
    assert(err == LIQ_OK && result);
    (void)err;
    // Must be set before the remapping, which does the dithering.
    liq_set_dithering_level(result, static_cast<float>(std::clamp(options.dither, 0.0, 1.0)));
    std::vector<data::Picture> out;
    for (size_t i = 0; i < canvases.size(); ++i) {
        out.push_back(remapped(result, images[i], *canvases[i], options.keyed, pixels[i]));
        liq_image_destroy(images[i]);
    }
    liq_result_destroy(result);
    liq_histogram_destroy(histogram);
    return out;
}

data::Picture mapToPalette(const Canvas& canvas, const std::vector<uint8_t>& palette6, const FixedMapping& options)
{
    // The canvas goes in with its real alpha, without the forcing to 0 or 255 that the quantizing
    // path does.
    return picture::mapToPalette(canvas.width(), canvas.height(), canvas.rgba(), palette6, options);
}

// ---- colour cubes -------------------------------------------------------

std::vector<uint8_t> buildColourCube(const std::vector<uint8_t>& palette6)
{
    assert(palette6.size() == static_cast<size_t>(data::ScxPaletteBytes));
    // Keys: distance in the high bits, index in the low 8, so the smallest
    // key is the nearest entry with the lowest index. Along one (r, g) line
    // the red-green part of each entry's key is fixed and is the least its
    // key can be; with the entries in that order, the search for each blue
    // stops at the first entry that can no longer win.
    // From one line to the next the order hardly changes, so the previous
    // order re-keyed and insertion-sorted is nearly free.
    std::array<uint32_t, 256> order;
    for (int i = 0; i < 256; ++i) order[i] = static_cast<uint32_t>(i);
    std::vector<uint8_t> cube(ColourCubeBytes);
    for (int r = 0; r < 64; ++r) {
        for (int g = 0; g < 64; ++g) {
            // Only the index survives from the previous line's key; the distance is computed anew.
            // Entry 7 with dr = 3 and dg = 4 gets 25 * 256 + 7 = 6407.
            for (uint32_t& key : order) {
                const uint32_t i = key & 0xFF;
                const int dr = int(palette6[i * 3]) - r, dg = int(palette6[i * 3 + 1]) - g;
                key = (static_cast<uint32_t>(dr * dr + dg * dg) << 8) | i;
            }
            for (int i = 1; i < 256; ++i) {
                const uint32_t key = order[i];
                int j = i;
                for (; j > 0 && order[j - 1] > key; --j) order[j] = order[j - 1];
                order[j] = key;
            }
            // Red is the slowest index and blue the fastest: colour (1, 2, 3) sits at 4096 + 128 +
            // 3 = 4227.
            uint8_t* out = &cube[static_cast<size_t>(r) * 4096 + static_cast<size_t>(g) * 64];
            for (int b = 0; b < 64; ++b) {
                uint32_t best = UINT32_MAX;
                for (const uint32_t key : order) {
                    // Blue can only add to a key, and the keys after this one are larger still, so
                    // none of them can beat the best.
                    if (key > best) break;
                    const int db = int(palette6[(key & 0xFF) * 3 + 2]) - b;
                    // The blue distance goes in above the low 8 bits, so the index survives the
                    // sum. For 6-bit values the largest distance is 3 * 63 * 63 = 11907, which
                    // leaves ample room in 32 bits.
                    best = std::min(best, key + (static_cast<uint32_t>(db * db) << 8));
                }
                out[b] = static_cast<uint8_t>(best & 0xFF);
            }
        }
    }
    return cube;
}

// ---- members ------------------------------------------------------------

data::ArchiveMember scxMember(const std::string& name, const data::Picture& picture)
{
    // The encoder is given bare pointers, so the sizes are checked here, where they are still
    // known.
    assert(picture.hasPalette());
    assert(picture.pixels.size() == static_cast<size_t>(picture.width) * picture.height);
    return {name, data::encodeScx(picture.width, picture.height, picture.palette.data(), picture.pixels.data())};
}

// Taken by value and moved on, so a caller that moves its bytes in pays for no copy.
data::ArchiveMember bytesMember(const std::string& name, std::vector<uint8_t> bytes)
{
    return {name, std::move(bytes)};
}

// Counts the distinct indices in the pixels, not the palette's entries: index 0 counts when used,
// and two indices with the same colour count as two.
int coloursUsed(const data::Picture& picture)
{
    std::array<bool, 256> seen{};
    for (uint8_t p : picture.pixels) seen[p] = true;
    return static_cast<int>(std::count(seen.begin(), seen.end(), true));
}

}  // namespace forge
