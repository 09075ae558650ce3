// The figure scene: a bloke dancing on a disco floor in four poses, character
// A in a lit doorway panel, and character B, a boxing glove on a spring arm.
// All six pictures are reduced together, so they share one palette.
#include <cmath>

#include "forge/second_half.h"
#include "data/members.h"
#include "forge/noise.h"
#include "forge/second_half_kit.h"

namespace forge {
namespace {

constexpr int PanelWidth = 84;
constexpr int PanelHeight = 184;
constexpr int GloveWidth = 186;
constexpr int GloveHeight = 56;

// The room without the dancer: wall, mirror ball, lights, the glowing floor.
void discoRoom(Canvas& c)
{
    constexpr int FloorTop = 126;
    const Colour tiles[4] = {hex(0xff4aa0), hex(0x28e0d0), hex(0xffa030), hex(0xa8f040)};
    c.shade([&](int x, int y) {
        if (y < FloorTop) {
            // The wall: violet, darker to the ceiling, in bands.
            const double t = std::floor(static_cast<double>(y) / FloorTop * 10) / 10;
            Colour wall = mix(hex(0x0c0618), hex(0x3a1a5a), t);
            // Wall panels.
            if (x % 40 == 0 || x % 40 == 39) wall = scaled(wall, 0.6);
            return wall;
        }
        // The floor: tiles in perspective from a vanishing point above it.
        const double depth = 2200.0 / (y - 86.0);
        const double u = (x - 160.0) * depth / 260.0;
        const double v = depth;
        const int i = static_cast<int>(std::floor(u / 9.0));
        const int j = static_cast<int>(std::floor(v / 9.0));
        const double fu = u / 9.0 - i;
        const double fv = v / 9.0 - j;
        if (fu < 0.08 || fv < 0.1) return hex(0x120820);
        const int k = ((i * 3 + j * 5) % 4 + 4) % 4;
        const int lamp = static_cast<int>(hash32(static_cast<uint32_t>(i * 7919 + j * 104729)) % 3);
        const double glow = 1 - std::max(std::abs(fu - 0.54), std::abs(fv - 0.55)) * 1.8;
        // Lit tiles burn white in the middle; the others glow less.
        const double level = std::floor(glow * 5) / 5;
        const Colour base = lamp == 0   ? mix(tiles[k], hex(0xfff8e8), 0.55 * level)
                            : lamp == 1 ? mix(scaled(tiles[k], 0.6), tiles[k], level)
                                        : mix(hex(0x1a0c30), scaled(tiles[k], 0.45), 0.5 + 0.5 * level);
        // Far tiles fade into the dark.
        return mix(hex(0x1a0c30), base, std::min(1.0, (y - FloorTop + 10) / 40.0));
    });
    // Light beams from the mirror ball.
    const Point ballAt{64, 22};
    const Colour beams[3] = {hex(0xff60c0, 0.16), hex(0x40f0e0, 0.14), hex(0xfff080, 0.12)};
    const double ends[5][2] = {{10, 200}, {90, 200}, {150, 190}, {250, 200}, {310, 160}};
    for (int k = 0; k < 5; ++k) {
        c.polygon({ballAt, {ends[k][0] - 22, ends[k][1]}, {ends[k][0] + 22, ends[k][1]}});
        c.fill(beams[k % 3]);
    }
    // Spots the ball throws on the wall.
    Scatter spots(77);
    for (int k = 0; k < 46; ++k) {
        const double x = spots.range(4, 316);
        const double y = spots.range(4, FloorTop - 6);
        const Colour tint = k % 3 == 0 ? hex(0xff80d0) : k % 3 == 1 ? hex(0x80fff0) : hex(0xffffc0);
        c.screenCircle(x, y, 3.2);
        c.fillRadial(x, y, 0, 3.2, {{0, tint}, {0.5, hex(0xffffff, 0.5)}, {1, hex(0xffffff, 0)}});
    }
    // The mirror ball on its chain.
    c.rect(ballAt.x - 0.7, 0, 1.4, 8);
    c.fill(hex(0x9090a0));
    c.screenCircle(ballAt.x, ballAt.y, 15);
    c.fillRadial(ballAt.x - 5, ballAt.y - 5, 0, 22, kit::bands(hex(0xe8f0ff), hex(0x303060), 6), true);
    c.stroke(kit::ink(), 2);
    for (int row = -3; row <= 3; ++row) {
        for (int col = -4; col <= 4; ++col) {
            const double x = ballAt.x + col * 3.4;
            const double y = ballAt.y + row * 3.0;
            if ((x - ballAt.x) * (x - ballAt.x) + (y - ballAt.y) * (y - ballAt.y) * 1.44 > 160) continue;
            if (((row + col) & 1) == 0) {
                c.rect(x - 1, y - 1, 2, 2);
                c.fill(hex(0xffffff, 0.8));
            }
        }
    }
    kit::highlight(c, ballAt.x - 6, ballAt.y - 5, 4, 3);
    // A row of coloured lamps along the top of the wall.
    for (int k = 0; k < 11; ++k) {
        const double x = 14 + k * 29.2;
        c.screenCircle(x, 6, 4.5);
        kit::shaded(c, x, 6, 4.5, tiles[k % 4], 3, 1.5);
    }
    // The floor's edge.
    c.rect(0, FloorTop - 2, 320, 3);
    c.fill(hex(0x000000, 0.6));
}

void ukko(Canvas& c, kit::Pose pose)
{
    discoRoom(c);
    // His shadow on the floor, then the man.
    c.ellipse(258, 190, 40, 6);
    c.fill(hex(0x000000, 0.45));
    kit::inDesign(c, 258, 191, 0.8, false, [&] { kit::bloke(c, pose); });
}

void doorway(Canvas& c)
{
    // The frame, the warm light inside, the threshold, and A on it.
    c.clear(hex(0x4a2a1a));
    c.rect(0, 0, PanelWidth, PanelHeight);
    c.fillLinear(0, 0, PanelWidth, 0, kit::bands(hex(0x8a5030), hex(0x3a1c10), 5));
    c.rect(7, 7, PanelWidth - 14, PanelHeight - 20);
    c.fillRadial(PanelWidth / 2.0, 110, 4, 110, kit::bands(hex(0xfff4b0), hex(0xd86a20), 8), true);
    c.stroke(kit::ink(), 2);
    // Wood grain on the posts.
    for (int x : {2, 4, PanelWidth - 5, PanelWidth - 3}) {
        c.rect(x, 10, 0.8, PanelHeight - 26);
        c.fill(hex(0x2a140a, 0.5));
    }
    c.rect(0, PanelHeight - 13, PanelWidth, 13);
    c.fillLinear(0, PanelHeight - 13, 0, PanelHeight, kit::bands(hex(0xb07048), hex(0x4a2414), 4), true);
    c.stroke(kit::ink(), 2);
    c.rect(1, 1, PanelWidth - 2, PanelHeight - 2);
    c.stroke(kit::ink(), 2);
    // A's shadow cast back into the light.
    c.ellipse(PanelWidth / 2.0 + 4, PanelHeight - 14, 26, 4);
    c.fill(hex(0x6a2a10, 0.5));
    kit::inDesign(c, PanelWidth / 2.0, PanelHeight - 12, 0.74, false, [&] { kit::pokk(c); });
}

void springGlove(Canvas& c)
{
    c.clear(hex(0x000000, 0));
    // The glove's tip just inside the right edge, its middle at row 36.
    kit::inDesign(c, GloveWidth - 17, 36, 1.0, false, [&] { kit::glove(c, GloveWidth + 20); });
}

}  // namespace

void forgeFigurePictures(std::vector<data::ArchiveMember>& members)
{
    Canvas panel(PanelWidth, PanelHeight);
    doorway(panel);
    Canvas arm(GloveWidth, GloveHeight);
    springGlove(arm);
    Canvas frames[4] = {Canvas(320, 200), Canvas(320, 200), Canvas(320, 200), Canvas(320, 200)};
    const kit::Pose poses[4] = {kit::Pose::ArmsUp, kit::Pose::ArmsLeft, kit::Pose::ArmsRight, kit::Pose::ArmsDown};
    for (int i = 0; i < 4; ++i) ukko(frames[i], poses[i]);

    Reduction options;
    options.keyed = true;  // entry 0 is the glove's colour key; the others never use it
    options.dither = 0.6;
    const auto pictures = reduceColoursShared({&panel, &arm, &frames[0], &frames[1], &frames[2], &frames[3]}, options);
    members.push_back(scxMember(data::member::FigureStanding, pictures[0]));
    members.push_back(scxMember(data::member::FigureSwinging, pictures[1]));
    for (int i = 0; i < 4; ++i)
        members.push_back(scxMember(data::member::FigureFrames[i], pictures[2 + static_cast<size_t>(i)]));
}

}  // namespace forge
