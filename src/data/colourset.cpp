#include "data/colourset.h"

#include "data/archive.h"

namespace data {

bool loadColourSet(uint8_t* buffer, const char* paletteMember, const char* cubeMember)
{
    // Sizes are not checked: exactly a palette and a cube are asked for, and a
    // short member leaves the rest of the buffer as it was.
    {
        const MemberScope palette(openMember(paletteMember));
        if (!palette) return false;
        readMember(buffer, 1, ColourSetPaletteBytes, palette.get());
    }
    const MemberScope cube(openMember(cubeMember));
    if (!cube) return false;
    readMember(buffer + ColourSetPaletteBytes, 1, ColourCubeBytes, cube.get());
    return true;
}

}  // namespace data
