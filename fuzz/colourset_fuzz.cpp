// loadColourSet over an arbitrary palette member and cube member. The first
// input byte picks where the input splits into the two.
#include <algorithm>

#include "data/colourset.h"
#include "fuzz_support.h"

namespace {

constexpr uint8_t Fill = 0xEE;

// Reads run on past a member into whatever the file holds after it; past the
// file's end the buffer keeps what it held.
void checkPart(const uint8_t* part, size_t partSize, const std::vector<uint8_t>& file, size_t from)
{
    for (size_t i = 0; i < partSize; ++i) {
        const size_t at = from + i;
        FUZZ_CHECK(part[i] == (at < file.size() ? file[at] : Fill));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0) return 0;
    const size_t split = std::min<size_t>(size - 1, static_cast<size_t>(bytes[0]) * 4);
    const std::vector<data::ArchiveMember> members = {
        {"kivo.pal", std::vector<uint8_t>(bytes + 1, bytes + 1 + split)},
        {"kivo.ccb", std::vector<uint8_t>(bytes + 1 + split, bytes + size)},
    };
    // Empty members have no record anyone can tell from a missing one; the
    // directory still names them, so both are found.
    const std::vector<uint8_t> file = fuzzing::openTempArchive(members);
    if (file.empty()) return 0;

    static data::ColourSet set;
    std::fill(set.bytes.begin(), set.bytes.end(), Fill);
    const bool both = data::loadColourSet(set, "kivo.pal", "kivo.ccb");
    FUZZ_CHECK(both);
    FUZZ_CHECK(set.bytes.size() == data::ColourSetBytes);
    checkPart(set.palette(), data::ColourSetPaletteBytes, file, fuzzing::memberOffset(members, 0));
    checkPart(set.cube(), data::ColourCubeBytes, file, fuzzing::memberOffset(members, 1));

    // The cube member missing: the palette is read, the result is false.
    std::fill(set.bytes.begin(), set.bytes.end(), Fill);
    FUZZ_CHECK(!data::loadColourSet(set, "kivo.pal", "kivo.cube"));
    checkPart(set.palette(), data::ColourSetPaletteBytes, file, 0);
    FUZZ_CHECK(set.cube()[0] == Fill);
    data::closeArchive();
    return 0;
}
