/*
 * Tests the pack tool from two sides: by calling its conversion functions on buffers in memory,
 * and by running whole commands in process inside a temporary folder. Plain tests cover SCX and
 * PNG conversion, the mapping of member names to paths and the libraries the built binary links.
 * The PackFiles tests go through a shared helper that runs a command, returns its exit status and
 * keeps its error text, which they then compare along with the files on disk. Several commands
 * build on the output of an earlier one in the same test, so their order matters.
 */
#include "pack/pack.h"

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>

#include "data/archive.h"
#include "data/picture.h"
#include "forge/canvas.h"
#include "pack/png_io.h"
#include "support/temp_archive.h"

namespace fs = std::filesystem;

namespace {

// A small picture whose palette holds every 6-bit value.
std::vector<uint8_t> fixtureScx(int w = 17, int h = 5)
{
    // Both multipliers are odd, so they share no factor with 64 or 256: each run of 64 palette
    // bytes passes through all 64 values, and the first 256 pixels have different indices. The
    // default 17x5 picture therefore uses 85 indices, and a 320x200 one all 256.
    std::vector<uint8_t> palette(768), pixels(static_cast<size_t>(w) * h);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 7) % 64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 37) % 256);
    return data::encodeScx(w, h, palette.data(), pixels.data());
}

// A file that can't be opened gives an empty vector and no error, so a test should check the
// command's status or the size before it relies on the contents.
std::vector<uint8_t> readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// GoogleTest builds a new fixture object for each test, so the folder is created before the test
// body and removed after it, whether or not the test passed.
class PackFiles : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }
    // Calls the tool's entry point in this process, with temporary files in place of its two
    // output streams. Standard output is thrown away; the error text replaces errors_, so it has
    // to be checked before the next run.
    int run(const std::vector<std::string>& args)
    {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = pack::runPack(args, out, err);
        // The tool has left the position at the end of what it wrote; without the rewind the read
        // would find nothing.
        std::rewind(err);
        std::vector<char> buffer(1 << 16);
        // The arguments are evaluated before the string is built, so the buffer is filled by then.
        // Error text past 65536 bytes is cut off.
        errors_ = std::string(buffer.data(), std::fread(buffer.data(), 1, buffer.size(), err));
        std::fclose(out);
        std::fclose(err);
        return status;
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Nothing but the named files in the folder (no temporaries left behind).
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir_).generic_string());
        // Directory iteration has no fixed order, so two listings can be compared only once
        // sorted.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_ = testing_support::tempPath("pack");
    std::string errors_;
};

}  // namespace

// Decodes the PNG between the two conversions as well, since a matching round trip alone wouldn't
// show that the PNG is indexed and carries the full palette of 256 colours.
TEST(Pack, ScxThroughPngComesBackByteForByte)
{
    std::vector<data::ArchiveMember> none;
    for (const auto& scx : {fixtureScx(), fixtureScx(1, 1), fixtureScx(320, 200)}) {
        std::vector<uint8_t> png, back;
        std::string error;
        ASSERT_TRUE(pack::scxToPng(scx, png, error)) << error;
        pack::PngImage image;
        ASSERT_TRUE(pack::decodePng(png, image, error)) << error;
        EXPECT_TRUE(image.indexed);
        EXPECT_EQ(image.palette.size(), 768u);
        // Component 29 is the blue of colour 9: 29 * 7 = 203, and 203 % 64 = 11, so the PNG must
        // hold the 6-bit value 11 widened to 8 bits.
        EXPECT_EQ(image.palette[3 * 9 + 2], forge::to8(static_cast<uint8_t>(((3 * 9 + 2) * 7) % 64)));
        ASSERT_TRUE(pack::pngToScx(png, false, back, error)) << error;
        EXPECT_EQ(back, scx);
    }
}

