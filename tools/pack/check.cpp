/*
 * Judges whether an archive's members are what the show can use, and words the advice for those
 * that aren't. The member table drives it: checkMembers looks each member up there, tests its
 * bytes by the shape listed, then compares palettes across members that must share one, and last
 * lists table entries that are absent. Problems are members that must be changed; notes cover
 * unknown and missing ones. The other public functions answer single questions from the same table
 * or from a file's first bytes. Members are only read, never altered.
 */
#include "pack/check.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "data/colourset.h"
#include "data/members.h"
#include "data/picture.h"
#include "platform/soundkit/xm_module.h"

namespace pack {

namespace {

// What the loaders and effects read, and how each draws it: the archive's
// member table.
using Shape = data::MemberShape;
using Expectation = data::MemberInfo;
// A reference, not a copy, so pointers taken from it in the functions below point into the table
// itself and stay good after they return.
constexpr const auto& Expectations = data::MemberTable;

// The size a shape is drawn at; false for those of any size or no picture.
bool shapeSize(Shape shape, PictureSize& size)
{
    // The third value is minimumHeight: when true, the height is the least allowed rather than the
    // exact one. For other shapes size is left as it was, so callers must look at the result
    // first.
    switch (shape) {
    case Shape::Screen: size = {320, 200, false}; return true;
    case Shape::Texture: size = {256, 256, false}; return true;
    case Shape::Mask: size = {320, 99, true}; return true;
    case Shape::Font: size = {320, 10, true}; return true;
    default: return false;
    }
}

std::string expectedSize(Shape shape)
{
    PictureSize size;
    if (!shapeSize(shape, size)) return "";
    if (size.minimumHeight)
        return std::to_string(size.width) + " wide and at least " + std::to_string(size.height) + " high";
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

bool sizeFits(Shape shape, int w, int h)
{
    PictureSize size;
    // A shape without a fixed size fits as long as it isn't empty.
    if (!shapeSize(shape, size)) return w > 0 && h > 0;
    // The width must match exactly in both cases. A mask of 320x150 fits; 320x98 and 300x150
    // don't.
    return w == size.width && (size.minimumHeight ? h >= size.height : h == size.height);
}

bool startsWith(const std::vector<uint8_t>& bytes, const char* magic, size_t at = 0)
{
    // The signature's length comes from strlen, so it can't contain a zero byte. The size test
    // comes first and keeps memcmp inside the data.
    const size_t n = std::strlen(magic);
    return bytes.size() >= at + n && std::memcmp(bytes.data() + at, magic, n) == 0;
}

bool isScene(const std::vector<uint8_t>& bytes)
{
    // The two id bytes are followed by a little-endian length that counts this 6-byte header as
    // well. 4D 4D 10 00 00 00 claims 16 bytes, so it passes when at least 16 are there; extra
    // bytes after them are allowed.
    if (bytes.size() < 6 || bytes[0] != 0x4D || bytes[1] != 0x4D) return false;
    // The top byte is widened to unsigned before the shift, since 128 or more moved up by 24 would
    // run into the sign bit of an int.
    const uint32_t length = bytes[2] | (bytes[3] << 8) | (bytes[4] << 16) | (uint32_t{bytes[5]} << 24);
    return length >= 6 && length <= bytes.size();
}

// The palette a member brings to its set: an SCX picture's, or a palette file.
bool paletteOf(const data::ArchiveMember& m, Shape shape, std::vector<uint8_t>& palette)
{
    // False means the member takes no part in comparing palettes. The reason is dropped, because
    // checkMembers has its own tests for damaged members and reports them there.
    if (shape == Shape::Palette) {
        // A palette file that is wrong in itself is refused for that alone.
        if (m.bytes.size() != data::ColourSetPaletteBytes ||
            std::any_of(m.bytes.begin(), m.bytes.end(), [](uint8_t v) { return v > 63; }))
            return false;
        palette = m.bytes;
        return true;
    }
    data::Picture p;
    std::string ignored;
    if (!data::decodeScx(m.bytes, p, ignored) || !p.hasPalette()) return false;
    palette = p.palette;
    return true;
}

}  // namespace

bool drawnSeeThrough(const std::string& member)
{
    for (const Expectation& e : Expectations)
        if (member == e.name) return e.keyed;
    return false;
}

bool expectedPictureSize(const std::string& member, PictureSize& size)
{
    // False both for a name not in the table and for a member whose shape has no fixed size.
    const Expectation* e = data::findMemberInfo(member);
    return e && shapeSize(e->shape, size);
}

std::string memberRole(const std::string& member)
{
    const Expectation* e = data::findMemberInfo(member);
    return e ? e->what : "";
}

// Scales width and height by one factor so the picture keeps its proportions. An empty picture
// gives 0x0; otherwise neither side falls below 1.
void fittedSize(const PictureSize& size, int width, int height, int& fitWidth, int& fitHeight)
{
    if (width <= 0 || height <= 0) {
        fitWidth = fitHeight = 0;
        return;
    }
    if (size.minimumHeight) {
        fitWidth = size.width;
        // Adding half the divisor rounds to the nearest whole number, and 64 bits keep the product
        // from overflowing. For 1000x310 at a width of 320: (99200 + 500) / 1000 = 99.
        fitHeight = std::max(1, static_cast<int>((int64_t{height} * size.width + width / 2) / width));
        return;
    }
    // The side that limits the scale takes the whole size; the other is rounded.
    if (int64_t{width} * size.height >= int64_t{height} * size.width) {
        // The test compares the proportions by cross-multiplying, which avoids fractions. For
        // 640x200 into 320x200, 128000 >= 64000, so the width limits and the height becomes 64320
        // / 640 = 100.
        fitWidth = size.width;
        fitHeight = std::clamp(static_cast<int>((int64_t{height} * size.width + width / 2) / width), 1, size.height);
    } else {
        fitHeight = size.height;
        fitWidth = std::clamp(static_cast<int>((int64_t{width} * size.height + height / 2) / height), 1, size.width);
    }
}

// Matches a path that is the member's name or ends in it, with either kind of slash. The text
// before the match must end in a slash, so for a member PIC\A.SCX the path out/PIC/A.SCX matches
// and out/MYPIC/A.SCX doesn't. Upper and lower case count as different. The result is the table's
// own spelling, or empty.
std::string memberForFile(const std::string& path)
{
    std::string generic = path;
    std::replace(generic.begin(), generic.end(), '\\', '/');
    for (const Expectation& e : Expectations) {
        std::string file = e.name;
        std::replace(file.begin(), file.end(), '\\', '/');
        if (generic == file ||
            (generic.size() > file.size() && generic.compare(generic.size() - file.size(), file.size(), file) == 0 &&
             generic[generic.size() - file.size() - 1] == '/'))
            return e.name;
    }
    return {};
}

namespace {

// A member name as the file extract makes of it, for messages.
std::string memberFile(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// A member's file under the folder an archive is made from, for commands.
std::string inFolder(const std::string& folder, const std::string& name)
{
    const std::string file = memberFile(name);
    if (folder.empty()) return file;
    return folder.back() == '/' ? folder + file : folder + "/" + file;
}

const Expectation* expectationFor(const std::string& name)
{
    for (const Expectation& e : Expectations)
        if (name == e.name) return &e;
    return nullptr;
}

// For a picture of a set that shares a palette: "--palette-from FILE " with
// another member of its set, so a picture converted again keeps to it.
std::string paletteFlag(const Expectation& e, const std::string& folder)
{
    // Works from both sides of a set: a member that names a reference gets that reference, and a
    // reference gets the first picture that names it. The text ends in a space so it can be joined
    // straight into a command, and is empty for a member without such a partner.
    if (e.sharesWith) return "--palette-from " + inFolder(folder, e.sharesWith) + " ";
    for (const Expectation& other : Expectations)
        if (other.sharesWith && e.name == std::string(other.sharesWith) && other.shape != Shape::Palette)
            return "--palette-from " + inFolder(folder, other.name) + " ";
    return "";
}

}  // namespace

// Fixed signatures are tried before the looser tests: a scene by its header, then an archive by
// parsing it whole. checkMembers compares its results with the SCX and PNG wordings here, so
// changing either text means changing it there too.
std::string describeFile(const std::vector<uint8_t>& bytes)
{
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n")) return "a PNG picture";
    if (startsWith(bytes, "RIX3")) return "an SCX picture";
    if (platform::xmHasSignature(bytes)) return "an XM music module";
    if (startsWith(bytes, "\xFF\xD8\xFF")) return "a JPEG picture";
    if (startsWith(bytes, "GIF8")) return "a GIF picture";
    if (startsWith(bytes, "RIFF") && startsWith(bytes, "WAVE", 8)) return "a WAV sound file";
    if (startsWith(bytes, "ftyp", 4)) return "an MP4 video";
    if (startsWith(bytes, "\x1A\x45\xDF\xA3")) return "a Matroska video";
    if (isScene(bytes)) return "a 3D Studio scene";
    std::vector<data::ArchiveMember> members;
    std::string ignored;
    if (!bytes.empty() && data::parseArchive(bytes, members, ignored)) return "a dadado archive";
    return {};
}

CheckResult checkMembers(const std::vector<data::ArchiveMember>& members, const std::string& folder)
{
    CheckResult result;
    std::map<std::string, const data::ArchiveMember*> byName;
    // Holds pointers into members. If a name occurs twice the later one stays, so the loop below
    // tests both but the palette comparison sees only the last.
    for (const data::ArchiveMember& m : members) byName[m.name] = &m;

    for (const data::ArchiveMember& m : members) {
        const Expectation* e = expectationFor(m.name);
        if (!e) {
            result.notes.push_back(m.name + ": not a member the show reads; packed as it is");
            continue;
        }
        auto refuse = [&](const std::string& why) { result.problems.push_back(m.name + " (" + e->what + "): " + why); };
        const std::string kind = describeFile(m.bytes);

        switch (e->shape) {
        case Shape::Palette:
            if (m.bytes.size() != data::ColourSetPaletteBytes) {
                refuse(std::to_string(m.bytes.size()) + " bytes, but a palette file holds 768 (256 entries of red, "
                                                        "green, blue)");
            } else if (std::any_of(m.bytes.begin(), m.bytes.end(), [](uint8_t v) { return v > 63; })) {
                refuse("palette values above 63; a palette file holds the DAC's 6-bit values");
            }
            break;
        case Shape::Cube:
            if (m.bytes.size() != data::ColourCubeBytes)
                refuse(std::to_string(m.bytes.size()) + " bytes, but a colour cube holds 262144 (64x64x64 entries)");
            break;
        case Shape::Scene:
            if (!isScene(m.bytes))
                refuse(kind.empty() ? "not a 3D Studio file; the show stops at start-up without one"
                                    : kind + ", not a 3D Studio file; the show stops at start-up without one");
            break;
        // The remaining shapes are pictures. Kind, decoding and size are tested in turn, and the
        // first failure ends the checks, as each later one needs the earlier to hold. The index
        // tests at the end read the pixels and can both report.
        default: {
            data::Picture p;
            std::string error;
            if (kind != "an SCX picture") {
                const std::string file = inFolder(folder, m.name);
                refuse((kind.empty() ? "not an SCX picture" : kind + ", not an SCX picture") +
                       (kind == "a PNG picture" ? "; png2scx turns it into one: `dadado-pack png2scx --force " +
                                                      std::string(e->keyed ? "--keyed " : "") + file + " " + file + "`"
                                                : "; png2scx turns a PNG into one"));
                break;
            }
            if (!data::decodeScx(m.bytes, p, error)) {
                refuse(error);
                break;
            }
            if (!sizeFits(e->shape, p.width, p.height)) {
                std::string mend;
                // An empty picture has nothing to scale, so it gets no command.
                if (p.width > 0 && p.height > 0) {
                    // The picture as a PNG again, and back at the right size.
                    const std::string file = inFolder(folder, m.name);
                    // Without a backslash find_last_of gives npos, and adding 1 wraps to 0, so the
                    // whole name is kept. PIC\A.SCX becomes A.png, without its folder.
                    std::string png = m.name.substr(m.name.find_last_of('\\') + 1);
                    png = png.substr(0, png.rfind('.')) + ".png";
                    mend = "; --fit scales it to that size: `dadado-pack scx2png --force " + file + " " + png +
                           " && dadado-pack png2scx --force --fit " + std::string(e->keyed ? "--keyed " : "") +
                           paletteFlag(*e, folder) + png + " " + file + "`";
                }
                refuse(std::to_string(p.width) + "x" + std::to_string(p.height) + ", but the show expects " +
                       (p.width == 0 || p.height == 0 ? "a picture that is not empty" : expectedSize(e->shape)) + mend);
                break;
            }
            if (e->keyed && std::find(p.pixels.begin(), p.pixels.end(), 0) == p.pixels.end())
                refuse("no pixel has index 0, the see-through colour, so it would show as a solid block "
                       "(convert your picture, transparent where it is see-through, with --keyed, which makes "
                       "transparent pixels index 0: `dadado-pack png2scx --force --keyed " +
                       paletteFlag(*e, folder) + "PICTURE.png " + inFolder(folder, m.name) + "`)");
            if (e->shape == Shape::Font) {
                const auto odd = std::find_if(p.pixels.begin(), p.pixels.end(), [](uint8_t v) { return v > 2; });
                if (odd != p.pixels.end())
                    refuse("pixel value " + std::to_string(*odd) +
                           "; a font holds only 0 (empty), 1 (dark) and 2 (light)");
            }
            break;
        }
        }
    }

    // Sets that share a palette: the one most of the set carries is the set's,
    // and whoever differs from it is refused. On a tie a palette file's wins
    // (its colour cube was made for it, and pictures are what people replace),
    // else the shown picture's.
    for (const Expectation& ref : Expectations) {
        // Each table entry is tried as the head of a set. One that no other present member names
        // collects only itself and drops out at the size test below, as does a set whose other
        // members are absent or unreadable.
        const auto shown = byName.find(ref.name);
        if (shown == byName.end()) continue;
        std::vector<std::pair<const Expectation*, std::vector<uint8_t>>> set;
        std::vector<uint8_t> palette;
        if (!paletteOf(*shown->second, ref.shape, palette)) continue;
        // The head goes in first, and the tie rule relies on that: the choice starts at index 0
        // and moves only for a better one.
        set.emplace_back(&ref, palette);
        for (const Expectation& e : Expectations) {
            const auto m = byName.find(e.name);
            if (e.sharesWith && ref.name == std::string(e.sharesWith) && m != byName.end() &&
                paletteOf(*m->second, e.shape, palette))
                set.emplace_back(&e, palette);
        }
        if (set.size() < 2) continue;
        auto holders = [&](size_t i) {
            return static_cast<size_t>(std::count_if(set.begin(), set.end(),
                                                     [&](const auto& other) { return other.second == set[i].second; }));
        };
        auto hasPaletteFile = [&](size_t i) {
            return std::any_of(set.begin(), set.end(), [&](const auto& other) {
                return other.first->shape == Shape::Palette && other.second == set[i].second;
            });
        };
        // With the head holding palette A and two members holding B, B wins by 2 to 1. With one
        // picture holding A and one palette file holding B, the count is even and the file's wins.
        // If neither side has a file, or both do, the earlier one stays.
        size_t best = 0;
        for (size_t i = 1; i < set.size(); ++i)
            if (holders(i) > holders(best) ||
                (holders(i) == holders(best) && hasPaletteFile(i) && !hasPaletteFile(best)))
                best = i;
        std::string names;
        for (const auto& [e, p] : set)
            if (p == set[best].second) names += std::string(names.empty() ? "" : ", ") + e->name;
        // The member to take the palette from: one that carries it, a picture
        // before a palette file (png2scx --palette-from reads both).
        const Expectation* source = nullptr;
        // Takes the first carrier of the winning palette, then swaps a palette file for the first
        // picture that carries it too. It always finds one, since the winner itself is in the set.
        for (const auto& [e, p] : set)
            if (p == set[best].second && (!source || (source->shape == Shape::Palette && e->shape != Shape::Palette)))
                source = e;
        // Each member that differs gets its own problem. A palette file can lose as well, when
        // more pictures agree on another palette; it is then to be put back rather than converted,
        // so its advice differs.
        for (const auto& [e, p] : set) {
            if (p == set[best].second) continue;
            std::string advice;
            if (e->shape == Shape::Palette)
                advice = "put back a palette file that holds it, such as the one `dadado-pack extract` gives";
            else
                advice = "map your picture onto it: `dadado-pack png2scx --force " +
                         std::string(e->keyed ? "--keyed " : "") + "--palette-from " + inFolder(folder, source->name) +
                         " PICTURE.png " + inFolder(folder, e->name) + "`";
            result.problems.push_back(std::string(e->name) + " (" + e->what +
                                      "): its palette differs from the one of " + names +
                                      "; the show draws them with one palette (" + advice + ")");
        }
    }

    // A missing member is only a note, so an archive with just some of the members can still come
    // through without problems.
    for (const Expectation& e : Expectations)
        if (!byName.count(e.name))
            result.notes.push_back(std::string(e.name) + ": missing; the show leaves out " + e.what);
    return result;
}

}  // namespace pack
