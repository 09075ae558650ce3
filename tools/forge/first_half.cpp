/*
 * Appends the opening half's members to the caller's list, keeping what is already there: nine
 * pictures, then two palettes, each followed by the colour cube built from it, then four glow
 * sprites.
 */
#include "forge/forge.h"

#include <string>

#include "data/members.h"
#include "forge/canvas.h"
#include "forge/first_half.h"

namespace forge {

void forgeFirstHalfMembers(std::vector<data::ArchiveMember>& members)
{
    members.push_back(scxMember(data::member::Advice, drawAdvice()));
    members.push_back(scxMember(data::member::River, drawRiver()));
    members.push_back(scxMember(data::member::RiverMask, drawMushroomMask()));
    members.push_back(scxMember(data::member::Rave, drawRaveOn()));
    members.push_back(scxMember(data::member::Still, drawKivoStill()));
    members.push_back(scxMember(data::member::SwirlTexture, drawSwirlTexture()));
    members.push_back(scxMember(data::member::TunnelTexture, drawTunnelTexture()));
    members.push_back(scxMember(data::member::CoolTexture, drawCoolTexture()));
    members.push_back(scxMember(data::member::ChromeTexture, drawChromeTexture()));

    // One vector feeds both members, because the cube's bytes are indices into exactly this
    // palette. bytesMember takes its bytes by value, so this named vector is still intact for
    // buildColourCube.
    const std::vector<uint8_t> analtext = analtextPalette();
    members.push_back(bytesMember(data::member::TunnelPalette, analtext));
    members.push_back(bytesMember(data::member::TunnelCube, buildColourCube(analtext)));
    const std::vector<uint8_t> kivo = kivoPalette();
    members.push_back(bytesMember(data::member::GlowPalette, kivo));
    members.push_back(bytesMember(data::member::GlowCube, buildColourCube(kivo)));
    // drawGlow counts from 1 but the name array from 0: n = 1 pairs with GlowSprites[0], n = 4
    // with GlowSprites[3].
    for (int n = 1; n <= 4; ++n) members.push_back(scxMember(data::member::GlowSprites[n - 1], drawGlow(n)));
}

}  // namespace forge