TEST(Pack, TruecolourPngKeepsFewColoursAndReducesMany)
{
    // Builds a PNG from a function that gives the three colour bytes for each x and y. Rows are
    // stored top to bottom without padding, so a pixel starts at byte (y * w + x) * 3.
    auto truecolour = [](int w, int h, auto colourAt) {
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto c = colourAt(x, y);
                std::copy(c.begin(), c.end(), &rgb[(static_cast<size_t>(y) * w + x) * 3]);
            }
        std::vector<uint8_t> png;
        std::string error;
        EXPECT_TRUE(pack::encodePngRgb(w, h, rgb.data(), png, error)) << error;
        return png;
    };
    std::string error;
    // Three colours: kept exactly, in order of first use.
    const auto few = truecolour(9, 4, [](int x, int) {
        // The colour depends on x % 3 alone: red, green, then a darker blue. Reading from the top
        // left, they are met in that order and so become entries 0, 1 and 2; the pixel at (5, 2)
        // has 5 % 3 = 2 and must be index 2.
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x % 3 == 0 ? 255 : 0),
                                      static_cast<uint8_t>(x % 3 == 1 ? 255 : 0),
                                      static_cast<uint8_t>(x % 3 == 2 ? 130 : 0)};
    });
    std::vector<uint8_t> scx;
    ASSERT_TRUE(pack::pngToScx(few, false, scx, error)) << error;
    data::Picture p;
    ASSERT_TRUE(data::decodeScx(scx, p, error)) << error;
    EXPECT_EQ(p.at(0, 0), 0);
    EXPECT_EQ(p.at(1, 3), 1);
    EXPECT_EQ(p.at(5, 2), 2);
    // The SCX palette holds 6-bit values, so 255 becomes 63 and 130 becomes 32.
    EXPECT_EQ(std::vector<uint8_t>(p.palette.begin(), p.palette.begin() + 9),
              (std::vector<uint8_t>{63, 0, 0, 0, 63, 0, 0, 0, 32}));
    // A smooth gradient of 4096 colours: reduced, and still close everywhere.
    const auto many = truecolour(64, 64, [](int x, int y) {
        // Steps of 4 in 8 bits are steps of 1 in 6 bits, so the ideal palette entry for a pixel
        // has red x and green y. The error sum below relies on this when it subtracts the
        // coordinates directly.
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 90};
    });
    ASSERT_TRUE(pack::pngToScx(many, false, scx, error)) << error;
    ASSERT_TRUE(data::decodeScx(scx, p, error)) << error;
    EXPECT_GT(forge::coloursUsed(p), 128);
    double off = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int i = p.at(x, y);
            off += std::abs(p.palette[i * 3] - x) + std::abs(p.palette[i * 3 + 1] - y);
        }
    // The sum covers red and green over 64 * 64 = 4096 pixels, so the limit is an average of 4
    // steps of the 6-bit scale per pixel for the two together. Blue is constant and isn't
    // measured.
    EXPECT_LT(off / 4096, 4.0);
    // Keyed, with more colours than fit: the clear pixels and only they take
    // index 0.
    std::vector<uint8_t> rgba(64 * 64 * 4);
    // Columns 0 to 7 are fully transparent and the rest opaque. The transparent pixels keep their
    // own gradient colours under the zero alpha, so they can be told apart only by alpha. The 56
    // opaque columns hold 56 * 64 = 3584 colours for the 255 entries left beside index 0.
    for (int i = 0; i < 64 * 64; ++i) {
        const int x = i % 64, y = i / 64;
        const uint8_t px[4] = {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4), 200,
                               static_cast<uint8_t>(x < 8 ? 0 : 255)};
        std::copy(px, px + 4, &rgba[i * 4]);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 64;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only reports the size needed; the second call writes the file into a
    // buffer of that size.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<uint8_t> keyedPng(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, keyedPng.data(), &size, 0, rgba.data(), 0, nullptr));
    ASSERT_TRUE(pack::pngToScx(keyedPng, true, scx, error)) << error;
    ASSERT_TRUE(data::decodeScx(scx, p, error)) << error;
    // The equality checks both directions: a transparent pixel with another index fails, and so
    // does an opaque one with index 0.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(p.at(x, y) == 0, x < 8) << x << "," << y;
    EXPECT_GT(forge::coloursUsed(p), 128);
}

// The pack tool ships on its own: none of the forge's drawing and quantizing
// libraries comes with it.
// A few bytes claiming a huge picture are refused before its pixels are made
// (a fuzzer's find: 42 bytes asked for 305 MB).
TEST(Pack, PngClaimingMorePixelsThanAPictureHoldsIsRefusedAtOnce)
{
    const std::vector<uint8_t> png = readAll(fs::path(DADADO_SOURCE_DIR) /
                                             "tests/data/malformed/png-claims-huge-size.png");
    // Makes sure the sample was found: a missing file would read as empty and be refused for
    // another reason.
    ASSERT_EQ(png.size(), 42u);
    pack::PngImage image;
    std::string error;
    EXPECT_FALSE(pack::decodePng(png, image, error));
    EXPECT_NE(error.find("more pixels than a picture of the show can hold"), std::string::npos) << error;
    EXPECT_TRUE(image.pixels.empty());
}

