// The fight: the small springy K, the big slow T and the ring they meet in.
// The three pictures are reduced together and share one palette.
#include <cmath>

#include "forge/noise.h"
#include "data/members.h"
#include "forge/second_half.h"
#include "forge/second_half_kit.h"

namespace forge {
namespace {

constexpr int KeldaWidth = 84;
constexpr int KeldaHeight = 88;
constexpr int TomraWidth = 120;
constexpr int TomraHeight = 200;

void ring(Canvas& c)
{
    // The dark hall, lit from above.
    c.rect(0, 0, 320, 200);
    c.fillLinear(0, 0, 0, 130, kit::bands(hex(0x0a0414), hex(0x2a1440), 8));
    for (const double x : {60.0, 160.0, 260.0}) {
        c.polygon({{x - 8, 0}, {x + 8, 0}, {x + 70, 190}, {x - 70, 190}});
        c.fillLinear(0, 0, 0, 190, {{0, hex(0xfff0c0, 0.28)}, {1, hex(0xfff0c0, 0.04)}});
    }
    // The lamp rig.
    c.rect(0, 6, 320, 5);
    kit::flat(c, hex(0x403050), 1.5);
    for (const double x : {60.0, 160.0, 260.0}) {
        c.roundedRect(x - 9, 4, 18, 10, 3);
        kit::shaded(c, x, 8, 10, hex(0x605070), 3, 1.5);
        c.ellipse(x, 14, 7, 3);
        c.fill(hex(0xfff8d0));
    }

    // The crowd: three rows of heads and shoulders, nearer rows darker and
    // bigger, a few arms in the air, rim light from the ring.
    Scatter people(2718);
    for (int row = 0; row < 3; ++row) {
        const double baseY = 70 + row * 22.0;
        const double size = 7 + row * 3.0;
        const Colour body = mix(hex(0x3a2458), hex(0x140a22), row / 2.0);
        for (double x = -10 + row * 7.0; x < 330; x += size * 2.1 + people.range(0, 4)) {
            const double y = baseY + people.range(-3, 3);
            if (people.unit() < 0.18) {
                kit::limb(c, {{x + size * 0.6, y + size}, {x + size * 1.1, y - size * 1.4}}, size * 0.5, body, 0.8);
            }
            c.roundedRect(x - size, y + size * 0.8, size * 2, size * 3, size * 0.7);
            c.fill(body);
            c.screenCircle(x, y, size * 0.8);
            c.fill(body);
            c.screenCircle(x - size * 0.25, y - size * 0.2, size * 0.3);
            c.fill(mix(body, hex(0x60e0e0), 0.25));
        }
    }

    // Ring floor in perspective, the apron below it.
    c.polygon({{24, 124}, {296, 124}, {330, 186}, {-10, 186}});
    c.fillLinear(0, 124, 0, 186, kit::bands(hex(0x3a8ab8), hex(0x1a3a68), 7), true);
    c.stroke(kit::ink(), 2);
    // Spot pools on the canvas.
    for (const double x : {60.0, 160.0, 260.0}) {
        c.ellipse(x, 162, 62, 18);
        c.fillRadial(x, 162, 0, 62, {{0, hex(0xfff4d0, 0.35)}, {1, hex(0xfff4d0, 0)}});
    }
    c.rect(-2, 186, 324, 16);
    c.fillLinear(0, 186, 0, 200, kit::bands(hex(0xd83048), hex(0x701830), 3), true);
    c.stroke(kit::ink(), 2);
    c.rect(0, 190, 320, 2);
    c.fill(hex(0xffe0a0));

    // Posts and ropes: back posts at the far corners, side ropes coming
    // forward out of the picture.
    const double ropeY[3] = {78, 94, 110};
    for (int k = 0; k < 3; ++k) {
        const Colour rope = k == 1 ? hex(0xf0f0f0) : hex(0xe03040);
        c.rect(28, ropeY[k] - 1.5, 264, 3);
        kit::flat(c, rope, 1.2);
        for (int side : {-1, 1}) {
            const double x0 = side < 0 ? 28 : 292;
            const double x1 = side < 0 ? -20 : 340;
            c.polygon({{x0, ropeY[k] - 1.5},
                       {x1, ropeY[k] + 34 + k * 10.0},
                       {x1, ropeY[k] + 39 + k * 10.0},
                       {x0, ropeY[k] + 1.5}});
            kit::flat(c, rope, 1.2);
        }
    }
    for (const double x : {28.0, 292.0}) {
        c.roundedRect(x - 4, 66, 8, 60, 2);
        kit::shaded(c, x, 90, 12, hex(0xc8c8d8), 4, 1.5);
        for (int k = 0; k < 3; ++k) {
            c.roundedRect(x - 5, ropeY[k] - 3, 10, 6, 2);
            kit::flat(c, hex(0x2848c0), 1.2);
        }
    }
}

}  // namespace

void forgeFightPictures(std::vector<data::ArchiveMember>& members)
{
    Canvas k(KeldaWidth, KeldaHeight);
    k.clear(hex(0x000000, 0));
    kit::inDesign(k, KeldaWidth / 2.0 + 4, KeldaHeight - 10, 1.0, false, [&] { kit::kelda(k); });
    Canvas t(TomraWidth, TomraHeight);
    t.clear(hex(0x000000, 0));
    kit::inDesign(t, TomraWidth / 2.0 - 2, TomraHeight - 1.5, 1.2, false, [&] { kit::tomra(t); });
    Canvas arena(320, 200);
    ring(arena);

    Reduction options;
    options.keyed = true;  // both fighters are drawn with colour 0 as the key
    options.dither = 0.6;
    const auto pictures = reduceColoursShared({&k, &t, &arena}, options);
    members.push_back(scxMember(data::member::FighterHopping, pictures[0]));
    members.push_back(scxMember(data::member::FighterWalking, pictures[1]));
    members.push_back(scxMember(data::member::FightBackground, pictures[2]));
}

}  // namespace forge
