/*
 * Appends the opening half's members to the caller's list in a fixed order: pictures drawn one by
 * one and wrapped as SCX members, then two palettes, each followed by the colour cube computed
 * from it, then the glow sprites.
 */
#include "forge/forge.h"

#include <string>

#include "forge/canvas.h"
#include "forge/first_half.h"

namespace forge {

void forgeFirstHalfMembers(std::vector<data::ArchiveMember>& members)
{
    members.push_back(scxMember("graffa\\advice.scx", drawAdvice()));
    members.push_back(scxMember("graffa\\river.scx", drawRiver()));
    members.push_back(scxMember("graffa\\thmshrm.scx", drawMushroomMask()));
    members.push_back(scxMember("graffa\\raveon.scx", drawRaveOn()));
    members.push_back(scxMember("graffa\\kivo.scx", drawKivoStill()));
    members.push_back(scxMember("textures\\kivo.scx", drawSwirlTexture()));
    members.push_back(scxMember("textures\\tunnel.scx", drawTunnelTexture()));
    members.push_back(scxMember("textures\\cool.scx", drawCoolTexture()));
    members.push_back(scxMember("textures\\cool2.scx", drawChromeTexture()));

    // Built once, so the stored palette and its cube come from the same bytes.
    const std::vector<uint8_t> analtext = analtextPalette();
    members.push_back(bytesMember("ccbs\\analtext.pal", analtext));
    members.push_back(bytesMember("ccbs\\analtext.ccb", buildColourCube(analtext)));
    const std::vector<uint8_t> kivo = kivoPalette();
    members.push_back(bytesMember("kivo.pal", kivo));
    members.push_back(bytesMember("kivo.ccb", buildColourCube(kivo)));
    // drawGlow clamps its argument to 1..4, so a fifth pass would store the flower again.
    for (int n = 1; n <= 4; ++n)
        members.push_back(scxMember("kivot\\kivo" + std::to_string(n) + ".scx", drawGlow(n)));
}

}  // namespace forge
