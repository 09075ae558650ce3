// The fight's opening run by the real timeline loop and sound kit on fixture
// pictures, in lockstep: fighter T at half size, centred at x = -24, its
// visible run reading past the end of its source rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/timeline.h"
#include "core/timing.h"
#include "effects/fight.h"
#include "forge/xm_writer.h"
#include "gfx/screen.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/vga.h"
#include "show/lockstep.h"
#include "support/effect_frame.h"
#include "support/temp_archive.h"

namespace {

using testing_support::solidPicture;
using testing_support::TempArchive;

class ScreenHost final : public platform::Host {
public:
    std::vector<std::vector<uint8_t>> screens;
    void setVideoMode(int) override {}
    void retrace(const platform::ScanOut& s) override { screens.emplace_back(s.screen, s.screen + 64000); }
    bool hasAudioOutput() const override { return true; }
    bool wantsAudio() const override { return false; }
    void audio(const int16_t*, size_t) override {}
    bool nextKey(int&) override { return false; }
};

std::vector<uint8_t> silentModule(int orders)
{
    forge::XmModule m;
    m.channels = 2;
    m.speed = 2;
    m.bpm = 125;
    for (int o = 0; o < orders; ++o) {
        forge::XmPattern p;
        p.rows = 64;
        p.cells.resize(64 * 2);
        m.patterns.push_back(p);
        m.orders.push_back(static_cast<uint8_t>(o));
    }
    return forge::writeXm(m);
}

constexpr int TWidth = 116;
constexpr int THeight = 40;
constexpr uint8_t Background = 1;
constexpr uint8_t Body = 60;

// Fighter T: column 0 of row y is 200 + y, every other pixel the body colour.
data::ArchiveMember fighterT()
{
    std::vector<uint8_t> pixels(static_cast<size_t>(TWidth) * THeight, Body);
    for (int y = 0; y < THeight; ++y) pixels[static_cast<size_t>(y) * TWidth] = static_cast<uint8_t>(200 + y);
    std::vector<uint8_t> palette(768, 20);
    return {"graffa\\tomra.scx", data::encodeScx(TWidth, THeight, palette.data(), pixels.data())};
}

}  // namespace

TEST(FightLockstep, KeyedSpanCrossingARowEndDrawsTheNextRowsPixels)
{
    testing_support::freshLockstepPc();
    effects::fightReset();
    ScreenHost host;
    std::vector<uint8_t> back;
    testing_support::attachLockstepPc(host, back);
    const auto dir = testing_support::tempPath("fight");
    std::filesystem::create_directories(dir);
    testing_support::writeBytes(dir / "module.xm", silentModule(2));
    {
        TempArchive archive({solidPicture("graffa\\kelda.scx", 20, 20, 9), fighterT(),
                             solidPicture("graffa\\fight.scx", 320, 200, Background)});
        ASSERT_TRUE(archive.opened());
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        ::testing::internal::CaptureStdout();
        const bool started = core::startSound();
        ::testing::internal::GetCapturedStdout();
        std::filesystem::current_path(previous);
        ASSERT_TRUE(started);
        effects::fightLoad();
        const core::TimelineEvent table[] = {{0, 0, effects::fightStart}, {1, 0, effects::fightStop}, {1, 0, nullptr}};
        platform::setVideoMode(0x13);
        core::startMusic();
        core::runTimeline(table);
        core::stopSound();
    }

    // The box runs from x = -53 to 5: the run starts at column 0 at source
    // column 2 + 2 * 53 = 108 and steps two columns a pixel, so its fifth
    // pixel reads column 116, one past the row: column 0 of the next row.
    // Rows 90 to 108 read source rows 2, 4, ... 38.
    ASSERT_GT(host.screens.size(), 50u);
    const std::vector<uint8_t>& screen = host.screens[40];
    for (int y = 90; y <= 108; ++y) {
        SCOPED_TRACE(y);
        const int sourceRow = 2 + 2 * (y - 90);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(screen[y * 320 + x], Body);
        EXPECT_EQ(screen[y * 320 + 4], 200 + sourceRow + 1);
        EXPECT_EQ(screen[y * 320 + 5], Background);
    }
    EXPECT_EQ(screen[89 * 320 + 4], Background);
    EXPECT_EQ(screen[109 * 320 + 4], Background);
    // T stays where it stands while K hops: later frames show the same run.
    for (size_t later : {41ul, host.screens.size() - 2})
        for (int y = 80; y < 120; ++y)
            for (int x = 0; x < 10; ++x) ASSERT_EQ(host.screens[later][y * 320 + x], screen[y * 320 + x]) << later;

    testing_support::releaseLockstepPc();
    effects::fightReset();
    gfx::BackBuffer = gfx::DrawTarget = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
