/*
 * Runs the timeline loop against a scripted music position and a recording host, without any
 * music. The script gives one (position, row) per pass, and the show's table, with its start
 * functions replaced, notes which record started in which pass. Some tests use a tiny table of
 * their own instead. Passes are counted by the position reader, so a loop that ends before reading
 * the position counts none. The script, the pass count and the notes are globals and must be set
 * back before each run.
 */
#include "core/timeline.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/timing.h"
#include "gfx/screen.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/vga.h"
#include "support/test_host.h"

using namespace core;

namespace {

// The music as the timeline reads it, one (position, row) per pass; the last
// entry repeats.
std::vector<std::pair<uint32_t, uint32_t>> script;
size_t pass = 0;
// (timeline index, pass) of every started record.
std::vector<std::pair<int, size_t>> started;

void scriptedPosition(uint32_t& position, uint32_t& row)
{
    // Past the end the last entry is held. The script must not be empty: size() - 1 would wrap
    // around and the index would fall outside it.
    const auto& now = script[std::min(pass, script.size() - 1)];
    position = now.first;
    row = now.second;
    ++pass;
}

// A start function takes no arguments, so the index is compiled in, which gives each record a
// function of its own.
template <int N>
void record()
{
    started.emplace_back(N, pass);
}

// The show's own table, each function replaced by one that records its index.
template <size_t... I>
std::vector<TimelineEvent> recordingTable(std::index_sequence<I...>)
{
    std::vector<TimelineEvent> table{{Timeline[I].order, Timeline[I].row, &record<static_cast<int>(I)>}...};
    // The end record keeps its null start, by which runTimeline knows the table is over; it is
    // given no length.
    table.push_back(Timeline[TimelineLength]);
    return table;
}

class TimelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::pcReset();
        timingReset();
        timelineReset();
        gfx::screenReset();
        platform::pcSetHost(&host);
        platform::setVideoMode(0x13);
        platform::pcSetRefreshHandler(testing_support::bareTimer);
        setMusicPositionSource(scriptedPosition);
        script.clear();
        started.clear();
        pass = 0;
        table = recordingTable(std::make_index_sequence<TimelineLength>{});
    }
    void TearDown() override
    {
        setMusicPositionSource(nullptr);
        platform::pcReset();
        timelineReset();
    }
    std::vector<size_t> passesOf(int first, int last) const
    {
        std::vector<size_t> out;
        for (const auto& [index, p] : started)
            if (index >= first && index <= last) out.push_back(p);
        return out;
    }
    testing_support::RecordingHost host;
    std::vector<TimelineEvent> table;
};

}  // namespace

TEST_F(TimelineTest, TableHasSixtyNineEventsInKeyOrderAndAnEndRecord)
{
    for (int i = 1; i < TimelineLength; ++i)
        EXPECT_LE(Timeline[i - 1].order * 64 + Timeline[i - 1].row, Timeline[i].order * 64 + Timeline[i].row) << i;
    for (int i = 0; i < TimelineLength; ++i) EXPECT_NE(Timeline[i].start, nullptr) << i;
    EXPECT_EQ(Timeline[TimelineLength].start, nullptr);
    EXPECT_EQ(Timeline[TimelineLength].order, 41);
    EXPECT_EQ(Timeline[39].order * 64 + Timeline[39].row, 704);
    EXPECT_EQ(Timeline[41].start, gfx::startFadeIn);
}

TEST_F(TimelineTest, WaitingKeyEndsTheShowAfterZeroPassesAndIsConsumed)
{
    script = {{0, 0}};
    platform::pushKey('k');
    runTimeline(table.data());
    // No position has been read, so the keyboard is checked before the first pass does any work;
    // the fade hook is installed all the same.
    EXPECT_EQ(pass, 0u);
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(platform::keyWaiting());
    EXPECT_EQ(retraceHook, gfx::fadeTick);
}

TEST_F(TimelineTest, KeyArrivingMidShowIsConsumed)
{
    script = {{0, 0}, {0, 1}, {0, 2}};
    // The script stays at (0, 2) while the table goes on to order 41, so without this key the show
    // would not end.
    host.keys.push_back({2, 'q'});
    runTimeline(table.data());
    EXPECT_FALSE(platform::keyWaiting());
    EXPECT_GT(pass, 0u);
    EXPECT_LT(pass, 10u);
}

TEST_F(TimelineTest, EveryRecordStartsOnceAndAKeyAfterTheEndIsNotConsumed)
{
    script = {{50, 0}};  // far past the end: every record is overdue
    runTimeline(table.data());
    ASSERT_EQ(started.size(), static_cast<size_t>(TimelineLength));
    for (int i = 0; i < TimelineLength; ++i) {
        EXPECT_EQ(started[i].first, i);
        EXPECT_EQ(started[i].second, static_cast<size_t>(i + 1)) << "one record per pass, none skipped";
    }
    // The end record is found on the pass after the last event.
    EXPECT_EQ(pass, static_cast<size_t>(TimelineLength + 1));

    timelineReset();
    pass = 0;
    started.clear();
    script = {{50, 0}};
    host.keys.push_back({host.seen + TimelineLength, 'z'});  // arrives in the pass that finds the end
    runTimeline(table.data());
    EXPECT_EQ(started.size(), static_cast<size_t>(TimelineLength));
    EXPECT_TRUE(platform::keyWaiting());
}

