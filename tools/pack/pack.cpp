/*
 * Runs the dadado-pack commands, which list, unpack and build archives, convert pictures between
 * SCX and PNG, draw a contact sheet and add cues to a module. runPack picks the command from a
 * table, sorts the words after it into an Args and calls the command's function with the two
 * output streams. A command reads its input whole into memory, converts it there and writes the
 * result only once the conversion has succeeded. Errors travel back as a false result with a text,
 * which fail prints and turns into exit status 1; status 2 means wrong usage.
 */
#include "pack/pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "data/archive.h"
#include "data/picture.h"
#include "host/window/text_render.h"
#include "pack/check.h"
#include "pack/cue.h"
#include "pack/png_io.h"
#include "pack/reduce.h"
#include "picture/mapping.h"
#include "picture/palette.h"
#include "platform/console.h"
#include "system/input_file.h"
#include "system/output_file.h"
#include "system/terminal.h"

namespace pack {

namespace fs = std::filesystem;

namespace {

// No input the tool handles is anywhere near this; a bigger file is a mistake.
constexpr std::uintmax_t FileSizeLimit = 256u << 20;

// Printed whole by help and after a wrong command line. The commands table in runPack decides
// which flags and how many files are accepted, so a change there needs the same change here.
const char Usage[] =
    "usage: dadado-pack COMMAND ...\n"
    "  list ARCHIVE                  names and sizes of the members\n"
    "  extract [--force] ARCHIVE DIR every member to DIR (graffa\\river.scx to DIR/graffa/river.scx);\n"
    "                                a file there that differs is kept unless --force\n"
    "  create [--force] ARCHIVE DIR  an archive of the files under DIR, named the same way, once\n"
    "                                every picture passes the show's checks (size, see-through\n"
    "                                index 0, shared palettes)\n"
    "  scx2png [--force] IN.scx OUT.png\n"
    "                                an SCX picture as a palette PNG\n"
    "  png2scx [--force] [--keyed] [--fit] [--palette-from FILE.scx|FILE.pal] IN.png OUT.scx\n"
    "                                a PNG as an SCX picture: a palette PNG keeps its indices and\n"
    "                                palette, other PNGs keep up to 256 colours and are reduced\n"
    "                                beyond that (--keyed: see-through pixels become index 0;\n"
    "                                --palette-from: the picture is mapped onto FILE's palette;\n"
    "                                --fit: a picture of another size than OUT's member is scaled\n"
    "                                to it, its aspect kept, on a border of index 0)\n"
    "  contact [--force] ARCHIVE OUT.png\n"
    "                                a contact sheet of the archive's pictures, shown 4:3\n"
    "  cue [--force] IN.xm OUT.xm    IN with the default show's cues (sync commands, effect W) added\n"
    "                                in empty cells of the rows that need them, where IN has none\n"
    "                                of its own; a channel is added only for rows with no empty\n"
    "                                cell; the music stays as it was, note for note and level\n"
    "  An existing output file is replaced only with --force.\n"
    "  help, --help, -h              this text; --version, -V: the version\n";

// The commands read their input files through here, so FileSizeLimit holds for archives, pictures,
// palettes, modules and the files that go into a new archive alike.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    return sys::readWholeFile(path, bytes, FileSizeLimit, error);
}

// Whether NAME in the folder holds exactly `bytes` (read without following a link).
bool sameBytes(const sys::Folder& folder, const std::string& name, std::span<const uint8_t> bytes)
{
    // With O_NOFOLLOW a symbolic link under this name fails to open, so it counts as different and
    // is not read through.
    const int fd = openat(folder.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<uint8_t> there;
    uint8_t block[65536];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        // A read error ends the loop like the end of the file does, but clears ok, so a partly
        // read file cannot pass as equal.
        if (n < 0) ok = false;
        if (n <= 0) break;
        there.insert(there.end(), block, block + n);
        // Once more has been read than there is to compare, the answer is known; a huge file is
        // not read to its end.
        if (there.size() > bytes.size()) break;
    }
    close(fd);
    // The form of std::equal with both ends compares the lengths too, so a file that is only a
    // beginning of the bytes does not match.
    return ok && std::equal(there.begin(), there.end(), bytes.begin(), bytes.end());
}

bool writeFile(const std::string& path, std::span<const uint8_t> bytes, bool replace, std::string& error)
{
    // The folders it goes into are made first.
    const fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    // A bare file name such as "out.png" has an empty parent and needs no folder. An existing
    // folder skips the creation.
    if (!parent.empty() && !fs::is_directory(parent, ec)) {
        fs::create_directories(parent, ec);
        if (ec) {
            error = parent.string() + ": cannot make the folder (" + ec.message() + ")";
            return false;
        }
    }
    // With replace false an existing output is to be kept; that decision is left to
    // writeWholeFile, which sets the error.
    return sys::writeWholeFile(path, bytes.data(), bytes.size(), replace, error);
}

// "FILE: a PNG picture, not an archive" when it is plainly something else;
// otherwise what the reader found wrong.
std::string notA(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& wanted,
                 const std::string& reason)
{
    // An archive's first member may well be a picture: the trailer tells.
    if (wanted == "a dadado archive" && data::hasArchiveTrailer(bytes))
        return path + ": an archive with a damaged directory (" + reason + ")";
    // From here the most telling message wins: the kind the first bytes show, then emptiness, and
    // only then the reader's own reason, which means little for a file of another kind.
    const std::string kind = describeFile(bytes);
    if (!kind.empty()) return path + ": " + kind + ", not " + wanted;
    if (bytes.empty()) return path + ": an empty file, not " + wanted;
    return path + ": not " + wanted + " (" + reason + ")";
}

// The members are views of `image`.
bool readArchive(const std::string& path, std::vector<uint8_t>& image, std::vector<data::ArchiveMemberView>& members,
                 std::string& error)
{
    // The image has to outlive the members and stay unchanged while they are used, which is why
    // the caller owns both and passes them in together.
    if (!readFile(path, image, error)) return false;
    if (!data::parseArchiveView(image, members, error)) {
        error = notA(path, image, "a dadado archive", error);
        return false;
    }
    return true;
}

// Prints one error line and returns 1, so a command can end with "return fail(...)", or store the
// result as its status and carry on with the next member.
int fail(std::FILE* err, const std::string& message)
{
    // Messages carry names from files: nothing in them reaches the terminal raw.
    std::fprintf(err, "dadado-pack: %s\n", sys::printable(message, 4000).c_str());
    return 1;
}

// A command line after the command's name: its flags and the rest in order.
struct Args {
    // The names in the order given. runPack has checked their number against the command's table
    // entry before the command runs, so the commands index files[0] and files[1] without a test.
    std::vector<std::string> files;
    bool force = false;
    bool keyed = false;
    bool fit = false;
    // Empty when --palette-from was not given; commandPng2Scx chooses the conversion by that.
    std::string paletteFrom;
};

// Prints a line per member with its name and its size in bytes, then the count. Names come from
// the archive, so they pass through printable first.
int commandList(const Args& a, std::FILE* out, std::FILE* err)
{
    std::vector<uint8_t> image;
    std::vector<data::ArchiveMemberView> members;
    std::string error;
    if (!readArchive(a.files[0], image, members, error)) return fail(err, error);
    for (const auto& m : members) std::fprintf(out, "%-20s %10zu\n", sys::printable(m.name).c_str(), m.bytes.size());
    std::fprintf(out, "%zu members\n", members.size());
    return 0;
}

// Writes the members one by one below the folder. A member that cannot be written is reported and
// skipped while the rest are still extracted; the status stays 1 once one has failed.
int commandExtract(const Args& a, std::FILE* out, std::FILE* err)
{
    std::vector<uint8_t> image;
    std::vector<data::ArchiveMemberView> members;
    std::string error;
    if (!readArchive(a.files[0], image, members, error)) return fail(err, error);
    // The folder named on the command line is taken as it stands.
    sys::Folder root;
    if (!root.open(a.files[1], true, error)) return fail(err, error);
    int status = 0;
    for (const auto& m : members) {
        // memberPath turns the archive's name into a relative path with forward slashes, or gives
        // an empty string for a name that must not become a file.
        const std::string rel = memberPath(m.name);
        if (rel.empty()) {
            // memberPath gives no reason for refusing a name, so the control characters are looked
            // for again here, just to choose the message.
            const bool control = std::any_of(m.name.begin(), m.name.end(),
                                             [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
            status = fail(err,
                          "member \"" + m.name + "\"" +
                              (control ? " has control characters in its name" : " would land outside " + a.files[1]) +
                              "; skipped");
            continue;
        }
        // This full path serves the messages only. The file itself is reached through the folder's
        // descriptor and the leaf name.
        const fs::path target = fs::path(a.files[1]) / rel;
        const std::string shown = sys::printable(target.string(), 4000);
        // Every folder below the one named is opened without following a
        // link, and the file is made from that folder's descriptor: a link
        // swapped in meanwhile fails the member, and nothing lands outside.
        const fs::path relative(rel);
        sys::Folder folder;
        if (!folder.openBelow(root, relative.parent_path().string(), error)) {
            status = fail(err, error);
            continue;
        }
        const std::string leaf = relative.filename().string();
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW describes the link itself and not its target, so a link fails the
        // regular-file test below and is kept, even with --force.
        if (fstatat(folder.descriptor(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISREG(st.st_mode)) {
                // Never written through: a link may point anywhere.
                status = fail(err, target.string() + ": " + sys::describeFileType(st) + " stands there; kept");
                continue;
            }
            if (!a.force) {
                // What is there may be someone's work: only the same bytes pass.
                if (sameBytes(folder, leaf, m.bytes)) {
                    std::fprintf(out, "%s (unchanged)\n", shown.c_str());
                    continue;
                }
                status = fail(err,
                              target.string() + ": exists and differs from the archive's; kept (--force replaces it)");
                continue;
            }
        }
        sys::OutputFile file;
        // The comma expression drops whatever write gives back and tests commit alone, so commit
        // is where a failed member shows. The name is printed only after that.
        if (!file.open(folder, leaf, a.force, error) ||
            (file.write(m.bytes.data(), m.bytes.size()), !file.commit(error))) {
            status = fail(err, error);
            continue;
        }
        std::fprintf(out, "%s\n", shown.c_str());
    }
    return status;
}

// Gathers the files, checks them as a set and only then builds the archive. The check needs the
// whole set at once because some pictures share palettes.
int commandCreate(const Args& a, std::FILE* out, std::FILE* err)
{
    const std::string& archive = a.files[0];
    const std::string& folder = a.files[1];
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return fail(err, folder + ": not a folder");
    std::vector<fs::path> files;
    // Links to folders are not entered, which is the iterator's default, while a link to a regular
    // file counts as a file because is_regular_file follows it.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    if (ec) return fail(err, folder + ": " + ec.message());
    std::sort(files.begin(), files.end());  // the same folder gives the same archive
    std::vector<data::ArchiveMember> members;
    std::string error;
    for (const fs::path& f : files) {
        std::string name = fs::relative(f, folder, ec).generic_string();
        // Member names use backslashes: DIR/graffa/river.scx becomes graffa\river.scx, the reverse
        // of what memberPath does when extracting.
        std::replace(name.begin(), name.end(), '/', '\\');
        data::ArchiveMember m{name, {}};
        if (!readFile(f.string(), m.bytes, error)) return fail(err, error);
        members.push_back(std::move(m));
    }
    const CheckResult check = checkMembers(members, folder);
    // Notes do not stop the command. Problems are all printed before it gives up, so one run shows
    // everything that has to be mended.
    for (const std::string& note : check.notes) std::fprintf(err, "dadado-pack: note: %s\n", note.c_str());
    for (const std::string& problem : check.problems) fail(err, problem);
    if (!check.problems.empty())
        return fail(err, archive + ": not written; the show would draw the member" +
                             (check.problems.size() > 1 ? "s" : "") + " above as garbage");
    // Reached only without problems. The archive is built completely in memory, so a failure in
    // buildArchive leaves an existing file as it was.
    std::vector<uint8_t> image;
    if (!data::buildArchive(members, image, error)) return fail(err, error);
    if (!writeFile(archive, image, a.force, error)) return fail(err, error);
    std::fprintf(out, "%s: %zu members\n", sys::printable(archive, 4000).c_str(), members.size());
    return 0;
}

// Reads and decodes an SCX file. The error already names the path, so callers print it as it is.
bool readScx(const std::string& path, data::Picture& picture, std::string& error)
{
    std::vector<uint8_t> scx;
    if (!readFile(path, scx, error)) return false;
    // The kind is tested by comparing with describeFile's exact words. Rewording "an SCX picture"
    // there would make this test, and the others like it here, turn down every picture.
    if (describeFile(scx) != "an SCX picture") {
        error = notA(path, scx, "an SCX picture", "no SCX header");
        return false;
    }
    if (!data::decodeScx(scx, picture, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

int commandScx2Png(const Args& a, std::FILE*, std::FILE* err)
{
    std::vector<uint8_t> scx, png;
    std::string error;
    if (!readFile(a.files[0], scx, error)) return fail(err, error);
    if (describeFile(scx) != "an SCX picture")
        return fail(err, notA(a.files[0], scx, "an SCX picture", "no SCX header"));
    // The raw bytes are passed on, since scxToPng decodes them itself; its error lacks the file's
    // name, which is added here.
    if (!scxToPng(scx, png, error)) return fail(err, a.files[0] + ": " + error);
    if (!writeFile(a.files[1], png, a.force, error)) return fail(err, error);
    return 0;
}

// --palette-from: an SCX picture's palette, or a palette file (768 bytes of
// 6-bit values, as kivo.pal).
bool readPaletteSource(const std::string& path, std::vector<uint8_t>& palette, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes, error)) return false;
    // The SCX test comes first: a picture that happens to be exactly as long as a palette file is
    // still read as a picture.
    if (describeFile(bytes) != "an SCX picture" && bytes.size() == data::ScxPaletteBytes) {
        // Six bits hold 0 to 63. A file with a larger value, for instance a palette of 8-bit
        // values reaching 255, is refused and not silently cut down.
        if (std::any_of(bytes.begin(), bytes.end(), [](uint8_t v) { return v > 63; })) {
            error = path + ": values above 63, not a palette file of 6-bit values";
            return false;
        }
        palette = bytes;
        return true;
    }
    data::Picture source;
    if (!readScx(path, source, error)) {
        // For bytes of no known kind the message names both accepted forms. A recognised kind
        // keeps readScx's message, which says what the file is.
        if (bytes.size() != data::ScxPaletteBytes && describeFile(bytes).empty())
            error = path + ": neither an SCX picture nor a palette file (768 bytes)";
        return false;
    }
    palette = source.palette;
    return true;
}

// A member the show draws see-through, converted without --keyed: its pixels
// of index 0 will be holes.
void warnOfHoles(const Args& a, const std::vector<uint8_t>& scx, std::FILE* err)
{
    // The output path decides which member the picture is for. A path that ends in no known member
    // gives no warning, nor does a member drawn solid.
    const std::string member = memberForFile(a.files[1]);
    if (a.keyed || member.empty() || !drawnSeeThrough(member)) return;
    data::Picture p;
    std::string ignored;
    // The encoded picture is decoded again, so the count is made on what was written, whichever
    // way the conversion went.
    if (!data::decodeScx(scx, p, ignored)) return;
    const auto holes = std::count(p.pixels.begin(), p.pixels.end(), 0);
    if (holes == 0) return;
    std::fprintf(err,
                 "dadado-pack: warning: %s: the show draws %s see-through, and %lld of its pixels have index 0, "
                 "so they will show what is behind them; --keyed gives index 0 to transparent pixels only\n",
                 a.files[1].c_str(), member.c_str(), static_cast<long long>(holes));
}

// Nearest-neighbour scaling of the indexed picture into the member's size,
// centred on a border of index 0.
data::Picture fitted(const data::Picture& p, const PictureSize& size)
{
    // w and h are the size of the scaled picture, while out is the whole canvas. For a member of
    // 320x200, a 400x200 picture scales by 0.8 to 320x160.
    int w = 0, h = 0;
    fittedSize(size, p.width, p.height, w, h);
    data::Picture out;
    out.width = size.width;
    // With a minimum height the canvas grows with the picture. Where a member is 320 wide and at
    // least 400 high, a 640x600 picture scales to 320x300, and the canvas still gets 400 rows.
    out.height = size.minimumHeight ? std::max(size.height, h) : size.height;
    out.palette = p.palette;
    out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
    // A fixed size centres the picture: 320x160 in 320x200 starts at row 20. With a minimum height
    // it starts at the top, and rows left over below stay index 0.
    const int left = (out.width - w) / 2, top = size.minimumHeight ? 0 : (out.height - h) / 2;
    for (int y = 0; y < h; ++y) {
        // The product is taken in 64 bits so it cannot overflow. Rounding down keeps the source
        // row inside the picture: for 200 rows scaled to 160, the last row 159 reads row 198.
        // Indices are copied, not blended, since the mean of two indices is no colour between
        // them.
        const int sy = static_cast<int>(int64_t{y} * p.height / h);
        for (int x = 0; x < w; ++x) {
            const int sx = static_cast<int>(int64_t{x} * p.width / w);
            out.pixels[static_cast<size_t>(top + y) * out.width + left + x] =
                p.pixels[static_cast<size_t>(sy) * p.width + sx];
        }
    }
    return out;
}

// The target's member says the picture's size: one of another size is
// scaled to it with --fit, and named with a warning without.
bool fitToMember(const Args& a, std::vector<uint8_t>& scx, std::FILE* err)
{
    // Returns false only when --fit was asked for and there is no size to scale to. A wrong size
    // without --fit is a warning, and the picture goes on to be written.
    const std::string member = memberForFile(a.files[1]);
    PictureSize size;
    const bool sized = !member.empty() && expectedPictureSize(member, size);
    if (a.fit && !sized) {
        fail(err, a.files[1] + ": --fit scales to the size of the member the file is, and " +
                      (member.empty() ? "its path ends in no member the show reads (say, graffa/fight.scx)"
                                      : member + " is drawn at any size"));
        return false;
    }
    if (!sized) return true;
    data::Picture p;
    std::string ignored;
    // A picture that cannot be decoded is passed on unchanged, without a warning about its size.
    if (!data::decodeScx(scx, p, ignored)) return true;
    // The width has to match exactly in both cases; only the height may be larger, and only for
    // members with a minimum height.
    const bool fits = p.width == size.width && (size.minimumHeight ? p.height >= size.height : p.height == size.height);
    if (fits) return true;
    const std::string expected = std::to_string(size.width) + (size.minimumHeight ? " wide and at least " : "x") +
                                 std::to_string(size.height) + (size.minimumHeight ? " high" : "");
    const std::string was = std::to_string(p.width) + "x" + std::to_string(p.height);
    if (!a.fit) {
        std::fprintf(err,
                     "dadado-pack: warning: %s is %s, but the show draws %s (%s) at %s, and create will refuse it; "
                     "png2scx --fit scales it to that size\n",
                     a.files[1].c_str(), was.c_str(), member.c_str(), memberRole(member).c_str(), expected.c_str());
        return true;
    }
    const data::Picture out = fitted(p, size);
    // The caller's bytes are replaced in place, so the file it writes next is the scaled picture.
    scx = data::encodeScx(out.width, out.height, out.palette.data(), out.pixels.data());
    // Worked out again from the same input as in fitted, for the message alone: out has the size
    // of the canvas, not of the scaled picture in it.
    int w = 0, h = 0;
    fittedSize(size, p.width, p.height, w, h);
    // The border text is a temporary string. It lives until the whole call has ended, so its
    // c_str() is still valid while fprintf reads it.
    std::fprintf(err, "dadado-pack: %s: %s scaled to %dx%d%s\n", a.files[1].c_str(), was.c_str(), w, h,
                 w == out.width && h == out.height ? ""
                                                   : (" in " + std::to_string(out.width) + "x" +
                                                      std::to_string(out.height) + ", on a border of index 0")
                                                         .c_str());
    return true;
}

// Converts in memory, fits the result to the member, writes it and then warns. The see-through
// warning comes last because it concerns the finished picture, in which a border added by --fit
// counts as index 0 too.
int commandPng2Scx(const Args& a, std::FILE*, std::FILE* err)
{
    const std::string& in = a.files[0];
    std::vector<uint8_t> png, scx;
    std::string error;
    if (!readFile(in, png, error)) return fail(err, error);
    // Other kinds are named before any decoding, and an SCX picture given by mistake gets a hint
    // at the opposite command.
    if (describeFile(png) != "a PNG picture") {
        const std::string kind = describeFile(png);
        return fail(err, in + ": " + (kind.empty() ? "not a PNG file" : kind + ", not a PNG file") +
                             (kind == "an SCX picture" ? " (scx2png turns it into one)" : ""));
    }
    bool done = false;
    // With a palette source the colours are mapped onto that palette; without one the picture
    // brings or gets its own.
    if (!a.paletteFrom.empty()) {
        std::vector<uint8_t> palette;
        if (!readPaletteSource(a.paletteFrom, palette, error)) return fail(err, error);
        done = pngToScxWithPalette(png, palette, a.keyed, scx, error);
    } else {
        done = pngToScx(png, a.keyed, scx, error);
    }
    if (!done) return fail(err, in + ": " + error);
    if (!fitToMember(a, scx, err)) return 1;
    if (!writeFile(a.files[1], scx, a.force, error)) return fail(err, error);
    warnOfHoles(a, scx, err);
    return 0;
}

int commandContact(const Args& a, std::FILE*, std::FILE* err)
{
    std::vector<data::ArchiveMemberView> members;
    std::vector<uint8_t> image, png;
    std::string error;
    if (!readFile(a.files[0], image, error)) return fail(err, error);
    // Parsed here for the sake of the message, since notA can say what the file really is.
    // contactSheet takes the raw archive and parses it once more.
    if (!data::parseArchiveView(image, members, error))
        return fail(err, notA(a.files[0], image, "a dadado archive", error));
    if (!contactSheet(image, png, error)) return fail(err, a.files[0] + ": " + error);
    if (!writeFile(a.files[1], png, a.force, error)) return fail(err, error);
    return 0;
}

// The module is written first and the summary printed after it, so the summary appears only for a
// file that was really written.
int commandCue(const Args& a, std::FILE* out, std::FILE* err)
{
    std::vector<uint8_t> in;
    std::string error;
    if (!readFile(a.files[0], in, error)) return fail(err, error);
    CueResult cues;
    if (!addCues(in, cues, error)) return fail(err, a.files[0] + ": " + error);
    if (!writeFile(a.files[1], cues.module, a.force, error)) return fail(err, error);
    std::string scenes;
    // Joins the names as in a sentence: A; A and B; A, B and C. The channel numbers below are
    // joined the same way.
    for (size_t i = 0; i < cues.cued.size(); ++i)
        scenes += (i == 0 ? "" : i + 1 == cues.cued.size() ? " and " : ", ") + cues.cued[i];
    std::string channels;
    for (size_t i = 0; i < cues.cueChannels.size(); ++i)
        channels += (i == 0                             ? ""
                     : i + 1 == cues.cueChannels.size() ? " and "
                                                        : ", ") +
                    std::to_string(cues.cueChannels[i]);
    std::string extra;
    // Each addition to the module beyond the cues themselves is mentioned only where it happened.
    if (cues.channelsAdded > 0)
        extra += "; " + std::to_string(cues.channelsAdded) + (cues.channelsAdded > 1 ? " channels" : " channel") +
                 " added for rows with no empty cell";
    if (cues.patternCopies > 0)
        extra += "; " + std::to_string(cues.patternCopies) + (cues.patternCopies > 1 ? " patterns" : " pattern") +
                 " copied for positions that share a pattern but not its cues";
    // With no cue placed, the channel list shows as "-" and the scenes as "no scene".
    std::fprintf(out, "%s: %d cues on channel%s %s of %d, for %s%s\n", a.files[1].c_str(), cues.added,
                 cues.cueChannels.size() > 1 ? "s" : "", channels.empty() ? "-" : channels.c_str(), cues.channels,
                 scenes.empty() ? "no scene" : scenes.c_str(), extra.c_str());
    for (const std::string& scene : cues.ownCues)
        std::fprintf(out, "%s: the module's own cues kept for %s\n", a.files[1].c_str(), scene.c_str());
    for (const std::string& note : cues.notes) std::fprintf(err, "dadado-pack: note: %s\n", note.c_str());
    return 0;
}

}  // namespace

std::string memberPath(const std::string& name)
{
    // Starting with one empty part makes a leading separator leave an empty part behind, as a
    // doubled or trailing one does, and the loop below refuses empty parts.
    std::vector<std::string> parts(1);
    for (const char ch : name) {
        if (ch == '\\' || ch == '/') {
            parts.emplace_back();
        } else if (static_cast<unsigned char>(ch) < 0x20 || ch == ':') {
            // A colon is refused anywhere in the name, as are control characters, so "c:river.scx"
            // gives no path.
            return {};
        } else {
            parts.back() += ch;
        }
    }
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty() || p == "." || p == "..") return {};
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

// Keeps the pixel indices as they are and widens the palette's values from 6 to 8 bits, so the PNG
// can be edited and turned back without its colours being reordered.
bool scxToPng(const std::vector<uint8_t>& scx, std::vector<uint8_t>& png, std::string& error)
{
    data::Picture p;
    if (!data::decodeScx(scx, p, error)) return false;
    // A picture with no pixels can be decoded but makes no PNG, so it is reported here.
    if (p.width == 0 || p.height == 0) {
        error = "the picture is empty";
        return false;
    }
    const std::vector<uint8_t> palette8 = picture::palette6To8(p.palette);
    return encodePngIndexed(p.width, p.height, palette8.data(), p.pixels.data(), png, error);
}

namespace {

// A PNG that an SCX picture can hold.
bool decodePngForScx(const std::vector<uint8_t>& png, PngImage& image, std::string& error)
{
    // On success image.indexed tells which form the pixels have: one palette index per pixel, or
    // four bytes of red, green, blue and alpha. Both conversions below depend on it.
    if (!decodePng(png, image, error)) return false;
    if (image.width > data::PictureSizeLimit || image.height > data::PictureSizeLimit) {
        error = "picture size " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " is larger than an SCX picture can be";
        return false;
    }
    return true;
}

}  // namespace

// Takes one of three ways: a palette PNG keeps its indices, another PNG with few colours keeps
// those exactly, and one with more goes through reduceColours.
bool pngToScx(const std::vector<uint8_t>& png, bool keyed, std::vector<uint8_t>& scx, std::string& error)
{
    PngImage image;
    if (!decodePngForScx(png, image, error)) return false;
    const size_t count = static_cast<size_t>(image.width) * image.height;
    data::Picture p;
    p.width = image.width;
    p.height = image.height;
    if (image.indexed) {
        // The entry count is the palette's length divided by three bytes a colour. The keyed flag
        // plays no part here: index 0 stays whatever the PNG has there.
        p.palette = picture::palette8To6(image.palette.data(), static_cast<int>(image.palette.size() / 3));
        p.pixels.assign(image.pixels.begin(), image.pixels.end());
    } else {
        // Few enough colours: keep them exactly, in order of first use.
        std::map<uint32_t, int> index;
        std::vector<uint8_t> palette8(768, 0);
        std::vector<uint8_t> pixels(count, 0);
        // A keyed picture keeps index 0 for see-through pixels, which leaves 255 colours in place
        // of 256.
        const int first = keyed ? 1 : 0;
        bool fits = true;
        for (size_t i = 0; i < count && fits; ++i) {
            const uint8_t* px = &image.pixels[i * 4];
            // Pixels less than half opaque keep the 0 the vector was filled with. Without --keyed
            // alpha is ignored and the pixel's colour is used.
            if (keyed && px[3] < 128) continue;
            const uint32_t key = (px[0] << 16) | (px[1] << 8) | px[2];
            // The size is read before the insertion, so the first colour gets index first, the
            // next one first + 1. An already known colour keeps its index and leaves the map
            // unchanged.
            auto [it, added] = index.try_emplace(key, first + static_cast<int>(index.size()));
            if (added) {
                // A pixel holds one byte. Without --keyed the 257th colour would get index 256,
                // with it the 256th would; either one ends the exact attempt.
                if (it->second > 255) {
                    fits = false;
                    break;
                }
                std::copy(px, px + 3, &palette8[it->second * 3]);
            }
            pixels[i] = static_cast<uint8_t>(it->second);
        }
        if (fits) {
            // Entries that no colour took stay black, and the palette is written with all 256
            // colours.
            p.palette = picture::palette8To6(palette8.data(), 256);
            p.pixels.assign(pixels.begin(), pixels.end());
        } else {
            // The partly filled indices are dropped, and the reduction starts afresh from the
            // full-colour pixels.
            p = reduceColours(image.width, image.height, image.pixels, keyed);
        }
    }
    scx = data::encodeScx(p.width, p.height, p.palette.data(), p.pixels.data());
    return true;
}

// Maps a PNG onto a given palette of 6-bit values. The result carries that palette, so several
// pictures converted this way can share it.
bool pngToScxWithPalette(const std::vector<uint8_t>& png, const std::vector<uint8_t>& palette6, bool keyed,
                         std::vector<uint8_t>& scx, std::string& error)
{
    if (palette6.size() != static_cast<size_t>(data::ScxPaletteBytes)) {
        error = "the palette to map onto is not a whole 256-colour palette";
        return false;
    }
    PngImage image;
    if (!decodePngForScx(png, image, error)) return false;
    const size_t count = static_cast<size_t>(image.width) * image.height;
    const size_t entries = image.palette.size() / 3;
    if (image.indexed) {
        // Painted with the very palette (scx2png's own output, edited): the
        // indices stay as they are, duplicates of a colour included.
        bool same = true;
        // Only the colours the pixels use are compared, after reduction to 6 bits, so a PNG whose
        // unused entries differ still passes. A pixel whose index lies past the palette ends the
        // shortcut.
        for (size_t i = 0; i < count && same; ++i) {
            const size_t v = image.pixels[i];
            same = v < entries && picture::to6(image.palette[v * 3]) == palette6[v * 3] &&
                   picture::to6(image.palette[v * 3 + 1]) == palette6[v * 3 + 1] &&
                   picture::to6(image.palette[v * 3 + 2]) == palette6[v * 3 + 2];
        }
        if (same) {
            // The given palette is stored and not the PNG's, so entries the picture does not use
            // agree with the source as well.
            scx = data::encodeScx(image.width, image.height, palette6.data(), image.pixels.data());
            return true;
        }
    }
    // Both kinds of PNG are brought to red, green, blue and alpha for the mapping. The buffer
    // starts as zeros, which is clear black.
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* to = &rgba[i * 4];
        if (!image.indexed) {
            // A clear pixel has no colour of its own: black.
            if (image.pixels[i * 4 + 3] > 0) std::copy(&image.pixels[i * 4], &image.pixels[i * 4] + 4, to);
            continue;
        }
        const size_t v = image.pixels[i];
        // An index past the end of the PNG's palette has no colour to copy. It becomes opaque
        // black, since the colour bytes are already 0.
        if (v >= entries) {
            to[3] = 255;  // black
            continue;
        }
        std::copy(&image.palette[v * 3], &image.palette[v * 3] + 3, to);
        // In a palette picture, index 0 is the see-through colour of keyed ones.
        to[3] = keyed && v == 0 ? 0 : 255;
    }
    picture::FixedMapping mapping;
    // Error diffusion passes each pixel's colour error on to its neighbours, so tones the palette
    // lacks come out as a mixture of the colours it has.
    mapping.dither = picture::Dither::Diffusion;
    mapping.keyed = keyed;
    if (keyed) {
        mapping.first = 1;  // the picture's own colours never take the see-through index
        // Counted from index 1, 255 entries end exactly at index 255, the last of the palette.
        mapping.count = 255;
    }
    const data::Picture p = picture::mapToPalette(image.width, image.height, rgba, palette6, mapping);
    scx = data::encodeScx(p.width, p.height, p.palette.data(), p.pixels.data());
    return true;
}

namespace {

// The contact sheet: 8-bit RGB, drawn pixel by pixel, labels in the text
// screen's glyphs.
class Sheet {
public:
    // The width is widened to size_t before multiplying, so the byte count of a tall sheet is not
    // computed in int.
    Sheet(int width, int height, uint32_t background) : width_(width), height_(height), rgb_(size_t(width) * height * 3)
    {
        for (size_t i = 0; i < rgb_.size(); i += 3) set(i, background);
    }
    // Points outside the sheet are ignored, so callers may draw across an edge without clipping
    // first.
    void pixel(int x, int y, uint32_t rgb)
    {
        if (x >= 0 && y >= 0 && x < width_ && y < height_) set((size_t(y) * width_ + x) * 3, rgb);
    }
    // UTF-8 text with its top left at (x, y), cut off at `right`; what code
    // page 437 lacks shows as '?'.
    void text(std::string_view utf8, int x, int y, int right, uint32_t rgb)
    {
        // A glyph is 8 pixels wide and is drawn only if it fits whole before the right limit.
        // cp437Of moves at forward by at least one byte, so the loop ends.
        for (size_t at = 0; at < utf8.size() && x + 8 <= right; x += 8) {
            const uint8_t glyph = cp437Of(utf8, at);
            // A glyph has 16 rows of one byte each, whose highest bit is the leftmost pixel. Only
            // set bits are drawn, so the background shows through.
            for (int row = 0; row < 16; ++row)
                for (int col = 0; col < 8; ++col)
                    if (host::Cp437Font[glyph][row] & (0x80 >> col)) pixel(x + col, y + row, rgb);
        }
    }
    int width() const { return width_; }
    int height() const { return height_; }
    const uint8_t* data() const { return rgb_.data(); }

private:
    // Here i is an offset in bytes, three to a pixel, and is not checked; pixel does the checking
    // before it calls this.
    void set(size_t i, uint32_t rgb)
    {
        rgb_[i] = static_cast<uint8_t>(rgb >> 16);
        rgb_[i + 1] = static_cast<uint8_t>(rgb >> 8);
        rgb_[i + 2] = static_cast<uint8_t>(rgb);
    }
    // The character at `at` (moved past it) in code page 437.
    static uint8_t cp437Of(std::string_view utf8, size_t& at)
    {
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(utf8[i]); };
        // The first byte gives the length of the sequence and the top bits of the character. The
        // bytes C3 A9 have length 2: C3 leaves 3, and 3 shifted by 6 bits joined with 29 hex makes
        // E9, an e with an acute accent.
        uint32_t cp = byte(at);
        size_t length = 1;
        if (cp >= 0xF0) length = 4, cp &= 0x07;
        else if (cp >= 0xE0) length = 3, cp &= 0x0F;
        else if (cp >= 0xC0) length = 2, cp &= 0x1F;
        // A sequence cut off by the end of the text is read as far as it goes, so neither the
        // reads nor at pass the end.
        if (at + length > utf8.size()) length = utf8.size() - at;
        for (size_t k = 1; k < length; ++k) cp = cp << 6 | (byte(at + k) & 0x3F);
        at += length;
        // Printable ASCII has the same codes in code page 437. The rest is looked for in the upper
        // half, and control characters, not being there, come out as '?'.
        if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
        for (int ch = 0x80; ch < 256; ++ch)
            if (platform::cp437CodePoint(static_cast<uint8_t>(ch)) == cp) return static_cast<uint8_t>(ch);
        return '?';
    }

    int width_;
    int height_;
    // Three bytes a pixel, red first, row after row without padding, the layout in which
    // contactSheet hands it to encodePngRgb.
    std::vector<uint8_t> rgb_;
};

}  // namespace

// Draws the archive's pictures four to a row in the order of the members. Each picture is decoded
// twice, which costs time but keeps only one decoded picture in memory.
bool contactSheet(const std::vector<uint8_t>& archive, std::vector<uint8_t>& png, std::string& error)
{
    std::vector<data::ArchiveMemberView> members;
    if (!data::parseArchiveView(archive, members, error)) return false;
    // The pictures are decoded one at a time, drawn and let go: a first pass
    // only counts them, for the size of the sheet.
    auto decoded = [](const data::ArchiveMemberView& m, data::Picture& picture) {
        const std::string& n = m.name;
        // The ending is compared exactly, in lower case. Members of another kind, and pictures
        // that fail to decode or are empty, are left off the sheet without an error.
        if (n.size() < 4 || n.compare(n.size() - 4, 4, ".scx") != 0) return false;
        std::string ignored;
        return data::decodeScx(m.bytes, picture, ignored) && !picture.empty();
    };
    // These point into members, which must not change from here on.
    std::vector<const data::ArchiveMemberView*> shown;
    for (const auto& m : members) {
        data::Picture picture;
        if (decoded(m, picture)) shown.push_back(&m);
    }
    if (shown.empty()) {
        error = "no pictures in the archive";
        return false;
    }
    // Cells of 320 x 240 (a 320 x 200 picture at 4:3, pixels 1.2 times taller
    // than wide) and a line for the name.
    constexpr int CellW = 336, CellH = 264, AreaW = 320, AreaH = 240, Columns = 4;
    constexpr double PixelAspect = 1.2;
    // Rounded up so that a part-filled last row gets its space: 9 pictures make (9 + 3) / 4 = 3
    // rows.
    const int rows = static_cast<int>((shown.size() + Columns - 1) / Columns);
    Sheet sheet(CellW * Columns, CellH * rows, 0x202024);
    for (size_t k = 0; k < shown.size(); ++k) {
        data::Picture p;
        decoded(*shown[k], p);
        // The largest scale that fits both ways, but at most 1, so small pictures are not
        // enlarged. A 320x200 picture keeps scale 1 and fills 320x240. One of 640x480 allows 0.5
        // by width and 240 / 576 = 0.417 by height, so it becomes 267x240.
        const double f = std::min({1.0, double(AreaW) / p.width, double(AreaH) / (p.height * PixelAspect)});
        // At least one pixel each way, since a very long, thin picture could otherwise round to
        // nothing and the sampling below divides by these sizes.
        const int dw = std::max(1, static_cast<int>(std::lround(p.width * f)));
        const int dh = std::max(1, static_cast<int>(std::lround(p.height * PixelAspect * f)));
        const int cellX = static_cast<int>(k % Columns) * CellW, cellY = static_cast<int>(k / Columns) * CellH;
        // Centred in the area, which begins 8 pixels from the left and 4 from the top of the cell.
        // A picture 267 wide starts (320 - 267) / 2 = 26 pixels further in.
        const int ox = cellX + 8 + (AreaW - dw) / 2;
        const int oy = cellY + 4 + (AreaH - dh) / 2;
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                // Nearest source pixel, held to the last column and row. As dh includes the 1.2
                // stretch, some source rows are drawn twice when a picture is shown at full width.
                const int sx = std::min(p.width - 1, static_cast<int>(x * p.width / dw));
                const int sy = std::min(p.height - 1, static_cast<int>(y * p.height / dh));
                // The pixel is an index, and its colour lies at three times that in the palette,
                // in 6-bit values that to8 widens for the sheet.
                const int i = p.at(sx, sy);
                sheet.pixel(ox + x, oy + y,
                            uint32_t{picture::to8(p.palette[i * 3])} << 16 |
                                uint32_t{picture::to8(p.palette[i * 3 + 1])} << 8 | picture::to8(p.palette[i * 3 + 2]));
            }
        const std::string label = sys::printable(shown[k]->name) + "  " + std::to_string(p.width) + "x" +
                                  std::to_string(p.height);
        // The label starts at row 264 - 20 = 244 of the cell, right below the picture area of 4 +
        // 240 rows, and its 16 rows end at 260. Between 8 and 332 there is room for 40 characters;
        // longer labels are cut.
        sheet.text(label, cellX + 8, cellY + CellH - 20, cellX + CellW - 4, 0xe0e0e0);
    }
    return encodePngRgb(sheet.width(), sheet.height(), sheet.data(), png, error);
}

// Returns 0 on success, 1 when a command failed and 2 when the command line itself was wrong.
int runPack(const std::vector<std::string>& args, std::FILE* out, std::FILE* err)
{
    struct Command {
        const char* name;
        // The exact number of file arguments, which the commands rely on when they index
        // Args::files.
        size_t files;
        const char* flags;  // the flags it takes, each followed by a space
        int (*run)(const Args&, std::FILE*, std::FILE*);
    };
    static const Command commands[] = {
        {"list", 1, "", commandList},
        {"extract", 2, "--force ", commandExtract},
        {"create", 2, "--force ", commandCreate},
        {"scx2png", 2, "--force ", commandScx2Png},
        {"png2scx", 2, "--force --keyed --fit --palette-from ", commandPng2Scx},
        {"contact", 2, "--force ", commandContact},
        {"cue", 2, "--force ", commandCue},
    };
    // Asked for, the help goes to the output with status 0. A call without arguments prints the
    // same text as an error, with status 2.
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        std::fputs(Usage, args.empty() ? err : out);
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version" || args[0] == "-V") {
        std::fprintf(out, "dadado-pack %s\n", DADADO_VERSION);
        return 0;
    }
    for (const Command& c : commands) {
        if (args[0] != c.name) continue;
        Args a;
        bool wrong = false;
        for (size_t i = 1; i < args.size() && !wrong; ++i) {
            const std::string& arg = args[i];
            // Only words longer than "--" that begin with it are flags. Anything else, such as
            // "-x", is taken as a file name.
            const bool flag = arg.size() > 2 && arg.compare(0, 2, "--") == 0;
            if (!flag) {
                a.files.push_back(arg);
                continue;
            }
            // The space added to the argument makes it match a whole flag only: "--key " is not
            // found in "--keyed ", while "--keyed " is. That is why each flag in the table must be
            // followed by a space, the last one included.
            const bool known = std::string(c.flags).find(arg + " ") != std::string::npos;
            if (!known) {
                wrong = true;
            } else if (arg == "--force") {
                a.force = true;
            } else if (arg == "--keyed") {
                a.keyed = true;
            } else if (arg == "--fit") {
                a.fit = true;
            } else if (arg == "--palette-from") {
                // The next word is taken as the value, whatever it looks like, and the index moves
                // past it so that it does not count among the files.
                if (i + 1 < args.size()) a.paletteFrom = args[++i];
                else wrong = true;
            }
        }
        // Too many files are as wrong as too few, and the command is not started, so nothing has
        // been read or written at this point.
        if (wrong || a.files.size() != c.files) {
            std::fprintf(err, "dadado-pack: wrong arguments for %s\n%s", c.name, Usage);
            return 2;
        }
        return c.run(a, out, err);
    }
    std::fprintf(err, "dadado-pack: unknown command \"%s\"\n%s", args[0].c_str(), Usage);
    return 2;
}

}  // namespace pack
