// What create advises leads somewhere: every command it names, run as it
// stands (with the user's own picture for PICTURE.png), ends in a create that
// passes. And png2scx warns where its index 0 will be holes.
#include <png.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "data/picture.h"
#include "pack/pack.h"
#include "support/ci.h"

namespace fs = std::filesystem;

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

// Builds a w by h PNG in memory, asking `pixel` for each colour row by row from the top left.
std::vector<uint8_t> rgbaPng(int w, int h, const std::function<Rgba(int, int)>& pixel)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba p = pixel(x, y);
            rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only reports the size needed. The second call writes into a buffer of
    // that size and sets the size to what was really written, hence the resize afterwards.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<uint8_t> png(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));
    png.resize(size);
    return png;
}

// Runs each test inside a fresh directory of its own, made the current one. The relative paths in
// the tests, and those in the commands that create advises, all resolve there. The current
// directory belongs to the whole process, so tests in one process must not run at the same time.
class Advice : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("dadado-advice-" + std::to_string(getpid()));
        // A directory left by an earlier run with the same process id would bring stale files into
        // the test.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        previous_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override
    {
        // Leave the directory before deleting it, so the process is not left with a current
        // directory that no longer exists.
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    // Runs one dadado-pack command in this process and returns its status. What it writes to `out`
    // is dropped; the error text replaces whatever `errText` held, so one string can serve several
    // calls.
    int pack(const std::vector<std::string>& args, std::string* errText = nullptr)
    {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        const int status = pack::runPack(args, out, err);
        // The stream was just written to: it must be repositioned before it can be read, and
        // reading has to begin at its start.
        std::rewind(err);
        std::string text;
        for (int c; (c = std::fgetc(err)) != EOF;) text += static_cast<char>(c);
        std::fclose(out);
        std::fclose(err);
        if (errText) *errText = text;
        return status;
    }
    // Replaces a file that is already there, but makes no folders: the parent must exist.
    static void write(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    fs::path dir_, previous_;
};

// Commands in backticks, split at spaces (the paths here have none).
std::vector<std::vector<std::string>> commandsIn(const std::string& text)
{
    std::vector<std::vector<std::string>> out;
    // The group leaves out the program's name, because runPack takes only what follows it:
    // `dadado-pack create out art` becomes create, out, art.
    const std::regex quoted("`dadado-pack ([^`]*)`");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), quoted); it != std::sregex_iterator(); ++it) {
        std::istringstream words((*it)[1].str());
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        out.push_back(args);
    }
    return out;
}

TEST_F(Advice, FollowingEveryPieceOfCreatesAdviceLeadsToACreateThatPasses)
{
    const std::string archive = std::string(DADADO_DATA_DIR) + "/dadado";
    if (!fs::exists(archive)) SKIP_OUTSIDE_CI("default data not built");
    ASSERT_EQ(pack({"extract", archive, "art"}), 0);

    // The user's own pictures, in colours of their own.
    auto gradient = [](int x, int y) { return Rgba{uint8_t(40 + x % 200), uint8_t(90 + y % 160), 200, 255}; };
    // Bright, see-through around a disc.
    auto disc = [](int x, int y) {
        // A disc around (20, 20) with a radius of a little over 17: at 17 pixels from the centre
        // 289 is inside, at 18 pixels 324 is outside.
        const bool in = (x - 20) * (x - 20) + (y - 20) * (y - 20) < 300;
        return in ? Rgba{250, uint8_t(180 + x), 120, 255} : Rgba{255, 255, 255, 0};
    };
    // The same colours with the white surround made solid, so that --keyed finds no transparent
    // pixel in it.
    auto opaqueDisc = [&](int x, int y) {
        Rgba p = disc(x, y);
        p.a = 255;
        return p;
    };
    // Each member, the user's picture for it, and how the user first converted it.
    const std::map<std::string, std::vector<uint8_t>> mine = {
        {"art/kivot/kivo1.scx", rgbaPng(40, 40, gradient)},        // a glowing sprite, in its own palette
        {"art/textures/tunnel.scx", rgbaPng(256, 256, gradient)},  // the tunnel's texture, likewise
        {"art/graffa/raveon.scx", rgbaPng(320, 200, gradient)},    // a PNG named as the SCX
        {"art/graffa/rumakesu.scx", rgbaPng(40, 40, disc)},        // see-through, in the figure's set
        {"art/graffa/kivosp.scx", rgbaPng(40, 40, disc)},          // see-through
    };
    // Only the stem is kept: art/kivot/kivo1.scx gives kivo1-mine.png. The loop below rebuilds
    // this name from a command's target, so the two must stay alike.
    for (const auto& [member, png] : mine) write(fs::path(member).stem().string() + "-mine.png", png);
    write("opaque.png", rgbaPng(40, 40, opaqueDisc));
    // The user's conversions take the place of the extracted members.
    for (const auto& [member, png] : mine) fs::remove(member);
    // The PNG bytes go in unconverted; only the file's name says SCX.
    write("art/graffa/raveon.scx", mine.at("art/graffa/raveon.scx"));
    ASSERT_EQ(pack({"png2scx", "kivo1-mine.png", "art/kivot/kivo1.scx"}), 0);
    ASSERT_EQ(pack({"png2scx", "tunnel-mine.png", "art/textures/tunnel.scx"}), 0);
    ASSERT_EQ(pack({"png2scx", "--keyed", "rumakesu-mine.png", "art/graffa/rumakesu.scx"}), 0);  // no --palette-from
    // The background left opaque: nothing of it is see-through.
    ASSERT_EQ(pack({"png2scx", "--keyed", "opaque.png", "art/graffa/kivosp.scx"}), 0);

    std::string err;
    std::set<std::string> advised;
    int round = 0;
    bool created = false;
    // A create that passes ends the loop before the round is counted, so `round` is the number of
    // times advice was followed. Refused once and then passing leaves it at 1.
    for (; round < 3 && !(created = pack({"create", "out/dadado", "art"}, &err) == 0); ++round) {
        const auto commands = commandsIn(err);
        ASSERT_FALSE(commands.empty()) << "refused with no command to follow:\n" << err;
        for (std::vector<std::string> args : commands) {
            // The last argument is the file the command writes. It picks the user's picture for
            // the placeholder and is noted as advised, so the advice must spell the path exactly
            // as the keys of `mine` do.
            const std::string target = args.back();
            for (std::string& a : args)
                if (a == "PICTURE.png") a = fs::path(target).stem().string() + "-mine.png";
            advised.insert(target);
            std::string out;
            EXPECT_EQ(pack(args, &out), 0) << args[0] << " " << target << ": " << out;
        }
    }
    // After a third round the loop stops without trying again, so the result of that round is
    // tested here.
    EXPECT_TRUE(created || pack({"create", "out/dadado", "art"}, &err) == 0) << err;
    EXPECT_LE(round, 1) << "one round of advice is enough";
    for (const auto& [member, png] : mine) EXPECT_TRUE(advised.count(member)) << member << " got no advice";
}