TEST(Pack, LinksNoneOfTheForgesLibraries)
{
    // Errors are merged into the output, so a failing ldd shows its reason in the assertion on the
    // exit status.
    FILE* pipe = popen("ldd '" DADADO_BUILD_DIR "/bin/dadado-pack' 2>&1", "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << out;
    // The tool does need libpng, so finding it shows that ldd listed real dependencies. Without
    // this, an empty or odd listing would pass the checks for absent names below.
    ASSERT_NE(out.find("libpng"), std::string::npos) << out;
    for (const char* library : {"cairo", "imagequant", "gomp", "fontconfig", "freetype", "pixman"})
        EXPECT_EQ(out.find(library), std::string::npos) << library << " in\n" << out;
}

TEST(Pack, MemberNamesNeverLeaveTheOutputFolder)
{
    // Backslashes and forward slashes both count as separators and come out as forward slashes. A
    // parent step anywhere, a leading or doubled separator, a drive letter or a lone dot gives no
    // path at all.
    const std::pair<const char*, const char*> cases[] = {
        {"graffa\\river.scx", "graffa/river.scx"},
        {"kivo.pal", "kivo.pal"},
        {"a/b\\c", "a/b/c"},
        {"..\\evil", ""},
        {"graffa\\..\\..\\x", ""},
        {"\\root", ""},
        {"/root", ""},
        {"a\\\\b", ""},
        {"c:\\x", ""},
        {".", ""},
        {"", ""},
    };
    for (const auto& [name, path] : cases) EXPECT_EQ(pack::memberPath(name), path) << name;
}

// Starts from a folder with one nested and one top-level file, and reads the archive back with the
// data library as well as with extract, so a mistake shared by create and extract would still show
// in the member names.
TEST_F(PackFiles, CreateListExtractGiveBackTheSameFiles)
{
    fs::create_directories(dir_ / "in" / "graffa");
    testing_support::writeBytes(dir_ / "in" / "graffa" / "pic.scx", fixtureScx());
    testing_support::writeBytes(dir_ / "in" / "kivo.pal", std::vector<uint8_t>(768, 9));
    ASSERT_EQ(run({"create", path("a.dat"), path("in")}), 0) << errors_;
    std::vector<data::ArchiveMember> members;
    std::string error;
    ASSERT_TRUE(data::parseArchive(readAll(path("a.dat")), members, error)) << error;
    ASSERT_EQ(members.size(), 2u);
    // Names are stored relative to the packed folder, with a backslash between folder and file.
    EXPECT_EQ(members[0].name, "graffa\\pic.scx");
    EXPECT_EQ(members[1].name, "kivo.pal");
    EXPECT_EQ(run({"list", path("a.dat")}), 0) << errors_;
    ASSERT_EQ(run({"extract", path("a.dat"), path("out")}), 0) << errors_;
    EXPECT_EQ(readAll(dir_ / "out" / "graffa" / "pic.scx"), fixtureScx());
    EXPECT_EQ(readAll(dir_ / "out" / "kivo.pal"), std::vector<uint8_t>(768, 9));
    // And the picture through PNG and back, on disk.
    ASSERT_EQ(run({"scx2png", path("out/graffa/pic.scx"), path("pic.png")}), 0) << errors_;
    ASSERT_EQ(run({"png2scx", path("pic.png"), path("pic.scx")}), 0) << errors_;
    EXPECT_EQ(readAll(path("pic.scx")), fixtureScx());
    ASSERT_EQ(run({"contact", path("a.dat"), path("sheet.png")}), 0) << errors_;
    pack::PngImage sheet;
    ASSERT_TRUE(pack::decodePng(readAll(path("sheet.png")), sheet, error)) << error;
    // The one picture in the archive is 17 pixels wide, so this width comes from the layout of the
    // sheet.
    EXPECT_GT(sheet.width, 320);
}

TEST_F(PackFiles, BadInputFailsClearlyAndWritesNothing)
{
    const std::vector<uint8_t> scx = fixtureScx();
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(pack::scxToPng(scx, png, error));
    // Half the file still begins with the PNG signature, so it is taken for a PNG and fails while
    // being decoded, unlike junk.dat, which is turned down as no PNG at all.
    testing_support::writeBytes(path("cut.png"), std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2));
    testing_support::writeBytes(path("cut.scx"), std::vector<uint8_t>(scx.begin(), scx.end() - 1));
    testing_support::writeBytes(path("junk.dat"), std::vector<uint8_t>(100, 0xEE));
    // An archive with a member that tries to climb out of the folder.
    std::vector<uint8_t> evil;
    // Building an archive accepts a name with a parent step, so it is extract that has to refuse
    // it.
    ASSERT_TRUE(data::buildArchive({{"..\\evil.txt", {1, 2, 3}}, {"fine.txt", {4}}}, evil, error));
    testing_support::writeBytes(path("evil.dat"), evil);
    const std::vector<std::string> before = files();

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Status 1 means that the input couldn't be used, status 2 that the command line itself was
    // wrong: an unknown command, missing arguments or none.
    const Case cases[] = {
        {{"png2scx", path("cut.png"), path("o.scx")}, 1, "PNG"},
        {{"png2scx", path("missing.png"), path("o.scx")}, 1, "no such file"},
        {{"png2scx", path("junk.dat"), path("o.scx")}, 1, "not a PNG"},
        {{"scx2png", path("cut.scx"), path("o.png")}, 1, "shorter"},
        {{"list", path("junk.dat")}, 1, "directory"},
        {{"contact", path("junk.dat"), path("o.png")}, 1, "directory"},
        {{"create", path("o.dat"), path("nowhere")}, 1, "not a folder"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"scx2png", path("cut.scx")}, 2, "wrong arguments"},
        {{}, 2, "usage"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.status) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_NE(errors_.find(c.says), std::string::npos) << errors_;
    }
    EXPECT_EQ(files(), before);  // no output, no temporaries

    // The target is two folders deep so that a member climbing one level would land in x, still
    // inside the test's own folder, where the next check can see it and the teardown removes it.
    // The run reports failure, yet the acceptable member is still written.
    EXPECT_EQ(run({"extract", path("evil.dat"), path("x/y")}), 1);
    EXPECT_NE(errors_.find("outside"), std::string::npos) << errors_;
    EXPECT_FALSE(fs::exists(dir_ / "x" / "evil.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "x" / "y" / "fine.txt"));
}

TEST_F(PackFiles, ExtractKeepsEditedFilesUnlessForced)
{
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(data::buildArchive({{"graffa\\pic.scx", fixtureScx()}, {"kivo.pal", std::vector<uint8_t>(768, 9)}},
                                   archive, error));
    testing_support::writeBytes(path("a.dat"), archive);
    ASSERT_EQ(run({"extract", path("a.dat"), path("art")}), 0) << errors_;
    // Extracting again over untouched files is fine.
    ASSERT_EQ(run({"extract", path("a.dat"), path("art")}), 0) << errors_;

    // As long as the original, 768 bytes, so only a comparison of contents can tell that the file
    // was changed.
    const std::vector<uint8_t> edited(768, 33);
    testing_support::writeBytes(dir_ / "art" / "kivo.pal", edited);
    EXPECT_EQ(run({"extract", path("a.dat"), path("art")}), 1);
    EXPECT_NE(errors_.find("kivo.pal: exists and differs"), std::string::npos) << errors_;
    EXPECT_NE(errors_.find("--force"), std::string::npos) << errors_;
    EXPECT_EQ(readAll(dir_ / "art" / "kivo.pal"), edited);
    EXPECT_EQ(readAll(dir_ / "art" / "graffa" / "pic.scx"), fixtureScx());

    ASSERT_EQ(run({"extract", "--force", path("a.dat"), path("art")}), 0) << errors_;
    EXPECT_EQ(readAll(dir_ / "art" / "kivo.pal"), std::vector<uint8_t>(768, 9));
}

TEST_F(PackFiles, ExtractNeverWritesThroughALinkSwappedInDuringTheRun)
{
    std::vector<data::ArchiveMember> members;
    // Thirty members in one folder make each run open and write there many times, which gives the
    // swaps below many moments to fall between two steps.
    for (int i = 0; i < 30; ++i) members.push_back({"graffa\\p" + std::to_string(i) + ".scx", fixtureScx(160, 100)});
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(data::buildArchive(members, archive, error));
    testing_support::writeBytes(path("a.dat"), archive);
    // Both folders must exist before the thread starts: the link has to lead to a real folder, and
    // create_directory makes no parents, so the swapper needs ex in place.
    fs::create_directories(dir_ / "outside");
    fs::create_directories(dir_ / "ex");

    // Over and over: a real folder, moved away after a moment, a link to
    // ../outside in its place for a moment, the link removed again.
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const fs::path folder = dir_ / "ex" / "graffa";
        for (int n = 0; !stop; ++n) {
            // The error code overloads keep failures quiet. Extract works on the same folder at
            // the same time, so any of these steps may fail, and an exception leaving the thread
            // would end the whole test program.
            std::error_code ec;
            fs::create_directory(folder, ec);
            // The pauses run through 0 to 180 microseconds here and 0 to 40 below, with periods of
            // 7 and 5 rounds, so 35 different pairs of timings come up before they repeat.
            std::this_thread::sleep_for(std::chrono::microseconds(n % 7 * 30));
            const fs::path moved = dir_ / "ex" / ("moved" + std::to_string(n % 4));
            // Only four names are used for the folders moved away, and a rename can't replace a
            // folder that still has files in it, so the old one goes first.
            fs::remove_all(moved, ec);
            fs::rename(folder, moved, ec);
            fs::create_directory_symlink("../outside", folder, ec);
            std::this_thread::sleep_for(std::chrono::microseconds(n % 5 * 10));
            fs::remove(folder, ec);
        }
    });
    // The statuses are ignored on purpose: a run may well fail when its folder vanishes under it.
    // What counts is where the files ended up.
    for (int n = 0; n < 60; ++n) run({"extract", "--force", path("a.dat"), path("ex")});
    // Must come before the join, which would otherwise wait forever for the loop to end.
    stop = true;
    swapper.join();
    // The message is evaluated only when the check fails, and then the folder has an entry for the
    // iterator to name.
    EXPECT_TRUE(fs::is_empty(dir_ / "outside")) << fs::begin(fs::directory_iterator(dir_ / "outside"))->path();
}

