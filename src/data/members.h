// The archive's members, defined once: every picture, palette, colour cube and
// the scene the show reads, each with what it shows, its size, whether index 0
// is see-through where it is drawn, the member whose palette it is shown
// with, and the scenes that show it. The effects load them by these names,
// the scene map lists them from here, the pack tool checks an archive against
// this table, and the forge writes them under these names.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace data {

// How the show draws a member, which fixes its size.
enum class MemberShape {
    Screen,   // 320 x 200, copied to the screen as one block
    Texture,  // 256 x 256, read through the map fillers
    Mask,     // 320 wide, at least 99 rows: the landscape's silhouette
    Font,     // 320 wide, at least 10 rows of 10 x 10 glyph cells
    Sprite,   // any size: clipped, scaled or blended where it is drawn
    Palette,  // 768 bytes of 6-bit red, green, blue
    Cube,     // 64 x 64 x 64 palette indices
    Scene,    // a 3D Studio file
};

struct MemberInfo {
    const char* name;
    MemberShape shape;
    bool keyed;              // index 0 is see-through where it is drawn
    const char* sharesWith;  // the member whose palette this one is shown with
    const char* what;        // what the show makes of it, for messages
    const char* scenes;      // the scenes that show it, by name, space-separated
};

namespace member {
inline constexpr char Advice[] = "graffa\\advice.scx";
inline constexpr char River[] = "graffa\\river.scx";
inline constexpr char RiverMask[] = "graffa\\thmshrm.scx";
inline constexpr char Rave[] = "graffa\\raveon.scx";
inline constexpr char Still[] = "graffa\\kivo.scx";
inline constexpr char SwirlTexture[] = "textures\\kivo.scx";
// The tunnel's texture under the name the effect asks for first: longer than
// a directory entry holds, so never found (see effects/analtext.cpp).
inline constexpr char TunnelTextureAsNamed[] = "textures\\analtext.scx";
inline constexpr char TunnelTexture[] = "textures\\tunnel.scx";
inline constexpr char CoolTexture[] = "textures\\cool.scx";
inline constexpr char ChromeTexture[] = "textures\\cool2.scx";
inline constexpr char TunnelPalette[] = "ccbs\\analtext.pal";
inline constexpr char TunnelCube[] = "ccbs\\analtext.ccb";
inline constexpr char GlowPalette[] = "kivo.pal";
inline constexpr char GlowCube[] = "kivo.ccb";
inline constexpr const char* GlowSprites[] = {"kivot\\kivo1.scx", "kivot\\kivo2.scx", "kivot\\kivo3.scx",
                                              "kivot\\kivo4.scx"};
inline constexpr char FigureStanding[] = "graffa\\pokk.scx";
inline constexpr char FigureSwinging[] = "graffa\\rumakesu.scx";
inline constexpr const char* FigureFrames[] = {"anim\\ukko1.scx", "anim\\ukko2.scx", "anim\\ukko3.scx",
                                               "anim\\ukko4.scx"};
inline constexpr char FighterHopping[] = "graffa\\kelda.scx";
inline constexpr char FighterWalking[] = "graffa\\tomra.scx";
inline constexpr char FightBackground[] = "graffa\\fight.scx";
inline constexpr char Slide1[] = "graffa\\opas1.scx";
inline constexpr char Slide2[] = "graffa\\opas2.scx";
inline constexpr char SlideCrowd[] = "graffa\\kaikki.scx";
inline constexpr char Stone[] = "graffa\\kivosp.scx";
inline constexpr char SlidePortrait[] = "graffa\\homeboy.scx";
inline constexpr char SlideKnot[] = "graffa\\solmu.scx";
inline constexpr char SlideIdiot[] = "graffa\\idiot.scx";
inline constexpr char Font[] = "graffa\\font.scx";
inline constexpr char Scene3d[] = "dadado.3ds";
}  // namespace member