TEST_F(Advice, Png2ScxWarnsWhereIndexZeroWillBeHoles)
{
    // A dark outline the colour of the see-through background: without
    // --keyed both get index 0.
    const auto png = rgbaPng(20, 20, [](int x, int y) {
        // Of the 400 pixels, 400 - 16 * 16 = 144 are transparent. The outline adds 16 + 15 = 31
        // black ones, its corner counted once. Together they are the 175 that the warning below
        // must name.
        if (x < 4 || y < 4) return Rgba{0, 0, 0, 0};
        return x == 4 || y == 4 ? Rgba{0, 0, 0, 255} : Rgba{200, 100, 50, 255};
    });
    write("stone.png", png);
    struct Case {
        std::vector<std::string> args;
        bool warns;
    };
    // The same picture each time: the warning depends on the name of the output and on --keyed.
    // All four conversions still succeed, since it is a warning and not a refusal.
    const Case cases[] = {
        {{"png2scx", "stone.png", "a/graffa/kivosp.scx"}, true},
        {{"png2scx", "--keyed", "stone.png", "b/graffa/kivosp.scx"}, false},
        {{"png2scx", "stone.png", "a/graffa/kivo.scx"}, false},  // drawn whole
        {{"png2scx", "stone.png", "elsewhere.scx"}, false},
    };
    for (const Case& c : cases) {
        std::string err;
        ASSERT_EQ(pack(c.args, &err), 0) << err;
        // Comparing with `warns` catches a needless warning as well as a missing one.
        EXPECT_EQ(err.find("see-through") != std::string::npos, c.warns) << c.args[1] << " " << err;
    }
    std::string err;
    pack({"png2scx", "stone.png", "c/graffa/kivosp.scx"}, &err);
    EXPECT_NE(err.find("graffa\\kivosp.scx see-through, and 175 of its pixels have index 0"), std::string::npos) << err;

    // --palette-from takes a palette file as well as a picture.
    std::vector<uint8_t> pal(768);
    // The remainder keeps every value within 0 to 63, the range a palette file may use, and
    // reaches both ends of it.
    for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<uint8_t>(i % 64);
    write("set.pal", pal);
    ASSERT_EQ(pack({"png2scx", "--palette-from", "set.pal", "stone.png", "mapped.scx"}, &err), 0) << err;
    std::ifstream in("mapped.scx", std::ios::binary);
    const std::vector<uint8_t> scx{std::istreambuf_iterator<char>(in), {}};
    data::Picture p;
    ASSERT_TRUE(data::decodeScx(scx, p, err)) << err;
    // The palette must arrive unchanged in the picture, though the PNG uses only a few colours.
    EXPECT_EQ(p.palette, pal);
    // 64 is the first value out of range, and one such byte is enough for the whole file to be
    // refused.
    pal[5] = 64;
    write("bad.pal", pal);
    EXPECT_EQ(pack({"png2scx", "--palette-from", "bad.pal", "stone.png", "mapped.scx"}, &err), 1);
    EXPECT_NE(err.find("above 63"), std::string::npos) << err;
}

}  // namespace
