// What the show expects of each member of its archive: the one table the pack
// tool checks an archive against before it writes one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/archive.h"

namespace pack {

struct CheckResult {
    std::vector<std::string> problems;  // what would show as garbage: refuse
    std::vector<std::string> notes;     // worth saying, harmless to the show
};

// Checks every member against what the loaders and effects make of it: the
// picture sizes, the see-through index 0 of keyed pictures, the palettes that
// sets of pictures share, the palette and colour-cube files and the scene.
// Members the show does not read are left alone; members it reads but the
// archive lacks are noted (the show leaves them out).
// The commands in its advice name the members' files under `folder`, the
// folder the archive is made from.
CheckResult checkMembers(const std::vector<data::ArchiveMember>& members, const std::string& folder = "");

// Whether the show draws the member see-through (index 0 shows what is behind).
bool drawnSeeThrough(const std::string& member);
// The member a file is, by the end of its path ("art/graffa/kelda.scx" is
// graffa\kelda.scx); empty when it ends in none the show reads.
std::string memberForFile(const std::string& path);

// The size the show draws the member at: `width` x `height`, or, where
// `minimumHeight`, `width` wide and at least `height` high. False for members
// of any size (sprites) and for those that are no picture.
struct PictureSize {
    int width = 0;
    int height = 0;
    bool minimumHeight = false;
};
bool expectedPictureSize(const std::string& member, PictureSize& size);
// What the show makes of the member, in words ("the fight's background").
std::string memberRole(const std::string& member);
// The size a picture of `width` x `height` becomes with png2scx --fit: scaled
// to fit inside the expected size, its aspect kept (the rest is a border of
// index 0); for a minimum height, scaled to the width.
void fittedSize(const PictureSize& size, int width, int height, int& fitWidth, int& fitHeight);

// What a file is, in words ("a PNG picture", "an SCX picture", "an XM music
// module", ...), from its first bytes; empty when it is none of those.
std::string describeFile(const std::vector<uint8_t>& bytes);

}  // namespace pack
