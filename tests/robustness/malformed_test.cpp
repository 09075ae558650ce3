// One damaged file for each kind of damage, each with its one defined outcome.
// The files live in tests/data/malformed/; support/malformed.h makes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "data/archive.h"
#include "data/colourset.h"
#include "data/file_kind.h"
#include "data/picture.h"
#include "platform/soundkit/soundkit.h"
#include "platform/soundkit/xm_player.h"
#include "platform/soundkit/xm_sync.h"
#include "scene3d/scene.h"
#include "support/malformed.h"
#include "support/temp_archive.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::TempArchive;

const fs::path FixtureDir = fs::path(DADADO_SOURCE_DIR) / "tests" / "data" / "malformed";

Bytes fixture(const std::string& name)
{
    std::ifstream in(FixtureDir / name, std::ios::binary);
    EXPECT_TRUE(in) << "missing fixture " << name << " (scripts/make-malformed.sh writes it)";
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// An archive file of the fixture's bytes as they stand, opened; removed again
// on destruction.
class RawArchive {
public:
    explicit RawArchive(const std::string& name) : path_(testing_support::tempPath(name)), bytes_(fixture(name))
    {
        testing_support::writeBytes(path_, bytes_);
        opened_ = data::openArchive(path_.c_str());
    }
    ~RawArchive()
    {
        data::closeArchive();
        std::error_code ec;
        fs::remove(path_, ec);
    }
    bool opened() const { return opened_; }
    const Bytes& bytes() const { return bytes_; }

private:
    fs::path path_;
    Bytes bytes_;
    bool opened_ = false;
};

}  // namespace

TEST(MalformedFixtures, CommittedFilesAreTheGeneratorsBytes)
{
    // DADADO_WRITE_FIXTURES=1 writes them first (scripts/make-malformed.sh).
    const bool write = std::getenv("DADADO_WRITE_FIXTURES") != nullptr;
    if (write) fs::create_directories(FixtureDir);
    std::map<std::string, bool> made;
    for (const auto& f : testing_support::malformedFixtures()) {
        if (write) testing_support::writeBytes(FixtureDir / f.file, f.bytes);
        EXPECT_EQ(fixture(f.file), f.bytes) << f.file << " differs from its generator";
        made[f.file] = true;
    }
    for (const auto& entry : fs::directory_iterator(FixtureDir))
        EXPECT_TRUE(made.count(entry.path().filename().string())) << entry.path() << " has no generator";
}

// ------------------------------------------------------------------ archives

TEST(MalformedArchive, DirectoriesOutsideTheFileAreRefused)
{
    for (const char* name : {"archive-empty.dat", "archive-trailer-before-start.dat", "archive-trailer-past-end.dat",
                             "archive-trailer-wraps.dat", "archive-shorter-than-trailer.dat",
                             "archive-shorter-than-directory.dat", "archive-directory-at-end.dat"}) {
        RawArchive archive(name);
        EXPECT_FALSE(archive.opened()) << name;
        EXPECT_EQ(data::openMember("a.scx"), nullptr) << name;
    }
}

TEST(MalformedArchive, MemberPastTheEndReadsOnlyWhatTheFileHolds)
{
    RawArchive archive("archive-member-past-end.dat");
    ASSERT_TRUE(archive.opened());
    data::MemberScope member(data::openMember("b.bin"));
    ASSERT_TRUE(member);
    std::vector<uint8_t> buffer(5000, 0xCC);
    EXPECT_EQ(data::readMember(buffer.data(), 1, buffer.size(), member.get()), 10u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 10, archive.bytes().end() - 10));
    EXPECT_EQ(buffer[10], 0xCC);
    EXPECT_EQ(data::tellMember(member.get()), 5000);
}

