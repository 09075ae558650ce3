// The text effects, the cool effect and the credits run by the real timeline
// loop, the real sound kit and a fixture module, in lockstep: what the screen
// and the DAC show at each refresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/precalc.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "effects/analtext.h"
#include "effects/cool.h"
#include "effects/credits.h"
#include "forge/xm_writer.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"
#include "platform/vga.h"
#include "support/effect_frame.h"
#include "show/lockstep.h"
#include "support/temp_archive.h"

using testing_support::solidPicture;
using testing_support::TempArchive;

namespace {

constexpr uint8_t Light = 250;
constexpr uint8_t Dark = 4;
constexpr int Rows = 64;

// What one scan-out showed, boiled down.
struct Seen {
    uint32_t refresh;
    uint32_t position;  // the music position the show last read
    uint32_t row;
    long light;  // pixels of the text's light colour
    long dark;
    std::vector<uint8_t> dac;
    uint8_t centre;  // the pixel at (160, 150)
    uint32_t checksum;
};

class WatchingHost final : public platform::Host {
public:
    std::vector<Seen> seen;
    void setVideoMode(int) override {}
    void retrace(const platform::ScanOut& s) override
    {
        uint32_t sum = 0;
        for (int i = 0; i < 64000; ++i) sum = sum * 31 + s.screen[i];
        seen.push_back({s.refresh, core::musicPosition, core::musicRow, std::count(s.screen, s.screen + 64000, Light),
                        std::count(s.screen, s.screen + 64000, Dark), std::vector<uint8_t>(s.dac, s.dac + 768),
                        s.screen[150 * 320 + 160], sum});
    }
    bool hasAudioOutput() const override { return true; }
    bool wantsAudio() const override { return false; }
    void audio(const int16_t*, size_t) override {}
    bool nextKey(int&) override { return false; }
};

// A silent module: `orders` patterns of 64 rows, a sync command on every row
// that syncRow() picks.
std::vector<uint8_t> fixtureModule(int orders, const std::function<bool(int order, int row)>& syncRow, int speed = 2)
{
    forge::XmModule m;
    m.channels = 2;
    m.speed = static_cast<uint16_t>(speed);
    m.bpm = 125;
    for (int o = 0; o < orders; ++o) {
        forge::XmPattern p;
        p.rows = Rows;
        p.cells.resize(Rows * 2);
        for (int r = 0; r < Rows; ++r)
            if (syncRow(o, r)) {
                p.cells[r * 2 + 1].effect = 32;  // W
                p.cells[r * 2 + 1].param = static_cast<uint8_t>(r);
            }
        m.patterns.push_back(p);
        m.orders.push_back(static_cast<uint8_t>(o));
    }
    return forge::writeXm(m);
}

// Palette of the fixture textures: greys, black at 4 and 5, white at 250.
std::vector<uint8_t> texturePalette(int shift)
{
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; ++i) p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = static_cast<uint8_t>(10 + (i + shift) % 40);
    std::memset(&p[Light * 3], 63, 3);
    std::memset(&p[Dark * 3], 0, 3);
    std::memset(&p[5 * 3], 0, 3);
    return p;
}

// A 256 x 256 texture of colours base..base+63 that shows where the warp
// moves it.
constexpr int FirstBase = 10;
constexpr int SecondBase = 140;
data::ArchiveMember patternTexture(const std::string& name, int base, int shift)
{
    std::vector<uint8_t> pixels(65536);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) pixels[y * 256 + x] = static_cast<uint8_t>(base + ((x / 8 + y / 8) & 63));
    return {name, data::encodeScx(256, 256, texturePalette(shift).data(), pixels.data())};
}

// The tunnel's colour cube: black and white apart, everything else 100.
std::vector<uint8_t> tunnelCube()
{
    std::vector<uint8_t> cube(262144, 100);
    cube[0] = Dark;
    cube[262143] = Light;
    return cube;
}

std::vector<uint32_t> syncRefreshes;
void watchedAnaltextSync()
{
    syncRefreshes.push_back(platform::pcRefreshCount());
    effects::analtextOnSync();
}
void watchedCreditsSync()
{
    syncRefreshes.push_back(platform::pcRefreshCount());
    effects::creditsOnSync();
}
void startWatchedAnaltext()
{
    effects::analtextStart();
    core::setSyncHook(watchedAnaltextSync);
}
void startWatchedCredits()
{
    effects::creditsStart();
    core::setSyncHook(watchedCreditsSync);
}

