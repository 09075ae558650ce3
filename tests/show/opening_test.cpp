// The opening: the title fades in by polling the retrace, holds, fades out, and
// a key pressed meanwhile waits for the timeline, which ends the show at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "core/startup.h"
#include "data/archive.h"
#include "data/picture.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/vga.h"
#include "support/test_host.h"

namespace {

std::vector<uint8_t> scaled(const std::vector<uint8_t>& palette, int level)
{
    std::vector<uint8_t> out(768);
    for (int i = 0; i < 768; ++i) out[i] = static_cast<uint8_t>((palette[i] * level) >> 8);
    return out;
}

// Runs in a child process: the whole start-up on the default assets, a key
// arriving at refresh 100. Exits 0 when every check held.
void runOpening()
{
    if (chdir(DADADO_DATA_DIR) != 0) std::exit(10);
    testing_support::RecordingHost host;
    host.keys.push_back({100, ' '});
    platform::pcSetHost(&host);
    std::FILE* devnull = std::freopen("/dev/null", "w", stdout);
    (void)devnull;
    const int status = core::runShow();
    if (status != 0) std::exit(11);

    data::openArchive("dadado");
    data::Picture advice;
    data::loadPicture(advice, "graffa\\advice.scx");
    if (advice.empty()) std::exit(12);

    const auto& f = host.frames;
    // 128 waits of the fade-in, 70 of the hold, 128 of the fade-out; the key
    // then ends the timeline before its first wait.
    if (f.size() != 326) std::exit(13);
    // Refresh 0: the picture is in screen memory behind a black DAC.
    if (f[0].dac != std::vector<uint8_t>(768, 0) ||
        !std::equal(f[0].screen.begin(), f[0].screen.end(), advice.pixels.begin(), advice.pixels.end()))
        std::exit(14);
    for (int k = 1; k <= 127; ++k)
        if (f[k].dac != scaled(advice.palette, 2 * (k - 1))) std::exit(15);
    for (int k = 128; k <= 198; ++k)
        if (f[k].dac != scaled(advice.palette, 254)) std::exit(16);
    for (int j = 1; j <= 127; ++j)
        if (f[198 + j].dac != scaled(advice.palette, 254 - 2 * (j - 1))) std::exit(17);
    // The last step, level 0, leaves every DAC entry black.
    if (std::vector<uint8_t>(platform::dacEntries(), platform::dacEntries() + 768) != std::vector<uint8_t>(768, 0))
        std::exit(18);
    for (const auto& frame : f)
        if (frame.dac == advice.palette) std::exit(19);
    // The key was left for the timeline, which took it.
    if (platform::keyWaiting()) std::exit(20);
    std::exit(0);
}

}  // namespace

TEST(OpeningDeathTest, TitleFadesToLevel254HoldsAndFadesToBlack)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runOpening(), ::testing::ExitedWithCode(0), "");
}

TEST(ClosingText, HasTheShapeOfTheOriginal)
{
    const std::string_view text = core::ClosingText;
    EXPECT_EQ(text.size(), 560u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 14);
    EXPECT_EQ(text.front(), '\n');
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
    EXPECT_EQ(text.find('%'), std::string_view::npos);
    EXPECT_NE(text.find('\x84'), std::string_view::npos);  // a-umlaut in code page 437
    EXPECT_NE(text.find('\x94'), std::string_view::npos);  // o-umlaut
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        EXPECT_LE(end - start, 77u) << text.substr(start, end - start);
        start = end + 1;
    }
}