TEST_F(PackFiles, WritersMakeTheirFoldersAndCreateRefusesBadPictures)
{
    const std::vector<uint8_t> scx = fixtureScx(320, 200);
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(pack::scxToPng(scx, png, error)) << error;
    testing_support::writeBytes(path("river.png"), png);
    ASSERT_EQ(run({"png2scx", path("river.png"), path("art/graffa/river.scx")}), 0) << errors_;
    ASSERT_EQ(run({"create", path("new/deeper/dadado"), path("art")}), 0) << errors_;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "new" / "deeper" / "dadado"));
    // A member that the folder lacks is only noted; the archive is still written and the status is
    // 0.
    EXPECT_NE(errors_.find("note: graffa\\advice.scx: missing"), std::string::npos) << errors_;

    // A picture twice the size: refused with the member and the size it must
    // have, and no archive written.
    const std::vector<uint8_t> big = fixtureScx(640, 400);
    ASSERT_TRUE(pack::scxToPng(big, png, error)) << error;
    testing_support::writeBytes(path("big.png"), png);
    ASSERT_EQ(run({"png2scx", path("big.png"), path("art/graffa/river.scx")}), 1);
    EXPECT_NE(errors_.find("river.scx exists (use --force to replace it)"), std::string::npos) << errors_;
    // The forced conversion accepts the 640x400 picture; the size is enforced only when the
    // archive is created.
    ASSERT_EQ(run({"png2scx", "--force", path("big.png"), path("art/graffa/river.scx")}), 0) << errors_;
    EXPECT_EQ(run({"create", path("mine/dadado"), path("art")}), 1);
    EXPECT_NE(errors_.find("graffa\\river.scx (the landscape): 640x400, but the show expects 320x200"),
              std::string::npos)
        << errors_;
    EXPECT_FALSE(fs::exists(dir_ / "mine" / "dadado"));
}