class SecondHalfLockstep : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::freshLockstepPc();
        gfx::textReset();
        effects::coolReset();
        effects::analtextReset();
        syncRefreshes.clear();
        testing_support::attachLockstepPc(host, back);
        dir = testing_support::tempPath("show");
        std::filesystem::create_directories(dir);
        savedFont = gfx::FontPicture;
    }
    void TearDown() override
    {
        testing_support::releaseLockstepPc();
        gfx::textReset();
        effects::coolReset();
        effects::analtextReset();
        gfx::FontPicture = savedFont;
        gfx::BackBuffer = gfx::DrawTarget = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // The start-up's order, cut down to what these effects need, then the loop.
    void run(const std::vector<uint8_t>& module, const core::TimelineEvent* table)
    {
        testing_support::writeBytes(dir / "module.xm", module);
        TempArchive archive({patternTexture("textures\\cool.scx", FirstBase, 0),
                             patternTexture("textures\\cool2.scx", SecondBase, 7),
                             solidPicture("textures\\tunnel.scx", 256, 256, 40, texturePalette(0)),
                             {"ccbs\\analtext.pal", texturePalette(0)},
                             {"ccbs\\analtext.ccb", tunnelCube()},
                             solidPicture("graffa\\font.scx", 320, 10, 2)});
        ASSERT_TRUE(archive.opened());
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        ::testing::internal::CaptureStdout();  // the card's lines
        const bool started = core::startSound();
        ::testing::internal::GetCapturedStdout();
        std::filesystem::current_path(previous);
        ASSERT_TRUE(started);
        core::precalcTables();
        effects::analtextLoad();
        effects::coolLoad();
        effects::creditsLoad();
        data::loadPicture(gfx::FontPicture, "graffa\\font.scx");
        platform::setVideoMode(0x13);
        core::startMusic();
        core::runTimeline(table);
        core::stopSound();
    }

    // The first scan-out after `from` whose light count differs from the one before.
    const Seen* firstChangeAfter(uint32_t from) const
    {
        for (size_t i = 1; i < host.seen.size(); ++i)
            if (host.seen[i].refresh > from && host.seen[i].light != host.seen[i - 1].light) return &host.seen[i];
        return nullptr;
    }
    const Seen& at(uint32_t refresh) const
    {
        for (const Seen& s : host.seen)
            if (s.refresh == refresh) return s;
        static const Seen none{};
        ADD_FAILURE() << "no scan-out at refresh " << refresh;
        return none;
    }

    WatchingHost host;
    std::vector<uint8_t> back;
    std::filesystem::path dir;
    data::Picture savedFont;
};

