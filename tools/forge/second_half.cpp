/*
 * Appends the pictures first, then the font and the scene, leaving whatever the list already holds
 * in place.
 */
#include "forge/forge.h"
#include "forge/second_half.h"

namespace forge {

void forgeSecondHalfMembers(std::vector<data::ArchiveMember>& members)
{
    forgeFigurePictures(members);
    forgeFightPictures(members);
    forgeSlidePictures(members);
    members.push_back({FontMemberName, forgeFont()});
    members.push_back({SceneMemberName, forgeScene()});
}

}  // namespace forge
