// The asset forge: draws the default pictures, builds the palettes, colour
// cubes and scene, composes the module, and writes `dadado` and `module.xm`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/archive.h"

namespace forge {

// The pictures, palettes and cubes of the opening half of the show (title,
// landscape, rave, still, textures, glow sprites).
void forgeFirstHalfMembers(std::vector<data::ArchiveMember>& members);
// The rest: figure, fight, slideshow pictures, the font and the 3D scene.
void forgeSecondHalfMembers(std::vector<data::ArchiveMember>& members);
// The music module, as the bytes of an XM file; nothing when the writer
// refuses it, and then what it refused goes to *problem.
std::vector<uint8_t> forgeModule(std::string* problem = nullptr);

}  // namespace forge