TEST(MalformedArchive, MemberRangeThatWrapsReadsNothingFromItsStart)
{
    RawArchive archive("archive-member-wraps.dat");
    ASSERT_TRUE(archive.opened());
    {
        data::MemberScope member(data::openMember("a.scx"));
        ASSERT_TRUE(member);
        uint8_t buffer[16];
        EXPECT_EQ(data::readMember(buffer, 1, sizeof buffer, member.get()), 0u);
        // Its end, start + size in 32 bits, lies at 0x100: the last four bytes
        // counted from there are bytes of the file, nothing outside it.
        data::seekMember(member.get(), -4, 2);
        uint8_t last[4] = {};
        EXPECT_EQ(data::readMember(last, 4, 1, member.get()), 1u);
        EXPECT_TRUE(std::equal(last, last + 4, archive.bytes().begin() + 0xFC));
    }
    data::Picture picture;
    data::loadPicture(picture, "a.scx");
    EXPECT_TRUE(picture.empty());
    EXPECT_EQ(picture.width, 0);
}

TEST(MalformedArchive, UnterminatedNameIsNeverFound)
{
    RawArchive archive("archive-name-unterminated.dat");
    ASSERT_TRUE(archive.opened());
    EXPECT_EQ(data::openMember("abcdefghijklmnopqrs"), nullptr);
    EXPECT_EQ(data::openMember("abcdefghijklmnopqrst"), nullptr);
    data::MemberScope other(data::openMember("a.scx"));
    EXPECT_TRUE(other);
    std::vector<data::ArchiveMember> members;
    std::string error;
    EXPECT_FALSE(data::parseArchive(archive.bytes(), members, error));
    EXPECT_NE(error.find("unterminated"), std::string::npos) << error;
}

// ------------------------------------------------------------------ pictures

TEST(MalformedPicture, EachDamageHasItsOutcome)
{
    struct Case {
        const char* file;
        bool loads;  // false: the picture is left exactly as it was
        int width, height;
        size_t fromFile;  // pixels taken from the member; the archive's directory and zeros follow
        bool decodes;
    };
    const Case cases[] = {
        {"picture-zero-wide.scx", true, 0, 3, 0, true},
        {"picture-65535x65535.scx", true, -1, -1, 1, false},
        {"picture-4096x4096-tiny-body.scx", true, 4096, 4096, 4, false},
        {"picture-4097-wide.scx", true, 4097, 1, 4, false},
        {"picture-5000x2.scx", true, 5000, 2, 10000, false},
        {"picture-short-body.scx", true, 40, 30, 500, false},
        {"picture-negative-count.scx", false, 0, 0, 0, false},
        {"picture-past-pixel-limit.scx", false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = fixture(c.file);
        TempArchive archive({{"graffa\\p.scx", bytes}});
        ASSERT_TRUE(archive.opened());
        data::Picture picture;
        picture.width = -7;
        picture.height = -7;
        data::loadPicture(picture, "graffa\\p.scx");
        if (c.loads) {
            EXPECT_EQ(picture.width, c.width);
            EXPECT_EQ(picture.height, c.height);
            const size_t count = static_cast<size_t>(static_cast<int64_t>(c.width) * c.height);
            ASSERT_EQ(picture.pixels.size(), count);
            ASSERT_TRUE(picture.hasPalette());
            EXPECT_TRUE(std::equal(picture.palette.begin(), picture.palette.end(), bytes.begin() + 10));
            EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.begin() + static_cast<long>(c.fromFile),
                                   bytes.begin() + 778));
            // Past the directory and the trailer the file has ended: zeros.
            const size_t fileEnd = c.fromFile + data::ArchiveDirectoryBytes + data::ArchiveTrailerBytes;
            if (count > fileEnd) {
                EXPECT_TRUE(std::all_of(picture.pixels.begin() + static_cast<long>(fileEnd), picture.pixels.end(),
                                        [](uint8_t v) { return v == 0; }));
            }
        } else {
            EXPECT_EQ(picture.width, -7);
            EXPECT_EQ(picture.height, -7);
            EXPECT_TRUE(picture.pixels.empty() && picture.palette.empty());
        }
        data::Picture decoded;
        std::string error;
        EXPECT_EQ(data::decodeScx(bytes, decoded, error), c.decodes) << error;
    }

    // A header cut short reads on into the directory that follows the member:
    // the height is the first two bytes of the member's own name there.
    const Bytes bytes = fixture("picture-short-header.scx");
    TempArchive archive({{"graffa\\p.scx", bytes}});
    data::Picture picture;
    data::loadPicture(picture, "graffa\\p.scx");
    EXPECT_EQ(picture.width, 4);
    EXPECT_EQ(picture.height, 'g' | 'r' << 8);
    EXPECT_EQ(picture.pixels.size(), static_cast<size_t>(4 * picture.height));
    // The palette and the first pixels are the rest of the directory, then
    // the trailer (-1124), then the file has ended.
    EXPECT_EQ(picture.palette[0], 'f');  // "graffa", its fifth letter
    EXPECT_EQ(picture.pixels[348], 0x9C);
    EXPECT_EQ(picture.pixels[349], 0xFB);
    EXPECT_TRUE(std::all_of(picture.pixels.begin() + 352, picture.pixels.end(), [](uint8_t v) { return v == 0; }));
    data::Picture decoded;
    std::string error;
    EXPECT_FALSE(data::decodeScx(bytes, decoded, error));
}

