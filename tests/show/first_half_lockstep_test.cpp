// The still picture and the textured effect run by the real timeline loop, the
// real sound kit and a fixture module, in lockstep: what the screen and the DAC
// show at each refresh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/precalc.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "effects/glow.h"
#include "effects/rave.h"
#include "effects/still.h"
#include "effects/textured.h"
#include "forge/xm_writer.h"
#include "gfx/screen.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"
#include "platform/vga.h"
#include "show/lockstep.h"
#include "support/temp_archive.h"

namespace {

struct Seen {
    uint32_t refresh;
    int32_t position;
    int32_t row;
    std::vector<uint8_t> screen;
    std::vector<uint8_t> dac;
};

class KeepingHost final : public platform::Host {
public:
    std::vector<Seen> seen;

    void setVideoMode(int) override {}
    void retrace(const platform::ScanOut& s) override
    {
        seen.push_back({s.refresh, s.musicPosition, s.musicRow, std::vector<uint8_t>(s.screen, s.screen + 64000),
                        std::vector<uint8_t>(s.dac, s.dac + 768)});
    }
    bool hasAudioOutput() const override { return true; }
    bool wantsAudio() const override { return false; }
    void audio(const int16_t*, size_t) override {}
    bool nextKey(int&) override { return false; }
};

// A silent module of `orders` 64-row patterns with a sync command on every row
// that syncRow() picks.
std::vector<uint8_t> fixtureModule(int orders, const std::function<bool(int, int)>& syncRow)
{
    forge::XmModule m;
    m.channels = 2;
    m.speed = 2;
    m.bpm = 125;
    for (int o = 0; o < orders; ++o) {
        forge::XmPattern p;
        p.rows = 64;
        p.cells.resize(64 * 2);
        for (int r = 0; r < 64; ++r)
            if (syncRow(o, r)) {
                p.cells[r * 2 + 1].effect = 32;  // W: the sync command
                p.cells[r * 2 + 1].param = static_cast<uint8_t>(r);
            }
        m.patterns.push_back(p);
        m.orders.push_back(static_cast<uint8_t>(o));
    }
    return forge::writeXm(m);
}

// A picture whose palette holds 63s, so that any scaling shows.
data::ArchiveMember picture(const std::string& name, int w, int h, int seed)
{
    std::vector<uint8_t> palette(768), pixels(static_cast<size_t>(w) * h);
    for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>((i * 7 + seed) % 64);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 31 + i / 320 + seed) % 256);
    return {name, data::encodeScx(w, h, palette.data(), pixels.data())};
}
std::vector<uint8_t> paletteOf(const data::ArchiveMember& m) { return {m.bytes.begin() + 10, m.bytes.begin() + 778}; }
std::vector<uint8_t> pixelsOf(const data::ArchiveMember& m) { return {m.bytes.begin() + 778, m.bytes.end()}; }

std::vector<uint8_t> whitened(const std::vector<uint8_t>& palette, int level)
{
    std::vector<uint8_t> out(768);
    for (int i = 0; i < 768; ++i) out[i] = static_cast<uint8_t>((palette[i] * level + 63 * (255 - level)) >> 8);
    return out;
}

std::vector<uint32_t> syncRefreshes;
void watchedFlash()
{
    syncRefreshes.push_back(platform::pcRefreshCount());
    gfx::startWhiteFlash();
}
void startWatchedTextured()
{
    effects::texturedStart();
    core::setSyncHook(watchedFlash);
}

class FirstHalfLockstep : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing_support::freshLockstepPc();
        effects::raveReset();
        syncRefreshes.clear();
        testing_support::attachLockstepPc(host, back);
        dir = testing_support::tempPath("first-half");
        std::filesystem::create_directories(dir);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous);
        data::closeArchive();
        testing_support::releaseLockstepPc();
        effects::raveReset();
        effects::glowReset();
        gfx::BackBuffer = gfx::DrawTarget = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // What the start-up does for these effects, then the loop.
    void run(const std::vector<uint8_t>& module, const std::vector<data::ArchiveMember>& members,
             const core::TimelineEvent* table)
    {
        testing_support::writeBytes(dir / "module.xm", module);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(data::buildArchive(members, bytes, error)) << error;
        testing_support::writeBytes(dir / "dadado", bytes);
        ASSERT_TRUE(data::openArchive("dadado"));
        ::testing::internal::CaptureStdout();
        const bool started = core::startSound();
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(started);
        core::precalcTables();
        effects::raveLoad();
        effects::stillLoad();
        effects::texturedLoad();
        platform::setVideoMode(0x13);
        core::startMusic();
        core::runTimeline(table);
        core::stopSound();
    }

    KeepingHost host;
    std::vector<uint8_t> back;
    std::filesystem::path dir, previous;
};