TEST_F(SecondHalfLockstep, LinesAppearOneRefreshAfterTheirSync)
{
    // Text tunnel over orders 0 and 1 (a sync every 4 rows), credits over
    // orders 2 and 3 (every 2 rows, once the credits have started).
    const core::TimelineEvent table[] = {
        {0, 0, startWatchedAnaltext},
        {0, 0, gfx::startFadeIn},
        {2, 0, effects::analtextStop},
        {2, 0, startWatchedCredits},
        {2, 0, gfx::startFadeIn},
        {4, 0, effects::creditsStop},
        {4, 0, nullptr},
    };
    run(fixtureModule(5, [](int o, int r) { return o < 2 ? r % 4 == 2 : o < 4 && r % 2 == 1 && (o == 3 || r >= 3); }),
        table);

    const size_t tunnelSyncs = 32;
    ASSERT_EQ(syncRefreshes.size(), tunnelSyncs + 63);

    // The tunnel merges before it prints: the fifth sync's line ("  if le
    // main") is drawn one pass later and seen one refresh after that.
    const uint32_t fifth = syncRefreshes[4];
    const Seen* line = firstChangeAfter(syncRefreshes[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->refresh, fifth + 2);
    EXPECT_EQ(line->light, 8 * 10 * 10);
    EXPECT_EQ(at(fifth + 1).light, 0);
    // Every sync also flashes: the DAC is whitened in the very refresh.
    EXPECT_EQ(at(fifth).dac[Light * 3], 62);
    EXPECT_EQ(at(fifth).dac[10 * 3], 62);

    // The credits print before they merge: the line is on the screen one
    // refresh after its sync, the first at y = 10 and column 60.
    const uint32_t first = syncRefreshes[tunnelSyncs];
    EXPECT_EQ(at(first).light, 0);
    EXPECT_GT(at(first + 1).light, 0);
    for (size_t i = 1; i < 17; ++i) {
        const uint32_t sync = syncRefreshes[tunnelSyncs + i];
        const bool blank = std::strcmp(effects::CreditsLines[i].text, " ") == 0;
        EXPECT_EQ(at(sync).light, at(sync - 1).light) << "entry " << i;
        if (blank) {
            EXPECT_EQ(at(sync + 1).light, at(sync).light) << "entry " << i;
        } else {
            EXPECT_GT(at(sync + 1).light, at(sync).light) << "entry " << i;
        }
    }
    // Entry 27 wipes page one in the frame that handles it.
    const uint32_t wipe = syncRefreshes[tunnelSyncs + 27];
    EXPECT_GT(at(wipe).light, 0);
    EXPECT_EQ(at(wipe + 1).light, 0);
    EXPECT_EQ(at(wipe + 1).dark, 0);
}

TEST_F(SecondHalfLockstep, CoolFadesOutAtRowFortyNineAndReturnsWithTheSecondTexture)
{
    // The cool effect's stretch of the timeline, moved to orders 0 to 3.
    const core::TimelineEvent table[] = {
        {0, 0, effects::coolStart}, {1, 49, gfx::startFastFadeOut}, {2, 0, effects::coolSwitch},
        {2, 0, gfx::startFadeIn},   {4, 0, effects::coolStop},      {4, 0, nullptr},
    };
    // At the show's speed, so that the fast fade has its 64 refreshes before order 2.
    run(fixtureModule(
            5, [](int, int) { return false; }, 6),
        table);

    const std::vector<uint8_t> first = texturePalette(0), second = texturePalette(7);
    size_t shown = 0;
    while (shown < host.seen.size() && host.seen[shown].dac != first) ++shown;
    size_t i = shown;
    while (i < host.seen.size() && host.seen[i].dac == first) ++i;
    ASSERT_LT(i, host.seen.size());
    ASSERT_GT(i, shown + 100);
    // The fade starts in the pass that first reads order 1 row 49; the refresh
    // after it steps the DAC, and the one after that shows it.
    EXPECT_EQ(host.seen[i - 1].position, 1u);
    EXPECT_EQ(host.seen[i - 1].row, 49u);
    EXPECT_LT(host.seen[i - 2].position * 64 + host.seen[i - 2].row, 64u + 49u);
    for (size_t k = shown; k < i; ++k) EXPECT_LT(host.seen[k].centre, FirstBase + 64) << k;

    // 64 steps of 4 levels to black, black until the switch.
    const size_t black = i + 63;
    ASSERT_LT(black + 1, host.seen.size());
    EXPECT_EQ(std::count(host.seen[black].dac.begin(), host.seen[black].dac.end(), 0), 768);
    EXPECT_NE(std::count(host.seen[black - 1].dac.begin(), host.seen[black - 1].dac.end(), 0), 768);
    size_t back = black;
    while (back < host.seen.size() && host.seen[back].position < 2) ++back;
    ASSERT_LT(back, host.seen.size());
    for (size_t k = black; k < back; ++k)
        EXPECT_EQ(std::count(host.seen[k].dac.begin(), host.seen[k].dac.end(), 0), 768) << k;

    // Back from black over 256 refreshes with the second palette.
    size_t restored = back;
    while (restored < host.seen.size() && host.seen[restored].dac != second) ++restored;
    ASSERT_LT(restored, host.seen.size());
    EXPECT_EQ(restored - back, 257u);
    // The pass that switches has drawn its frame before the switch.
    EXPECT_LT(host.seen[back].centre, FirstBase + 64);
    for (size_t k = back + 1; k < host.seen.size(); ++k) EXPECT_GE(host.seen[k].centre, SecondBase) << k;

    // The warp keeps moving through it all.
    for (size_t k : {i / 2, black + 5, restored + 5}) EXPECT_NE(host.seen[k].checksum, host.seen[k + 1].checksum) << k;
}

TEST_F(SecondHalfLockstep, CreditsWarpRunsOnAfterTheLastPage)
{
    effects::coolSwitch();  // the credits come after the cool effect
    const core::TimelineEvent table[] = {
        {0, 0, startWatchedCredits},
        {0, 0, gfx::startFadeIn},
        {3, 0, effects::creditsStop},
        {3, 0, nullptr},
    };
    // 48 syncs: both pages and three more.
    run(fixtureModule(4, [](int o, int r) { return r % 2 == 1 && (o == 0 ? r >= 3 : o == 1 && r < 34); }), table);
    ASSERT_EQ(syncRefreshes.size(), 48u);
    EXPECT_EQ(gfx::TextPrinter.index, 45u);

    const uint32_t last = syncRefreshes[44];
    size_t checked = 0;
    for (size_t k = 1; k < host.seen.size(); ++k) {
        if (host.seen[k].refresh <= last + 1) continue;
        EXPECT_EQ(host.seen[k].light, 0) << host.seen[k].refresh;
        EXPECT_EQ(host.seen[k].dark, 0) << host.seen[k].refresh;
        EXPECT_NE(host.seen[k].checksum, host.seen[k - 1].checksum) << host.seen[k].refresh;
        ++checked;
    }
    EXPECT_GT(checked, 100u);
}

}  // namespace