inline constexpr MemberInfo MemberTable[] = {
    {member::Advice, MemberShape::Screen, false, nullptr, "the title picture", "title"},
    {member::River, MemberShape::Screen, false, nullptr, "the landscape", "river"},
    {member::RiverMask, MemberShape::Mask, true, nullptr, "the rising silhouette over the landscape", "river"},
    {member::Rave, MemberShape::Screen, false, nullptr, "the pulsing picture", "rave"},
    {member::Still, MemberShape::Screen, false, nullptr, "the still picture", "still"},
    {member::SwirlTexture, MemberShape::Texture, false, nullptr, "the swirling texture", "swirl"},
    {member::TunnelTexture, MemberShape::Texture, false, nullptr, "the text tunnel's texture", "tunnel"},
    {member::CoolTexture, MemberShape::Texture, false, nullptr, "the first warped texture", "chrome"},
    {member::ChromeTexture, MemberShape::Texture, false, nullptr, "the second warped texture, behind the credits",
     "chrome credits"},
    {member::TunnelPalette, MemberShape::Palette, false, member::TunnelTexture,
     "the palette of the tunnel's colour cube", "tunnel"},
    {member::TunnelCube, MemberShape::Cube, false, nullptr, "the tunnel's colour cube", "tunnel"},
    {member::GlowSprites[0], MemberShape::Sprite, false, member::GlowPalette, "a glowing sprite", "glow"},
    {member::GlowSprites[1], MemberShape::Sprite, false, member::GlowPalette, "a glowing sprite", "glow"},
    {member::GlowSprites[2], MemberShape::Sprite, false, member::GlowPalette, "a glowing sprite", "glow"},
    {member::GlowSprites[3], MemberShape::Sprite, false, member::GlowPalette, "a glowing sprite", "glow"},
    {member::GlowPalette, MemberShape::Palette, false, nullptr, "the glowing sprites' palette", "glow"},
    {member::GlowCube, MemberShape::Cube, false, nullptr, "the glowing sprites' colour cube", "glow"},
    {member::FigureStanding, MemberShape::Sprite, false, nullptr, "the figure scene's standing character", "figure"},
    {member::FigureSwinging, MemberShape::Sprite, true, member::FigureStanding, "the figure scene's swinging character",
     "figure"},
    {member::FigureFrames[0], MemberShape::Screen, false, member::FigureStanding, "a frame of the dancing figure",
     "figure"},
    {member::FigureFrames[1], MemberShape::Screen, false, member::FigureStanding, "a frame of the dancing figure",
     "figure"},
    {member::FigureFrames[2], MemberShape::Screen, false, member::FigureStanding, "a frame of the dancing figure",
     "figure"},
    {member::FigureFrames[3], MemberShape::Screen, false, member::FigureStanding, "a frame of the dancing figure",
     "figure"},
    {member::FightBackground, MemberShape::Screen, false, member::FighterHopping, "the fight's background", "fight"},
    {member::FighterHopping, MemberShape::Sprite, true, nullptr, "the hopping fighter", "fight"},
    {member::FighterWalking, MemberShape::Sprite, true, member::FighterHopping, "the walking fighter", "fight"},
    {member::Slide1, MemberShape::Screen, false, nullptr, "a slide", "slides"},
    {member::SlideCrowd, MemberShape::Screen, false, nullptr, "a slide", "slides"},
    {member::Slide2, MemberShape::Screen, false, nullptr, "a slide under the hopping stone", "slides"},
    {member::Stone, MemberShape::Sprite, true, nullptr, "the hopping stone", "slides"},
    {member::SlidePortrait, MemberShape::Screen, false, nullptr, "a slide", "slides"},
    {member::SlideKnot, MemberShape::Screen, false, member::Slide2, "a slide under the hopping stone", "slides"},
    {member::SlideIdiot, MemberShape::Screen, false, nullptr, "a slide", "slides"},
    {member::Font, MemberShape::Font, true, nullptr, "the font", "tunnel credits"},
    {member::Scene3d, MemberShape::Scene, false, nullptr, "the 3D scene", ""},
};

// The member of that name, or null.
constexpr const MemberInfo* findMemberInfo(std::string_view name)
{
    for (const MemberInfo& m : MemberTable)
        if (name == m.name) return &m;
    return nullptr;
}

// Whether the scene of that name shows the member.
constexpr bool shownIn(const MemberInfo& m, std::string_view scene)
{
    const std::string_view scenes = m.scenes;
    for (size_t at = 0; at <= scenes.size();) {
        const size_t end = std::min(scenes.find(' ', at), scenes.size());
        if (scenes.substr(at, end - at) == scene) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace data