// ---------------------------------------------------- palettes and cubes

TEST(MalformedColourSet, ShortPaletteReadsOnIntoTheCube)
{
    const Bytes palette = fixture("palette-short.pal");
    Bytes cube(data::ColourCubeBytes);
    for (size_t i = 0; i < cube.size(); ++i) cube[i] = static_cast<uint8_t>(i * 31);
    TempArchive archive({{"kivo.pal", palette}, {"kivo.ccb", cube}});
    ASSERT_TRUE(archive.opened());
    data::ColourSet set;
    EXPECT_TRUE(data::loadColourSet(set, "kivo.pal", "kivo.ccb"));
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), set.palette()));
    // Bytes 100 to 767 are the cube member's first 668 bytes, which follow it.
    EXPECT_TRUE(std::equal(cube.begin(), cube.begin() + 668, set.palette() + 100));
    EXPECT_TRUE(std::equal(cube.begin(), cube.end(), set.cube()));
}

TEST(MalformedColourSet, ShortCubeReadsToTheFileEndAndKeepsTheRest)
{
    const Bytes cube = fixture("cube-short.ccb");
    const Bytes palette(768, 9);
    TempArchive archive({{"kivo.pal", palette}, {"kivo.ccb", cube}});
    ASSERT_TRUE(archive.opened());
    data::ColourSet set;
    std::fill(set.bytes.begin(), set.bytes.end(), 0xAB);
    EXPECT_TRUE(data::loadColourSet(set, "kivo.pal", "kivo.ccb"));
    EXPECT_TRUE(std::equal(cube.begin(), cube.end(), set.cube()));
    // Then the directory and the trailer, then what the buffer held.
    const size_t tail = data::ArchiveDirectoryBytes + data::ArchiveTrailerBytes;
    EXPECT_EQ(set.cube()[cube.size() + tail - 4], 0x9C);  // the trailer, -1124
    EXPECT_EQ(set.cube()[cube.size() + tail], 0xAB);
    EXPECT_EQ(set.bytes.back(), 0xAB);
}

// -------------------------------------------------------------------- scenes

namespace {

const scene3d::Scene& sceneOf(const std::string& file)
{
    TempArchive archive({{"dadado.3ds", fixture(file)}});
    EXPECT_TRUE(archive.opened());
    EXPECT_EQ(scene3d::loadScene("dadado.3ds"), 1) << file;
    return scene3d::scene();
}

std::vector<std::string> meshNames(const scene3d::Scene& scene)
{
    std::vector<std::string> names;
    for (const scene3d::Mesh& mesh : scene) names.emplace_back(mesh.name.data());
    return names;
}

}  // namespace

TEST(MalformedScene, ChunksShorterThanTheirHeaderEndTheirParent)
{
    for (int length = 0; length <= 5; ++length) {
        const std::string file = "scene-chunk-length-" + std::to_string(length) + ".3ds";
        EXPECT_TRUE(sceneOf(file).empty()) << file;
    }
    EXPECT_TRUE(sceneOf("scene-main-length-3.3ds").empty());
}

TEST(MalformedScene, WalksStayOnChunkBoundaries)
{
    struct Case {
        const char* file;
        std::vector<std::string> meshes;
    };
    const Case cases[] = {
        {"scene-child-longer-than-parent.3ds", {"first"}},
        {"scene-deep-nesting.3ds", {"deep"}},
        {"scene-name-unterminated.3ds", {"next"}},
    };
    for (const Case& c : cases) EXPECT_EQ(meshNames(sceneOf(c.file)), c.meshes) << c.file;
    // Nested meshes are stepped over, not descended into.
    EXPECT_EQ(sceneOf("scene-deep-nesting.3ds").front().vertexCount, 0);
}