TEST_F(PackFiles, ErrorsSayWhatTheFileIs)
{
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(pack::scxToPng(fixtureScx(), png, error)) << error;
    testing_support::writeBytes(path("pic.png"), png);
    testing_support::writeBytes(path("pic.scx"), fixtureScx());
    testing_support::writeBytes(path("empty"), {});
    // Each case gives a real file of the wrong kind, or options that don't fit the command. The
    // message must name both what the file is and what was wanted, so the texts are matched nearly
    // whole.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"list", path("pic.png")}, "pic.png: a PNG picture, not a dadado archive"},
        {{"extract", path("pic.scx"), path("out")}, "pic.scx: an SCX picture, not a dadado archive"},
        {{"contact", path("empty"), path("o.png")}, "empty: an empty file, not a dadado archive"},
        {{"scx2png", path("pic.png"), path("o.png")}, "pic.png: a PNG picture, not an SCX picture"},
        {{"png2scx", path("pic.scx"), path("o.scx")}, "pic.scx: an SCX picture, not a PNG file (scx2png"},
        {{"png2scx", "--palette-from", path("pic.png"), path("pic.png"), path("o.scx")},
         "pic.png: a PNG picture, not an SCX picture"},
        {{"png2scx", "--palette-from", path("pic.scx")}, "wrong arguments"},
        {{"extract", "--keyed", path("pic.scx"), path("out")}, "wrong arguments"},
    };
    for (const auto& [args, says] : cases) {
        EXPECT_NE(run(args), 0) << says;
        EXPECT_NE(errors_.find(says), std::string::npos) << errors_;
    }
    EXPECT_FALSE(fs::exists(dir_ / "out"));
    EXPECT_FALSE(fs::exists(dir_ / "o.png"));
    EXPECT_FALSE(fs::exists(dir_ / "o.scx"));
}