TEST_F(FirstHalfLockstep, StillPictureHoldsThroughItsPattern)
{
    const auto rave = picture("graffa\\raveon.scx", 320, 200, 1);
    const auto still = picture("graffa\\kivo.scx", 320, 200, 2);
    const core::TimelineEvent table[] = {
        {0, 0, effects::raveStart}, {1, 0, effects::raveStop}, {1, 0, effects::stillStart},
        {2, 0, effects::stillStop}, {2, 0, nullptr},
    };
    // Sync commands all through: with no hook installed they change nothing.
    run(fixtureModule(3, [](int, int r) { return r % 8 == 3; }), {rave, still}, table);

    const auto pixels = pixelsOf(still), palette = paletteOf(still);
    size_t first = 0;
    while (first < host.seen.size() && host.seen[first].screen != pixels) ++first;
    ASSERT_LT(first, host.seen.size());
    // It goes up in the pass after the rave's stop, at order 1 row 0, at once
    // with its own palette: never its pixels in the rave's colours.
    EXPECT_EQ(host.seen[first].position, 1);
    EXPECT_EQ(host.seen[first].row, 0);
    EXPECT_EQ(host.seen[first - 1].screen, pixelsOf(rave));
    size_t held = 0;
    for (size_t k = first; k < host.seen.size(); ++k, ++held) {
        ASSERT_EQ(host.seen[k].screen, pixels) << host.seen[k].refresh;
        ASSERT_EQ(host.seen[k].dac, palette) << host.seen[k].refresh;
    }
    EXPECT_GT(held, 150u);  // a whole pattern
    EXPECT_EQ(host.seen.back().position, 2);
}

TEST_F(FirstHalfLockstep, TexturedFlashesWhiteOnEachSyncAndSettlesInNineRefreshes)
{
    const auto texture = picture("textures\\kivo.scx", 256, 256, 3);
    const core::TimelineEvent table[] = {
        {0, 0, startWatchedTextured},
        {1, 32, effects::texturedStop},
        {1, 32, nullptr},
    };
    // The syncs stand 12 to 16 rows (some 35 refreshes) apart, so every flash
    // ends before the next begins; a flash started during one restarts it
    // (ScreenTest.WhiteFlashStartedDuringAFlashRestartsAtLevelZero).
    run(fixtureModule(2, [](int o, int r) { return (o == 0 && r % 16 == 8) || (o == 1 && r == 4); }), {texture}, table);

    const auto palette = paletteOf(texture);
    ASSERT_EQ(syncRefreshes.size(), 5u);
    auto at = [&](uint32_t refresh) -> const Seen& {
        for (const Seen& s : host.seen)
            if (s.refresh == refresh) return s;
        static const Seen none{};
        ADD_FAILURE() << "no scan-out at refresh " << refresh;
        return none;
    };
    for (uint32_t sync : syncRefreshes) {
        SCOPED_TRACE(sync);
        EXPECT_EQ(at(sync - 1).dac, palette);
        // Whitened at 0, 32, ... 224, one level a refresh from the sync's own.
        for (int k = 0; k < 8; ++k) EXPECT_EQ(at(sync + k).dac, whitened(palette, 32 * k)) << k;
        EXPECT_EQ(at(sync).dac, std::vector<uint8_t>(768, 62));
        EXPECT_EQ(at(sync + 8).dac, palette);
        EXPECT_EQ(at(sync + 20).dac, palette);
    }
    // The swirl keeps moving underneath.
    EXPECT_NE(at(syncRefreshes[0] + 2).screen, at(syncRefreshes[0] + 3).screen);
}

}  // namespace
