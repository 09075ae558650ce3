/*
 * Checks the pictures, palettes and colour cubes forged for the first half of the show. The suite
 * forges them once into a shared list, and the tests look members up by name and decode the
 * pictures from their SCX bytes. Most checks are about properties other code relies on: sizes,
 * palettes shared byte for byte, cubes that give the nearest palette entry, textures that tile,
 * and indices left free for an effect. The last two tests forge everything a second time to
 * compare the bytes, and take each picture to PNG and back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "data/picture.h"
#include "forge/canvas.h"
#include "forge/first_half.h"
#include "forge/forge.h"
#include "forge/noise.h"
#include "pack/pack.h"

namespace {

// The members are forged once for the whole suite: it takes a few seconds.
class FirstHalf : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        members_ = new std::vector<data::ArchiveMember>;
        forge::forgeFirstHalfMembers(*members_);
    }
    static void TearDownTestSuite()
    {
        delete members_;
        members_ = nullptr;
    }

    // Finds a member by its exact name and returns null when there is none. The pointer leads into
    // the shared list, so it is good only until the suite is torn down.
    static const std::vector<uint8_t>* bytes(const std::string& name)
    {
        for (const auto& m : *members_)
            if (m.name == name) return &m.bytes;
        return nullptr;
    }
    // A missing or undecodable member is recorded as a non-fatal failure and the picture is
    // returned as it stands, because the fatal macros cannot be used in a function that returns a
    // value. The null test comes first so that decodeScx never gets a missing member; the error
    // text is then empty.
    static data::Picture picture(const std::string& name)
    {
        data::Picture p;
        const std::vector<uint8_t>* b = bytes(name);
        std::string error;
        if (!b || !data::decodeScx(*b, p, error)) ADD_FAILURE() << name << ": " << error;
        return p;
    }

    static std::vector<data::ArchiveMember>* members_;
};

std::vector<data::ArchiveMember>* FirstHalf::members_ = nullptr;

// Works in 6-bit components, so the largest result is 3 * 63 * 63 = 11907.
int squaredDistance(const uint8_t* palette, int index, int r, int g, int b)
{
    const int dr = palette[index * 3] - r, dg = palette[index * 3 + 1] - g, db = palette[index * 3 + 2] - b;
    return dr * dr + dg * dg + db * db;
}

// The strict comparison keeps the lowest index when several entries are equally near. The cubes
// are compared with this index exactly, so they must settle ties the same way.
int bruteNearest(const uint8_t* palette, int r, int g, int b)
{
    int best = 0;
    for (int i = 1; i < 256; ++i)
        if (squaredDistance(palette, i, r, g, b) < squaredDistance(palette, best, r, g, b)) best = i;
    return best;
}

// Mean colour step between two pixel rows/columns of a picture, 6-bit units.
double meanStep(const data::Picture& p, int ax, int ay, int bx, int by, int dx, int dy, int n)
{
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        // The pixels are turned into colours before comparing, since neighbouring indices need not
        // be similar colours. The three channels are summed and only the pixel count is divided
        // out, so a step of 1 in each channel gives a mean of 3.
        const int i = p.at(ax + dx * k, ay + dy * k), j = p.at(bx + dx * k, by + dy * k);
        for (int c = 0; c < 3; ++c) sum += std::abs(p.palette[i * 3 + c] - p.palette[j * 3 + c]);
    }
    return sum / n;
}

}  // namespace

TEST_F(FirstHalf, EveryMemberIsThereWithItsSize)
{
    struct Expect {
        const char* name;
        int width, height;  // 0: at most the given width (glows)
    };
    const Expect pictures[] = {
        {"graffa\\advice.scx", 320, 200},   {"graffa\\river.scx", 320, 200},  {"graffa\\thmshrm.scx", 320, 100},
        {"graffa\\raveon.scx", 320, 200},   {"graffa\\kivo.scx", 320, 200},   {"textures\\kivo.scx", 256, 256},
        {"textures\\tunnel.scx", 256, 256}, {"textures\\cool.scx", 256, 256}, {"textures\\cool2.scx", 256, 256},
    };
    for (const Expect& e : pictures) {
        const data::Picture p = picture(e.name);
        EXPECT_EQ(p.width, e.width) << e.name;
        EXPECT_EQ(p.height, e.height) << e.name;
        // An SCX member is a 10-byte header, 768 palette bytes and one byte per pixel: a 320 x 200
        // picture takes 778 + 64000 = 64778 bytes.
        EXPECT_EQ(bytes(e.name)->size(), 778u + static_cast<size_t>(e.width) * e.height) << e.name;
    }
    for (int n = 1; n <= 4; ++n) {
        const std::string name = "kivot\\kivo" + std::to_string(n) + ".scx";
        const data::Picture p = picture(name);
        EXPECT_GT(p.width, 100) << name;
        EXPECT_LE(p.width, 390) << name;
        EXPECT_GT(p.height, 80) << name;
        EXPECT_LE(p.height, 390) << name;
    }
    for (const char* pal : {"ccbs\\analtext.pal", "kivo.pal"}) {
        ASSERT_NE(bytes(pal), nullptr) << pal;
        EXPECT_EQ(bytes(pal)->size(), 768u) << pal;
        // Palette components are 6-bit DAC values, so nothing above 63 may appear.
        EXPECT_TRUE(std::all_of(bytes(pal)->begin(), bytes(pal)->end(), [](uint8_t v) { return v <= 63; })) << pal;
    }
    for (const char* ccb : {"ccbs\\analtext.ccb", "kivo.ccb"}) {
        ASSERT_NE(bytes(ccb), nullptr) << ccb;
        // One byte for each 6-bit colour: 64 * 64 * 64 = 262144.
        EXPECT_EQ(bytes(ccb)->size(), 262144u) << ccb;
    }
    for (const auto& m : *members_) EXPECT_LT(m.name.size(), 20u) << m.name;
    // Nine pictures of fixed size, four glows, two palettes and two cubes make 17, so an extra
    // member fails the test as well as a missing one.
    EXPECT_EQ(members_->size(), 17u);
}

TEST_F(FirstHalf, CubesAreTheNearestEntryOfTheirPalette)
{
    for (const auto& [pal, ccb] :
         {std::pair{"ccbs\\analtext.pal", "ccbs\\analtext.ccb"}, std::pair{"kivo.pal", "kivo.ccb"}}) {
        const uint8_t* palette = bytes(pal)->data();
        const std::vector<uint8_t>& cube = *bytes(ccb);
        forge::Scatter s(99);
        // A full check would need 262144 searches through 256 entries for each cube, so 3000
        // scattered colours are tried, and the black and white corners are added below.
        for (int k = 0; k < 3000; ++k) {
            const int r = s.next() % 64, g = s.next() % 64, b = s.next() % 64;
            // Red is the most significant part of the cube's index and blue the least: colour (1,
            // 2, 3) is at 4096 + 128 + 3 = 4227. The last index, 262143, is (63, 63, 63).
            ASSERT_EQ(cube[r * 4096 + g * 64 + b], bruteNearest(palette, r, g, b))
                << ccb << " " << r << "," << g << "," << b;
        }
        EXPECT_EQ(cube[0], bruteNearest(palette, 0, 0, 0)) << ccb;
        EXPECT_EQ(cube[262143], bruteNearest(palette, 63, 63, 63)) << ccb;
    }
}

TEST_F(FirstHalf, SharedPalettesAreByteIdentical)
{
    const std::vector<uint8_t>& analtext = *bytes("ccbs\\analtext.pal");
    EXPECT_EQ(picture("textures\\tunnel.scx").palette, analtext);
    // Compares the palette as stored, bytes 10 to 777 of the member, as well as the decoded one,
    // so a change made by the decoder could not hide a difference.
    EXPECT_EQ(std::vector<uint8_t>(bytes("textures\\tunnel.scx")->begin() + 10,
                                   bytes("textures\\tunnel.scx")->begin() + 778),
              analtext);
    const std::vector<uint8_t>& kivo = *bytes("kivo.pal");
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(picture("kivot\\kivo" + std::to_string(n) + ".scx").palette, kivo) << n;
}

TEST_F(FirstHalf, TunnelColoursDarkenAlongTheirOwnRamps)
{
    // What the shade table does: scale a colour by s/63 and look it up in the
    // cube. The entry found must be close to the darkened colour.
    const data::Picture tunnel = picture("textures\\tunnel.scx");
    const std::vector<uint8_t>& cube = *bytes("ccbs\\analtext.ccb");
    // Only palette entries that occur in the texture are tested, because the others are never
    // darkened on screen.
    std::array<bool, 256> used{};
    for (uint8_t p : tunnel.pixels) used[p] = true;
    int worst = 0;
    for (int t = 0; t < 256; ++t) {
        if (!used[t]) continue;
        for (int s = 0; s < 64; ++s) {
            // Integer division rounds down: a component of 40 at shade 32 becomes 1280 / 63 = 20.
            // Shade 63 leaves the colour as it is and shade 0 gives black.
            const int r = tunnel.palette[t * 3] * s / 63, g = tunnel.palette[t * 3 + 1] * s / 63,
                      b = tunnel.palette[t * 3 + 2] * s / 63;
            worst = std::max(worst, squaredDistance(tunnel.palette.data(), cube[r * 4096 + g * 64 + b], r, g, b));
        }
    }
    EXPECT_LE(worst, 6);  // within about one step per component
    // Entry 0 has to be black and also be the entry the cube returns for black, so that a fully
    // darkened colour becomes index 0.
    EXPECT_EQ(cube[0], 0);
    EXPECT_EQ(squaredDistance(tunnel.palette.data(), 0, 0, 0, 0), 0);
}

TEST_F(FirstHalf, KivoPaletteReachesEveryCornerOfTheCube)
{
    const uint8_t* palette = bytes("kivo.pal")->data();
    const std::vector<uint8_t>& cube = *bytes("kivo.ccb");
    int worst = 0;
    // Steps of 3 hit both 0 and 63, so the corners and faces of the cube are included: 22 values
    // per channel, 10648 colours in all.
    for (int r = 0; r < 64; r += 3)
        for (int g = 0; g < 64; g += 3)
            for (int b = 0; b < 64; b += 3)
                worst = std::max(worst, squaredDistance(palette, cube[r * 4096 + g * 64 + b], r, g, b));
    // The limit of 147 corresponds to being 7 off in all three channels.
    EXPECT_LE(worst, 3 * 7 * 7);                         // half a lattice step at most
    EXPECT_EQ(squaredDistance(palette, 0, 0, 0, 0), 0);  // the glows' background adds nothing
}

TEST_F(FirstHalf, TexturesTileBothWays)
{
    // The step across the wrap (255 to 0) is no larger than the steps next to
    // it inside the picture: a seam would stand out against both.
    for (const char* name :
         {"textures\\kivo.scx", "textures\\tunnel.scx", "textures\\cool.scx", "textures\\cool2.scx"}) {
        const data::Picture p = picture(name);
        // Walks down all 256 rows and gives the mean colour step between columns a and b; row does
        // the same along the width. Calling them with 255 and 0 measures the seam that shows when
        // the texture repeats.
        auto column = [&](int a, int b) { return meanStep(p, a, 0, b, 0, 0, 1, 256); };
        auto row = [&](int a, int b) { return meanStep(p, 0, a, 0, b, 1, 0, 256); };
        const double besideColumns = std::max({column(253, 254), column(254, 255), column(0, 1), column(1, 2)});
        const double besideRows = std::max({row(253, 254), row(254, 255), row(0, 1), row(1, 2)});
        // The tenth allows for normal variation, and the constant 0.05 keeps a texture that is
        // nearly flat at its edges from failing over a tiny difference.
        EXPECT_LE(column(255, 0), besideColumns * 1.1 + 0.05) << name;
        EXPECT_LE(row(255, 0), besideRows * 1.1 + 0.05) << name;
    }
}

TEST_F(FirstHalf, PicturesUseAGoodShareOfTheirPalettes)
{
    // These are lower limits on the number of different colours used, set per picture. The mask
    // and the glows get by with far fewer than the full pictures.
    const std::map<std::string, int> least = {
        {"graffa\\advice.scx", 160},  {"graffa\\river.scx", 160},  {"graffa\\raveon.scx", 160},
        {"graffa\\kivo.scx", 160},    {"graffa\\thmshrm.scx", 64}, {"textures\\kivo.scx", 160},
        {"textures\\tunnel.scx", 64}, {"textures\\cool.scx", 128}, {"textures\\cool2.scx", 160},
        {"kivot\\kivo1.scx", 16},     {"kivot\\kivo2.scx", 16},    {"kivot\\kivo3.scx", 16},
        {"kivot\\kivo4.scx", 16},
    };
    for (const auto& [name, n] : least) EXPECT_GE(forge::coloursUsed(picture(name)), n) << name;
}

TEST_F(FirstHalf, RiverKeepsItsTwoReservedColours)
{
    const data::Picture river = picture("graffa\\river.scx");
    const uint8_t* silhouette = &river.palette[forge::RiverSilhouetteIndex * 3];
    const uint8_t* water = &river.palette[forge::RiverReflectionIndex * 3];
    // The sum covers three 6-bit components with a maximum of 189, so 9 means about 3 per channel,
    // close to black. The water may reach about 10 per channel.
    EXPECT_LE(silhouette[0] + silhouette[1] + silhouette[2], 9);
    EXPECT_LE(water[0] + water[1] + water[2], 30);
    EXPECT_GE(water[2], water[0]);  // water, not mud
    EXPECT_NE(std::vector<uint8_t>(silhouette, silhouette + 3), std::vector<uint8_t>(water, water + 3));
    // The sky near the horizon is lit; the picture leaves both entries to the effect.
    EXPECT_GT(river.palette[river.at(160, 95) * 3], 40);
    // The mushroom effect writes 255 for the silhouette and 0 for the reflection. A landscape
    // pixel with either value would take on that colour and look like part of the mushroom.
    EXPECT_EQ(std::count(river.pixels.begin(), river.pixels.end(), 0), 0);
    EXPECT_EQ(std::count(river.pixels.begin(), river.pixels.end(), 255), 0);
}

TEST_F(FirstHalf, MushroomMaskStandsOnItsFootWithTheCapAtTheTop)
{
    const data::Picture mask = picture("graffa\\thmshrm.scx");
    // Counts the pixels that are not 0, because the mask matters only as set or unset and not by
    // its colours.
    auto rowCount = [&](int y) {
        int n = 0;
        for (int x = 0; x < 320; ++x) n += mask.at(x, y) != 0;
        return n;
    };
    // The effect draws mask row k at screen row 100 - t + k for rise t, so row 0 is the first to
    // appear and stays the highest. An empty row 0 would delay the cap.
    EXPECT_GT(rowCount(0), 0);     // the top of the cap is on row 0
    EXPECT_GT(rowCount(99), 40);   // the foot is on the last row
    EXPECT_GT(rowCount(40), 120);  // the cap is wide
    EXPECT_LT(rowCount(75), 80);   // the stem is narrow
    EXPECT_EQ(mask.at(0, 0), 0);
    EXPECT_EQ(mask.at(319, 99), 0);
    EXPECT_NE(mask.at(160, 30), 0);
    EXPECT_NE(mask.at(160, 80), 0);
    // Lopsided: the two halves differ.
    int differ = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) differ += (mask.at(x, y) != 0) != (mask.at(319 - x, y) != 0);
    // Of the 16000 left and right pairs, more than 200 must differ in being set, which an exactly
    // symmetric shape would fail with 0.
    EXPECT_GT(differ, 200);
}

TEST_F(FirstHalf, RavePosterShowsItsMirrorAndItsFlip)
{
    const data::Picture rave = picture("graffa\\raveon.scx");
    int mirrored = 0, flipped = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Each unequal pair is counted from both its sides, so the totals are out of all 64000
            // pixels. More than half must change, or the rave effect's mirrored and flipped
            // pictures would be hard to tell from the upright one.
            mirrored += rave.at(x, y) != rave.at(319 - x, y);
            flipped += rave.at(x, y) != rave.at(x, 199 - y);
        }
    EXPECT_GT(mirrored, 32000);
    EXPECT_GT(flipped, 32000);
}

TEST_F(FirstHalf, ChromeHoldsTrueBlackAndWhiteForTheCredits)
{
    const data::Picture chrome = picture("textures\\cool2.scx");
    const int dark = data::nearestColour(chrome, 0, 0, 0);
    const int light = data::nearestColour(chrome, 63, 63, 63);
    // A distance of 12 allows 2 off in each channel, 3 * 2 * 2.
    EXPECT_LE(squaredDistance(chrome.palette.data(), dark, 0, 0, 0), 12);
    EXPECT_LE(squaredDistance(chrome.palette.data(), light, 63, 63, 63), 12);
    // A palette entry alone is not enough: the picture itself must use the black and the white it
    // found in more than 100 pixels each.
    EXPECT_GT(std::count(chrome.pixels.begin(), chrome.pixels.end(), dark), 100);
    EXPECT_GT(std::count(chrome.pixels.begin(), chrome.pixels.end(), light), 100);
}

TEST_F(FirstHalf, GlowsAreBrightInTheMiddleAndBlackAtTheEdges)
{
    // Holds the pixels of the glows already checked, so that each new one is compared with all
    // those before it and no two can be the same.
    std::vector<data::PixelBuffer> seen;
    for (int n = 1; n <= 4; ++n) {
        const data::Picture g = picture("kivot\\kivo" + std::to_string(n) + ".scx");
        for (int x = 0; x < g.width; ++x) {
            // Index 0 is black in the shared glow palette, so a border of 0 leaves no visible edge
            // around the glow.
            EXPECT_EQ(g.at(x, 0), 0) << n;
            EXPECT_EQ(g.at(x, g.height - 1), 0) << n;
        }
        for (int y = 0; y < g.height; ++y) {
            EXPECT_EQ(g.at(0, y), 0) << n;
            EXPECT_EQ(g.at(g.width - 1, y), 0) << n;
        }
        // Brightest pixel near the centre (the ring's centre is dark, its rim is not).
        int best = -1, bx = 0, by = 0;
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int i = g.at(x, y);
                const int sum = g.palette[i * 3] + g.palette[i * 3 + 1] + g.palette[i * 3 + 2];
                // Starting from -1 lets even a black pixel be taken first, and the strict
                // comparison keeps the first of several equally bright pixels in row order.
                if (sum > best) {
                    best = sum;
                    bx = x;
                    by = y;
                }
            }
        // The brightest pixel must reach 150 of the possible 189, and it must lie within three
        // tenths of the size from the middle: for a glow 300 wide, less than 90 columns away.
        EXPECT_GE(best, 150) << n;
        EXPECT_LT(std::abs(bx - g.width / 2), g.width * 3 / 10) << n;
        EXPECT_LT(std::abs(by - g.height / 2), g.height * 3 / 10) << n;
        for (const auto& other : seen) EXPECT_NE(other, g.pixels) << n;
        seen.push_back(g.pixels);
    }
}

TEST_F(FirstHalf, ForgingAgainGivesTheSameBytes)
{
    std::vector<data::ArchiveMember> again;
    // The second run happens in the same process, so state left behind by the first one would show
    // up as different bytes, just as unseeded randomness would.
    forge::forgeFirstHalfMembers(again);
    // This has to be fatal, since the loop uses one index for both lists and would read past the
    // end of a shorter one.
    ASSERT_EQ(again.size(), members_->size());
    for (size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].name, (*members_)[i].name);
        // The comparison is made inside EXPECT_TRUE so that a failure reports the member's name
        // and not a dump of its bytes.
        EXPECT_TRUE(again[i].bytes == (*members_)[i].bytes) << again[i].name;
    }
}

TEST_F(FirstHalf, EveryPictureRoundTripsThroughPng)
{
    for (const auto& m : *members_) {
        // Palettes and cubes are skipped. The length is tested first because size() - 4 would wrap
        // around for a shorter name and make substr throw.
        if (m.name.size() < 4 || m.name.substr(m.name.size() - 4) != ".scx") continue;
        std::vector<uint8_t> png, back;
        std::string error;
        ASSERT_TRUE(pack::scxToPng(m.bytes, png, error)) << m.name << ": " << error;
        ASSERT_TRUE(pack::pngToScx(png, false, back, error)) << m.name << ": " << error;
        // The whole member must come back, header and palette included, so a picture that merely
        // looks the same is not enough.
        EXPECT_TRUE(back == m.bytes) << m.name;
    }
}
