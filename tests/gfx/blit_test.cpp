/*
 * Checks copying of pixel blocks into a 320x200 frame of one byte a pixel, with clipping at the
 * edges and with colour 0 left out. The fixture points the global gfx::DrawTarget at a frame of
 * its own, so the blits, which take no destination, write where the tests can look. The tests then
 * compare the frame with the part of the block that should show.
 */
#include "gfx/blit.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "gfx/screen.h"

namespace {

class BlitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame.fill(0xEE);
        // The target is global, so the old one is kept for TearDown to put back before later tests
        // in the same program run.
        saved = gfx::DrawTarget;
        gfx::DrawTarget = frame.data();
    }
    void TearDown() override { gfx::DrawTarget = saved; }

    // A w x h block whose pixel (x, y) is 1 + (x + 7 * y) % 200, never 0.
    static std::vector<uint8_t> pattern(int w, int h)
    {
        std::vector<uint8_t> block(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) block[y * w + x] = static_cast<uint8_t>(1 + (x + 7 * y) % 200);
        return block;
    }
    static uint8_t patternAt(int x, int y) { return static_cast<uint8_t>(1 + (x + 7 * y) % 200); }

    int countChanged() const
    {
        int n = 0;
        // The background 0xEE is 238, above the pattern's highest value of 200, so a drawn pattern
        // pixel cannot pass for an untouched one.
        for (uint8_t v : frame) n += v != 0xEE;
        return n;
    }

    std::array<uint8_t, 64000> frame{};
    uint8_t* saved = nullptr;
};

TEST_F(BlitTest, ClipsAtEveryEdge)
{
    struct Case {
        int x, y, w, h;
        int destX, destY, width, height, sourceX, sourceY;
    };
    const Case cases[] = {
        {315, 195, 10, 10, 315, 195, 5, 5, 0, 0},  // bottom-right corner
        {-5, -5, 10, 10, 0, 0, 5, 5, 5, 5},        // top-left corner
        {-40, 0, 400, 10, 0, 0, 320, 10, 40, 0},   // wider than the frame
        {100, 50, 10, 10, 100, 50, 10, 10, 0, 0},  // wholly inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block at " << c.x << "," << c.y);
        frame.fill(0xEE);
        const auto block = pattern(c.w, c.h);
        gfx::blitOpaque(c.x, c.y, c.w, c.h, block.data());
        // The count catches pixels written outside the expected rectangle, which the loop below
        // does not look at.
        EXPECT_EQ(countChanged(), c.width * c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(frame[(c.destY + y) * 320 + c.destX + x], patternAt(c.sourceX + x, c.sourceY + y))
                    << "at " << x << "," << y;

        const gfx::ClippedBlock clip = gfx::clipToScreen(c.x, c.y, c.w, c.h);
        EXPECT_TRUE(clip.visible);
        EXPECT_EQ(clip.stride, c.w);
        // In the top-left case 5 rows of 10 and 5 columns are skipped, which gives 55.
        EXPECT_EQ(clip.sourceOffset, c.sourceY * c.w + c.sourceX);
    }
}

TEST_F(BlitTest, BlocksOutsideTheFrameDrawNothing)
{
    struct Case {
        int x, y, w, h;
    };
    // The first four only touch an edge: a block 10 wide at -10 ends at column -1.
    const Case cases[] = {{320, 0, 10, 10}, {0, 200, 10, 10}, {-10, 0, 10, 10},  {0, -10, 10, 10},
                          {5, 5, 0, 10},    {5, 5, 10, 0},    {-400, -300, 5, 5}};
    const auto block = pattern(10, 10);
    for (const Case& c : cases) {
        gfx::blitOpaque(c.x, c.y, c.w, c.h, block.data());
        gfx::blitKeyed(c.x, c.y, c.w, c.h, block.data());
        EXPECT_FALSE(gfx::clipToScreen(c.x, c.y, c.w, c.h).visible) << c.x << "," << c.y;
    }
    EXPECT_EQ(countChanged(), 0);
}

TEST_F(BlitTest, KeyedSkipsZeros)
{
    std::vector<uint8_t> zeros(100, 0);
    gfx::blitKeyed(10, 10, 10, 10, zeros.data());
    EXPECT_EQ(countChanged(), 0);

    // A checkerboard of 0 and 9, clipped on the left: only the 9s land.
    std::vector<uint8_t> board(100);
    for (int i = 0; i < 100; ++i) board[i] = ((i % 10 + i / 10) % 2) ? 9 : 0;
    gfx::blitKeyed(-3, 0, 10, 10, board.data());
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(frame[y * 320 + x], board[y * 10 + x + 3] ? 9 : 0xEE) << x << "," << y;
    // Seven of ten columns remain, and the rows hold four and three 9s in turn: 5 * 4 + 5 * 3.
    EXPECT_EQ(countChanged(), 35);
}

}  // namespace
