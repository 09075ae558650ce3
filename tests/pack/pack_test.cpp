#include "pack/pack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    std::vector<uint8_t> palette(768), pixels(static_cast<size_t>(w) * h);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 7) % 64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 37) % 256);
    return data::encodeScx(w, h, palette.data(), pixels.data());
}

std::vector<uint8_t> readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class PackFiles : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override { fs::remove_all(dir_); }
    int run(const std::vector<std::string>& args)
    {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = pack::runPack(args, out, err);
        std::rewind(err);
        char buffer[4096] = {};
        errors_ = std::string(buffer, std::fread(buffer, 1, sizeof buffer - 1, err));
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
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_ = testing_support::tempPath("pack");
    std::string errors_;
};

}  // namespace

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
        EXPECT_EQ(image.palette[3 * 9 + 2], forge::to8(static_cast<uint8_t>(((3 * 9 + 2) * 7) % 64)));
        ASSERT_TRUE(pack::pngToScx(png, false, back, error)) << error;
        EXPECT_EQ(back, scx);
    }
}

TEST(Pack, TruecolourPngKeepsFewColoursAndReducesMany)
{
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
        return std::array<uint8_t, 3>{static_cast<uint8_t>(x % 3 == 0 ? 255 : 0), static_cast<uint8_t>(x % 3 == 1 ? 255 : 0),
                                      static_cast<uint8_t>(x % 3 == 2 ? 130 : 0)};
    });
    std::vector<uint8_t> scx;
    ASSERT_TRUE(pack::pngToScx(few, false, scx, error)) << error;
    data::Picture p;
    ASSERT_TRUE(data::decodeScx(scx, p, error)) << error;
    EXPECT_EQ(p.at(0, 0), 0);
    EXPECT_EQ(p.at(1, 3), 1);
    EXPECT_EQ(p.at(5, 2), 2);
    EXPECT_EQ(std::vector<uint8_t>(p.palette.begin(), p.palette.begin() + 9),
              (std::vector<uint8_t>{63, 0, 0, 0, 63, 0, 0, 0, 32}));
    // A smooth gradient of 4096 colours: reduced, and still close everywhere.
    const auto many = truecolour(64, 64, [](int x, int y) {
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
    EXPECT_LT(off / 4096, 4.0);
}

TEST(Pack, MemberNamesNeverLeaveTheOutputFolder)
{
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
    EXPECT_GT(sheet.width, 320);
}

TEST_F(PackFiles, BadInputFailsClearlyAndWritesNothing)
{
    const std::vector<uint8_t> scx = fixtureScx();
    std::vector<uint8_t> png;
    std::string error;
    ASSERT_TRUE(pack::scxToPng(scx, png, error));
    testing_support::writeBytes(path("cut.png"), std::vector<uint8_t>(png.begin(), png.begin() + png.size() / 2));
    testing_support::writeBytes(path("cut.scx"), std::vector<uint8_t>(scx.begin(), scx.end() - 1));
    testing_support::writeBytes(path("junk.dat"), std::vector<uint8_t>(100, 0xEE));
    // An archive with a member that tries to climb out of the folder.
    std::vector<uint8_t> evil;
    ASSERT_TRUE(data::buildArchive({{"..\\evil.txt", {1, 2, 3}}, {"fine.txt", {4}}}, evil, error));
    testing_support::writeBytes(path("evil.dat"), evil);
    const std::vector<std::string> before = files();

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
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

    EXPECT_EQ(run({"extract", path("evil.dat"), path("x/y")}), 1);
    EXPECT_NE(errors_.find("outside"), std::string::npos) << errors_;
    EXPECT_FALSE(fs::exists(dir_ / "x" / "evil.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "x" / "y" / "fine.txt"));
}