TEST_F(TimelineTest, RecordsWithTheSameKeyStartOnConsecutivePasses)
{
    // Order 11 row 0 (key 704): figureStop, analtextStart, startFadeIn.
    script = {{10, 63}, {10, 63}};
    // With the two entries above this makes 62 passes at key 703, more than the 39 that records 0
    // to 38 need at one per pass, so nothing overdue is left when pass 63 reads (11, 0).
    for (int i = 0; i < 60; ++i) script.push_back({10, 63});
    script.push_back({11, 0});
    script.push_back({11, 1});
    script.push_back({11, 2});
    script.push_back({11, 3});
    script.push_back({15, 0});
    host.keys.push_back({100, ' '});
    runTimeline(table.data());
    const std::vector<size_t> at704 = passesOf(39, 41);
    ASSERT_EQ(at704.size(), 3u);
    EXPECT_EQ(at704[1], at704[0] + 1);
    EXPECT_EQ(at704[2], at704[1] + 1);
    EXPECT_EQ(started[39].first, 39);
    EXPECT_EQ(started[41].first, 41);
}

TEST_F(TimelineTest, MusicJumpingAheadStartsOverdueRecordsOnePerPass)
{
    // Key 79 (below 80), then 130: records 4 to 7 (three pulses and a glitch).
    script = {{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 15}, {2, 2}};
    host.keys.push_back({12, ' '});
    runTimeline(table.data());
    const std::vector<size_t> jumped = passesOf(4, 7);
    ASSERT_EQ(jumped.size(), 4u);
    for (size_t i = 1; i < jumped.size(); ++i) EXPECT_EQ(jumped[i], jumped[i - 1] + 1);
    // The sixth entry, (2, 2), gives key 2 x 64 + 2 = 130, so records 4 to 7 start in passes 6 to
    // 9. Record 8 waits for 2 x 64 + 16 = 144.
    EXPECT_EQ(jumped[0], 6u);
    EXPECT_EQ(passesOf(8, 8).size(), 0u);  // order 2 row 16 is not due yet
}

TEST_F(TimelineTest, RowSixtyThreeIsBeforeTheNextPosition)
{
    // A key is position x 64 + row: (0, 63) is 63, (1, 0) is 64.
    const TimelineEvent mini[] = {{1, 0, record<0>}, {2, 0, nullptr}};
    script = {{0, 63}, {0, 63}, {0, 63}, {1, 0}};
    // The script holds at (1, 0) and does not come to the end record's (2, 0). A null start ends
    // the show as soon as it is next, whatever its key.
    runTimeline(mini);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].second, 4u) << "due only once the music reaches (1, 0)";
}

namespace {

int handlerCalls = 0;
void countingHandler() { ++handlerCalls; }
void installHandler() { setFrameHandler(countingHandler); }

}  // namespace

TEST_F(TimelineTest, InstalledHandlerRunsFromTheNextPass)
{
    handlerCalls = 0;
    const TimelineEvent mini[] = {{0, 0, installHandler}, {0, 5, nullptr}};
    // Pass 2 reads (0, 1) and already finds the end record, despite its (0, 5), so the handler is
    // counted once.
    script = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}};
    runTimeline(mini);
    // Installed in pass 1, it runs from pass 2 on, the pass that finds the end record.
    EXPECT_EQ(handlerCalls, static_cast<int>(pass) - 1);
}

TEST_F(TimelineTest, WaitFrameReturnsAtConsecutiveRefreshesAndCountersAdvance)
{
    const uint32_t before = platform::pcRefreshCount();
    waitFrame();
    waitFrame();
    EXPECT_EQ(platform::pcRefreshCount(), before + 2);
    // Set back after two waits, so it shows 10 at the end where the others show 12: one counter
    // can be restarted without disturbing the rest.
    tickCountB = 0;
    for (int i = 0; i < 10; ++i) waitFrame();
    EXPECT_EQ(frameCount, 12u);
    EXPECT_EQ(tickCountA, 12u);
    EXPECT_EQ(tickCountB, 10u);
    EXPECT_EQ(tickCountC, 12u);
}

namespace {

int syncCalls = 0;
void countingSync() { ++syncCalls; }

}  // namespace

TEST_F(TimelineTest, SyncWithoutHookDoesNothingAndWithHookRunsIt)
{
    syncCalls = 0;
    // With no hook set the call must simply return. The three numbers do not reach the hook, which
    // takes no arguments.
    onMusicSync(1, 2, 3);
    EXPECT_EQ(syncCalls, 0);
    setSyncHook(countingSync);
    onMusicSync(1, 2, 3);
    onMusicSync(4, 5, 6);
    EXPECT_EQ(syncCalls, 2);
    setSyncHook(nullptr);
    onMusicSync(7, 8, 9);
    EXPECT_EQ(syncCalls, 2) << "a hook taken away no longer runs";
}
