/*
 * Sends twelve refreshes of picture and sound through a WebSeek wrapped round a FastForward, and
 * checks on a recording host at the far end which of them come out.
 */
#include "host/web/web_seek.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

// The page's side of the yield; here, nobody to yield to.
extern "C" void dadado_web_seeking(uint32_t) {}

namespace {

// Keeps refresh numbers in order of arrival, so a frame let through early, twice or out of turn
// fails the comparison.
class Shown final : public platform::Host {
public:
    void setVideoMode(int) override {}
    void retrace(const platform::ScanOut& shown) override { refreshes.push_back(shown.refresh); }
    bool hasAudioOutput() const override { return true; }
    void audio(const int16_t*, size_t frames) override { audioFrames += frames; }
    bool nextKey(int&) override { return false; }
    std::vector<uint32_t> refreshes;
    size_t audioFrames = 0;
};

TEST(WebSeek, ThePageSeesNothingBeforeThePointAndEveryRefreshFromIt)
{
    Shown page;
    host::ShowPoint point;
    ASSERT_TRUE(host::parseShowPoint("0.1s", point));  // refresh 8 (7 starts at 0.0999 s)
    host::FastForward ahead(page, point);
    host::WebSeek seek(ahead);
    platform::Host& show = seek;
    std::array<uint8_t, 64000> screen{};
    std::array<uint8_t, 768> dac{};
    std::array<int16_t, 2 * 685> samples{};
    for (uint32_t n = 0; n < 12; ++n) {
        show.retrace({screen.data(), dac.data(), n, -1, -1});
        show.audio(samples.data(), 685);
    }
    EXPECT_EQ(page.refreshes, (std::vector<uint32_t>{8, 9, 10, 11}));
    // Sound is held back with the picture: of twelve blocks, only the four sent after refreshes 8
    // to 11 count.
    EXPECT_EQ(page.audioFrames, 4u * 685);
    EXPECT_TRUE(ahead.reached());
}

}  // namespace
