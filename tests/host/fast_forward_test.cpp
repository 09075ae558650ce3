/*
 * Checks that a show can be run ahead silently to a chosen point and only then handed to the real
 * host. A scripted show plays into FastForward, which wraps a recording host, and the tests
 * compare what came through with the refresh where the start point falls. That point is either a
 * music position and row or a time counted in refreshes, and the two text parsers that produce it
 * are tested on their own.
 */
#include "host/fast_forward.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Remembers what reached it.
class Recording final : public platform::Host {
public:
    std::vector<uint32_t> retraces;
    std::vector<int> modes;
    size_t audioFrames = 0;
    int finished = 0;
    void setVideoMode(int mode) override { modes.push_back(mode); }
    void retrace(const platform::ScanOut& shown) override { retraces.push_back(shown.refresh); }
    bool hasAudioOutput() const override { return true; }
    void audio(const int16_t*, size_t frames) override { audioFrames += frames; }
    // Delivers a single key: the post-decrement makes the first call true and later ones false.
    bool nextKey(int& key) override
    {
        key = 'k';
        return keys-- > 0;
    }
    void finish() override { ++finished; }
    int keys = 1;
};

// A show whose music goes two rows per refresh from refresh 10 on.
void play(platform::Host& host, uint32_t refreshes)
{
    std::array<uint8_t, 64000> screen{};
    std::array<uint8_t, 768> dac{};
    // 685 stereo frames, two samples each; audio() is given the frame count, not the sample count.
    std::array<int16_t, 2 * 685> samples{};
    host.setVideoMode(0x13);
    for (uint32_t n = 0; n < refreshes; ++n) {
        // Before the music starts both stay at -1, which must not count as having reached even
        // position 0:0.
        int32_t position = -1, row = -1;
        if (n >= 10) {
            // Rows are numbered straight through with 64 to a position: refresh 42 gives key 64,
            // which is 1:00.
            const uint32_t key = (n - 10) * 2;
            position = static_cast<int32_t>(key / 64);
            row = static_cast<int32_t>(key % 64);
        }
        host.retrace({screen.data(), dac.data(), n, position, row});
        // Sound follows the picture of the same refresh, so the refresh that opens the gate brings
        // its audio too and both totals cover 200 - firstShown refreshes.
        if (n >= 10) host.audio(samples.data(), 685);
    }
    host.setVideoMode(0x03);
    host.finish();
}

TEST(FastForward, NothingReachesTheHostBeforeThePosition)
{
    struct Case {
        int32_t position, row;
        uint32_t firstShown;
    };
    // 1:00 is key 64, reached 32 refreshes after the music starts; 0:05 lies
    // between two rows the show reads (4 and 6), so the later one starts it.
    for (const Case& c : {Case{0, 0, 10}, Case{1, 0, 42}, Case{0, 5, 13}, Case{2, 63, 10 + 96}}) {
        // Declared before the wrapper that refers to it, and new for each case so the counts start
        // at zero.
        Recording inner;
        host::FastForward from(inner, c.position, c.row);
        play(from, 200);
        ASSERT_FALSE(inner.retraces.empty());
        EXPECT_EQ(inner.retraces.front(), c.firstShown) << c.position << ":" << c.row;
        EXPECT_EQ(inner.retraces.size(), 200 - c.firstShown);
        EXPECT_EQ(inner.audioFrames, 685 * (200 - c.firstShown));
        // The graphics mode is set before the start point and must still arrive, or the host would
        // show pictures without it.
        EXPECT_EQ(inner.modes, (std::vector<int>{0x13, 0x03}));
        EXPECT_EQ(inner.finished, 1);
    }
}

TEST(FastForward, APositionPastTheEndShowsNothing)
{
    Recording inner;
    // A hundred refreshes get only as far as key 178, position 2 row 50, well short of 40.
    host::FastForward from(inner, 40, 0);
    play(from, 100);
    EXPECT_FALSE(from.reached());
    EXPECT_TRUE(inner.retraces.empty());
    EXPECT_EQ(inner.audioFrames, 0u);
    // Keys (a window's close button) still get through while it runs ahead.
    int key = 0;
    EXPECT_TRUE(from.nextKey(key));
}

TEST(FastForward, PositionTakesPositionAndOptionalRow)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t position, row;
    };
    for (const Case& c :
         {Case{"12", true, 12, 0}, Case{"12:32", true, 12, 32}, Case{"0:0", true, 0, 0}, Case{"255:63", true, 255, 63},
          Case{"256", false, 0, 0}, Case{"3:64", false, 0, 0}, Case{"-1", false, 0, 0}, Case{"3:", false, 0, 0},
          Case{":3", false, 0, 0}, Case{"3:4:5", false, 0, 0}, Case{"x", false, 0, 0}, Case{"", false, 0, 0},
          Case{"3 ", false, 0, 0}}) {
        // Values no position can have, so a parser that accepts "12" without setting the row to 0
        // is caught.
        int32_t p = -7, r = -7;
        EXPECT_EQ(host::parseMusicPosition(c.text, p, r), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(p, c.position) << c.text;
            EXPECT_EQ(r, c.row) << c.text;
        }
    }
}

// Times are show time: refresh n starts at n * 1796 / 125875 s, and a time
// stands for the first refresh that starts at or after it.
TEST(FastForward, ShowPointTakesPositionsAndTimes)
{
    struct Case {
        const char* text;
        bool ok;
        bool isTime;
        uint32_t refresh;
    };
    // Times round up: 10 s is 700.86 refreshes, giving 701. Refresh 1 starts at 0.014268123 s, so
    // 0.014268s still selects it while 0.01427s is just too late and selects 2. The trailing s is
    // what marks a time, so 12:32 is a position and 1:23.5 is neither.
    for (const Case& c :
         {Case{"0s", true, true, 0}, Case{"10s", true, true, 701}, Case{"1:23.5s", true, true, 5853},
          Case{"0:10.000s", true, true, 701}, Case{"0.014268s", true, true, 1}, Case{"0.01427s", true, true, 2},
          Case{"2:00s", true, true, 8411}, Case{"12:32", true, false, 0}, Case{"1:2s", false, false, 0},
          Case{"1:60s", false, false, 0}, Case{"s", false, false, 0}, Case{"1.s", false, false, 0},
          Case{"-1s", false, false, 0}, Case{"1:23.5", false, false, 0}, Case{"5ss", false, false, 0},
          Case{"5m", false, false, 0}, Case{"0.1234567s", false, false, 0}}) {
        host::ShowPoint point;
        ASSERT_EQ(host::parseShowPoint(c.text, point), c.ok) << c.text;
        // A rejected text leaves nothing to compare in the point.
        if (!c.ok) continue;
        EXPECT_EQ(point.isTime, c.isTime) << c.text;
        if (c.isTime) {
            EXPECT_EQ(point.refresh, c.refresh) << c.text;
        }
    }
}

// A time counts refreshes, whatever the music does.
TEST(FastForward, FromATimeStartsAtItsRefresh)
{
    Recording inner;
    host::ShowPoint point;
    // Refresh 8 comes before the music starts at 10, so the show has to open while the position is
    // still -1.
    ASSERT_TRUE(host::parseShowPoint("0.1s", point));  // 7.008 refreshes: refresh 8
    host::FastForward from(inner, point);
    play(from, 50);
    ASSERT_FALSE(inner.retraces.empty());
    EXPECT_EQ(inner.retraces.front(), 8u);
    EXPECT_EQ(inner.retraces.size(), 42u);
}

}  // namespace