TEST(MalformedScene, CountsRunOnPastTheChunkAndIndicesAreKeptAsRead)
{
    {
        // 30000 vertices and 20000 faces claimed: each list reads on to the
        // end of the file (the member, then the 1124 bytes of directory and
        // trailer), and the face list is still read at its own place.
        const size_t fileSize = fixture("scene-counts-larger-than-chunk.3ds").size() + 1124;
        const size_t verticesAt = 6 + 6 + 6 + 7 + 6 + 6 + 2;  // main, editor, object "counts", mesh, list, count
        const size_t facesAt = verticesAt + 36 + 6 + 2;
        const scene3d::Mesh& mesh = sceneOf("scene-counts-larger-than-chunk.3ds").front();
        EXPECT_EQ(mesh.vertexCount, static_cast<int32_t>((fileSize - verticesAt) / 12));
        EXPECT_EQ(mesh.faceCount, static_cast<int32_t>((fileSize - facesAt) / 8));
        EXPECT_EQ(mesh.vertices.size(), static_cast<size_t>(mesh.vertexCount));
        EXPECT_EQ(mesh.faces.size(), static_cast<size_t>(mesh.faceCount));
        EXPECT_EQ(mesh.vertices[2].x, 2.0f);
        ASSERT_GE(mesh.faceCount, 1);
        EXPECT_EQ(mesh.faces[0].c, 2);
    }
    {
        const scene3d::Mesh& mesh = sceneOf("scene-face-index-past-vertices.3ds").front();
        ASSERT_EQ(mesh.faceCount, 1);
        EXPECT_EQ(mesh.vertexCount, 3);
        EXPECT_EQ(mesh.faces[0].a, 100);
        EXPECT_EQ(mesh.faces[0].b, 40000 - 65536);
        EXPECT_EQ(mesh.faces[0].c, -1);
    }
    {
        // The mapping keeps the vertex count it was read with.
        const scene3d::Mesh& mesh = sceneOf("scene-mapping-outlives-vertices.3ds").front();
        EXPECT_EQ(mesh.vertexCount, 1);
        EXPECT_EQ(mesh.vertices.size(), 1u);
        ASSERT_EQ(mesh.mapping.size(), 3u);
        EXPECT_EQ(mesh.mapping[2].u, 1024);
    }
}

TEST(MalformedScene, CountsAreHeldToWhatTheFileHolds)
{
    // Directory size and chunk lengths all claim 2 GB; the file ends three
    // vertices after the count of 32767.
    RawArchive archive("archive-scene-claims-past-file.dat");
    ASSERT_TRUE(archive.opened());
    ASSERT_EQ(scene3d::loadScene("dadado.3ds"), 1);
    const scene3d::Mesh& mesh = scene3d::scene().front();
    const size_t countEnd = 39;  // main, editor, object and name, mesh, list headers, count
    EXPECT_EQ(mesh.vertexCount, static_cast<int32_t>((archive.bytes().size() - countEnd) / 12));
    EXPECT_LT(mesh.vertexCount, 100);
    ASSERT_GE(mesh.vertices.size(), 3u);
    EXPECT_EQ(mesh.vertices[1].x, 1.0f);
    EXPECT_EQ(mesh.vertices[2].z, 1.0f);
    EXPECT_EQ(mesh.faceCount, 0);
}

