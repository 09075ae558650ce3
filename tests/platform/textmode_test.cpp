#include "platform/textmode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/pc.h"
#include "platform/vga.h"

using namespace platform;

namespace {

std::string row(const TextScreen& s, int r)
{
    std::string out;
    for (int c = 0; c < TextColumns; ++c) out += static_cast<char>(s.character(r, c));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Counts what the console shows the host, and keeps the last screen.
class TextHost final : public Host {
public:
    std::vector<TextScreen> shown;
    void setVideoMode(int) override {}
    void showText(const TextScreen& text) override { shown.push_back(text); }
    void retrace(const ScanOut&) override {}
    bool hasAudioOutput() const override { return false; }
    void audio(const int16_t*, size_t) override {}
    bool nextKey(int&) override { return false; }
};

class TextModeTest : public testing::Test {
protected:
    void SetUp() override { pcReset(); }
    void TearDown() override { pcReset(); }
};

}  // namespace

TEST_F(TextModeTest, TeletypeMovesTheCursorAsTheConsoleDoes)
{
    struct Case {
        const char* text;
        std::vector<std::string> rows;  // the first rows
        int cursorRow;
        int cursorColumn;
    };
    const Case cases[] = {
        {"breeding..\n", {"breeding.."}, 1, 0},
        {"\nQ: x\n\n", {"", "Q: x", ""}, 3, 0},
        {"abc\rX", {"Xbc"}, 0, 1},
        {"ab\b\bc", {"cb"}, 0, 1},
        {"\b\bA", {"A"}, 0, 1},  // backspace stops at the left edge
        {"a\tb", {"a       b"}, 0, 9},
        {"x\ay", {"xy"}, 0, 2},  // the bell writes nothing
        {"\x84\xDB", {"\x84\xDB"}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        textClear();
        textWrite(c.text);
        const TextScreen& s = textScreen();
        for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(row(s, int(r)), c.rows[r]);
        EXPECT_EQ(s.cursorRow, c.cursorRow);
        EXPECT_EQ(s.cursorColumn, c.cursorColumn);
        EXPECT_EQ(s.attribute(0, 0), TextDefaultAttribute);
    }
}

TEST_F(TextModeTest, LongLinesWrapAndTheBottomRowScrollsUp)
{
    textClear();
    textWrite(std::string(85, 'w'));
    EXPECT_EQ(row(textScreen(), 0), std::string(80, 'w'));
    EXPECT_EQ(row(textScreen(), 1), "wwwww");
    EXPECT_EQ(textScreen().cursorRow, 1);

    textClear();
    for (int i = 0; i < 30; ++i) textWrite("line " + std::to_string(i) + "\n");
    const TextScreen& s = textScreen();
    // 30 lines and the empty one the cursor sits on: the first six scrolled off.
    EXPECT_EQ(row(s, 0), "line 6");
    EXPECT_EQ(row(s, 23), "line 29");
    EXPECT_EQ(row(s, 24), "");
    EXPECT_EQ(s.attribute(24, 0), TextDefaultAttribute);
    EXPECT_EQ(s.cursorRow, 24);
    EXPECT_EQ(s.cursorColumn, 0);

    // Writing the last cell of the last row scrolls as well.
    textClear();
    for (int i = 0; i < 24; ++i) textWrite("\n");
    textWrite(std::string(80, 'z'));
    EXPECT_EQ(row(textScreen(), 23), std::string(80, 'z'));
    EXPECT_EQ(textScreen().cursorRow, 24);
}

// The console writes the screen in text mode only; the mode set blanks it, and
// the host sees every change. Standard output is written as before.
TEST_F(TextModeTest, TheConsoleWritesTheScreenInTextModeAndTheHostSeesIt)
{
    TextHost host;
    pcSetHost(&host);
    consolePrint("Using No Sound\n");
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(row(host.shown.back(), 0), "Using No Sound");

    setVideoMode(0x13);
    consolePrint("in the picture\n");
    EXPECT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(row(textScreen(), 0), "Using No Sound");

    setVideoMode(0x03);
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(row(host.shown.back(), 0), "");
    EXPECT_EQ(host.shown.back().cursorRow, 0);
    consolePrint("\nbye\n\n");
    EXPECT_EQ(row(host.shown.back(), 1), "bye");
    EXPECT_EQ(host.shown.back().cursorRow, 3);
    pcSetHost(nullptr);
}