TEST_F(PackFiles, PaletteFromMapsOntoTheGivenPalette)
{
    // The palette to keep: entries 0 and 9 are both black, 1 is white, 2 red.
    std::vector<uint8_t> palette(768, 0);
    // Entries from 3 on are shades of blue, i % 64, which also makes 64, 128 and 192 black. Entry
    // 9, blackened below, is still the lowest black one after 0, and the keyed result further down
    // expects it.
    for (int i = 3; i < 256; ++i) palette[i * 3 + 2] = static_cast<uint8_t>(i % 64);
    palette[3] = palette[4] = palette[5] = 63;
    palette[6] = 63, palette[7] = 0, palette[8] = 0;
    palette[27] = palette[28] = palette[29] = 0;
    // Uses both 0 and 9, which look the same, so matching by colour alone would merge them and the
    // byte comparison below would fail.
    const std::vector<uint8_t> indices = {0, 9, 1, 2, 9, 0};
    testing_support::writeBytes(path("set.scx"), data::encodeScx(3, 2, palette.data(), indices.data()));
    // Uses EXPECT because GoogleTest's ASSERT macros can't be used in a function that returns a
    // value.
    auto decoded = [&](const std::string& name) {
        data::Picture p;
        std::string error;
        EXPECT_TRUE(data::decodeScx(readAll(path(name)), p, error)) << error;
        return p;
    };

    // Its own PNG comes back index for index, duplicates included.
    ASSERT_EQ(run({"scx2png", path("set.scx"), path("set.png")}), 0) << errors_;
    ASSERT_EQ(run({"png2scx", "--palette-from", path("set.scx"), path("set.png"), path("same.scx")}), 0) << errors_;
    EXPECT_EQ(readAll(path("same.scx")), readAll(path("set.scx")));

    // A truecolour picture in colours of the set: exactly those entries, and
    // the set's palette; keyed, see-through is 0 and black is never 0.
    std::vector<uint8_t> rgb = {255, 255, 255, 255, 0, 0, 0, 0, 0, 250, 4, 2};
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(pack::encodePngRgb(2, 2, rgb.data(), png, error)) << error;
    testing_support::writeBytes(path("new.png"), png);
    ASSERT_EQ(run({"png2scx", "--palette-from", path("set.scx"), path("new.png"), path("out/new.scx")}), 0) << errors_;
    data::Picture p = decoded("out/new.scx");
    EXPECT_EQ(p.palette, palette);
    EXPECT_EQ(p.pixels, (data::PixelBuffer{1, 2, 0, 2}));
    ASSERT_EQ(run({"png2scx", "--keyed", "--palette-from", path("set.scx"), path("new.png"), path("keyed.scx")}), 0)
        << errors_;
    // The same picture as before, but index 0 now stands for see-through, so the black pixel moves
    // from 0 to the other black entry, 9.
    EXPECT_EQ(decoded("keyed.scx").pixels, (data::PixelBuffer{1, 2, 9, 2}));
    ASSERT_EQ(run({"png2scx", "--keyed", "--palette-from", path("set.scx"), path("set.png"), path("k2.scx")}), 0);
    EXPECT_EQ(decoded("k2.scx").pixels,
              data::PixelBuffer(indices.begin(), indices.end()));  // painted with the very palette: kept
}