TEST(MalformedSceneDeathTest, NotA3dsFileEndsTheProgramWithStatusOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Bytes bytes = fixture("scene-not-3ds.3ds");
    EXPECT_EXIT(
        {
            TempArchive archive({{"dadado.3ds", bytes}});
            scene3d::loadScene("dadado.3ds");
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
}

// ----------------------------------------------------------------- modules

namespace {

platform::XmReadResult scan(const std::string& file, platform::XmSyncTable& table)
{
    const Bytes bytes = fixture(file);
    return table.read(bytes);
}

int kitLoad(const std::string& file)
{
    platform::SoundModule* module = nullptr;
    const int result = platform::soundLoadModule((FixtureDir / file).c_str(), 1, nullptr, &module);
    if (module) platform::soundFreeModule(module);
    return result;
}

}  // namespace

TEST(MalformedModule, DamagedModulesAreRefusedAsCorrupt)
{
    for (const char* file : {"xm-truncated-header.xm", "xm-rows-257.xm", "xm-packed-overrun.xm", "xm-65-channels.xm",
                             "xm-257-patterns.xm"}) {
        platform::XmSyncTable table;
        EXPECT_EQ(scan(file, table), platform::XmReadResult::Corrupt) << file;
        EXPECT_EQ(kitLoad(file), platform::SoundErrorCorruptModule) << file;
    }
}

TEST(MalformedModule, TitlesOfNegativeLengthAreNotReadOutsideTheFile)
{
    // The player library's test of these formats reads the title's length
    // as a signed number; the file is named for its format all the same, and
    // loading it finds it damaged.
    const struct {
        const char* file;
        const char* what;
    } cases[] = {
        {"med-title-2gib.med", "a MED 2.10/OctaMED module"},
        {"med-title-cut.med", "an OctaMED module"},
        {"masi-title-2gib.psm", "an Epic MegaGames MASI module"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(data::identifyFile(fixture(c.file)).what, c.what) << c.file;
        EXPECT_EQ(kitLoad(c.file), platform::SoundErrorCorruptModule) << c.file;
    }
    // The page's test goes by the file's path, and for these formats reads it
    // whole; any other file goes to the library's own test by its path.
    for (const auto& [file, format] :
         {std::pair{"med-title-cut.med", "OctaMED"}, std::pair{"masi-title-2gib.psm", "Epic MegaGames MASI"},
          std::pair{"xm-rows-0.xm", "Fast Tracker II"}}) {
        std::string named;
        EXPECT_TRUE(platform::xmTestModuleFile((FixtureDir / file).c_str(), named)) << file;
        EXPECT_EQ(named, format);
    }
    std::string named;
    EXPECT_FALSE(platform::xmTestModuleFile((FixtureDir / "no-such-file").c_str(), named));
}

TEST(MalformedModule, PatternOfNoRowsHasNoCommands)
{
    platform::XmSyncTable table;
    ASSERT_EQ(scan("xm-rows-0.xm", table), platform::XmReadResult::Ok);
    EXPECT_EQ(table.commandsAt(0, 0).size(), 1u);
    EXPECT_TRUE(table.commandsAt(1, 0).empty());
    EXPECT_EQ(kitLoad("xm-rows-0.xm"), platform::SoundOk);
}

TEST(MalformedModule, JumpsInACycleKeepTheSongPlaying)
{
    platform::XmSyncTable table;
    ASSERT_EQ(scan("xm-jump-cycle.xm", table), platform::XmReadResult::Ok);
    ASSERT_EQ(table.commandsAt(0, 0).size(), 1u);
    EXPECT_EQ(table.commandsAt(0, 0)[0].value, 1);
    EXPECT_EQ(table.commandsAt(1, 0)[0].value, 2);
    EXPECT_EQ(kitLoad("xm-jump-cycle.xm"), platform::SoundOk);

    // Rows 0 to 8 of position 0, then of position 1, then round again: every
    // position plays at most its nine rows before the jump leaves it.
    const Bytes bytes = fixture("xm-jump-cycle.xm");
    platform::XmPlayer player;
    ASSERT_EQ(player.load(bytes), platform::XmLoadResult::Ok);
    ASSERT_TRUE(player.start(8000, true, false));
    platform::XmTick tick;
    std::vector<int> positions;
    int rowsHere = 0, lastPosition = -1, lastRow = -1, longest = 0;
    for (int i = 0; i < 6 * 9 * 6 && player.playTick(tick); ++i) {
        if (tick.frame != 0) continue;
        if (tick.position != lastPosition) {
            positions.push_back(tick.position);
            rowsHere = 0;
        }
        if (tick.row != lastRow || tick.position != lastPosition) ++rowsHere;
        longest = std::max(longest, rowsHere);
        lastPosition = tick.position;
        lastRow = tick.row;
    }
    EXPECT_EQ(positions, (std::vector<int>{0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(longest, 9);
}
