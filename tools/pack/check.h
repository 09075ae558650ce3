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

// What a file is, in words ("a PNG picture", "an SCX picture", "an XM music
// module", ...), from its first bytes; empty when it is none of those.
std::string describeFile(const std::vector<uint8_t>& bytes);

}  // namespace pack