// A picture of another size than its member's: png2scx says so, --fit
// scales it (aspect kept, a border of index 0), and create's refusal ends
// with the command that mends it, which, followed as it stands, makes create
// pass.
TEST_F(PackFiles, APictureOfTheWrongSizeIsFittedByTheCommandCreateNames)
{
    if (!fs::exists(fs::path(DADADO_DATA_DIR) / "dadado")) GTEST_SKIP() << "default data not built";
    ASSERT_EQ(run({"extract", (fs::path(DADADO_DATA_DIR) / "dadado").string(), path("art")}), 0) << errors_;
    std::vector<uint8_t> rgb(640 * 480 * 3), png;
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 131) % 251);
    std::string error;
    ASSERT_TRUE(pack::encodePngRgb(640, 480, rgb.data(), png, error)) << error;
    testing_support::writeBytes(path("photo.png"), png);
    const std::string fight = path("art/graffa/fight.scx");
    // A wrong size is only a warning here, so the status is 0 and the 640x480 file replaces the
    // member; create is what refuses it.
    ASSERT_EQ(run({"png2scx", "--force", path("photo.png"), fight}), 0) << errors_;
    EXPECT_NE(errors_.find("warning: " + fight +
                           " is 640x480, but the show draws graffa\\fight.scx (the fight's "
                           "background) at 320x200, and create will refuse it; png2scx --fit scales it"),
              std::string::npos)
        << errors_;

    ASSERT_EQ(run({"create", path("mine/dadado"), path("art")}), 1);
    const std::string intro = "graffa\\fight.scx (the fight's background): 640x480, but the show expects 320x200; "
                              "--fit scales it to that size: `";
    const size_t at = errors_.find(intro);
    ASSERT_NE(at, std::string::npos) << errors_;
    const size_t from = at + intro.size(), to = errors_.find('`', from);
    ASSERT_EQ(errors_.substr(to, 2), "`\n") << "the command ends the refusal";
    // The command as it stands: two runs of dadado-pack joined by &&.
    std::vector<std::vector<std::string>> commands(1);
    // Splits at white space and drops the program's name, since the helper takes only the
    // arguments. This works as long as no path in the command contains a space.
    std::istringstream words(errors_.substr(from, to - from));
    for (std::string word; words >> word;) {
        if (word == "&&") commands.emplace_back();
        else if (word != "dadado-pack") commands.back().push_back(word);
    }
    ASSERT_EQ(commands.size(), 2u);
    const fs::path here = fs::current_path();
    fs::current_path(dir_);  // the PNG in between lands where the user is
    // EXPECT rather than ASSERT, so that a failing command still reaches the line that restores
    // the working folder, before the teardown removes the one in use.
    for (const auto& command : commands) EXPECT_EQ(run(command), 0) << errors_;
    fs::current_path(here);
    EXPECT_EQ(run({"create", path("mine/dadado"), path("art")}), 0) << errors_;

    // 640x480 is 267x200 inside 320x200: columns 0 to 25 and 293 on are index 0.
    data::Picture p;
    ASSERT_TRUE(data::decodeScx(readAll(fight), p, error)) << error;
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 200);
    // Scaling by 200 / 480 makes the width 640 * 200 / 480 = 266.7, rounded to 267. The 53 columns
    // left over split into 26 on the left and 27 on the right. The samples are the outermost and
    // innermost columns of each border, on every seventh row.
    for (int y = 0; y < 200; y += 7)
        for (int x : {0, 25, 293, 319}) EXPECT_EQ(p.pixels[static_cast<size_t>(y) * 320 + x], 0) << x << "," << y;

    // A member drawn at any size, or a path that is no member, has no size to fit to.
    EXPECT_EQ(run({"png2scx", "--force", "--fit", path("photo.png"), path("art/graffa/kelda.scx")}), 1);
    EXPECT_NE(errors_.find("graffa\\kelda.scx is drawn at any size"), std::string::npos) << errors_;
    EXPECT_EQ(run({"png2scx", "--fit", path("photo.png"), path("photo.scx")}), 1);
    EXPECT_NE(errors_.find("its path ends in no member the show reads"), std::string::npos) << errors_;
}
