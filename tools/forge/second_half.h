// The forge's second half, piece by piece: the font, the scene and the
// pictures of the figure, fight and slideshow effects.
#pragma once

#include <cstdint>
#include <vector>

#include "data/archive.h"
#include "data/members.h"
#include "scene3d/scene_writer.h"

namespace forge {

inline constexpr const char* FontMemberName = data::member::Font;
inline constexpr const char* SceneMemberName = data::member::Scene3d;

// The font strip as SCX bytes: 320 x 10, values 0 (empty), 1 (outline), 2 (fill).
std::vector<uint8_t> forgeFont();

// The meshes of the scene, and the scene as a 3D Studio file.
std::vector<scene3d::SceneObject> sceneObjects();
std::vector<uint8_t> forgeScene();

// The figure, fight and slideshow pictures, each as an SCX member.
void forgeFigurePictures(std::vector<data::ArchiveMember>& members);
void forgeFightPictures(std::vector<data::ArchiveMember>& members);
void forgeSlidePictures(std::vector<data::ArchiveMember>& members);

}  // namespace forge
