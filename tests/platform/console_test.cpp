#include "platform/console.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Console, Cp437GoesOutAsUtf8)
{
    struct Case {
        std::string cp437;
        std::string utf8;
    };
    const Case cases[] = {
        {"plain\n", "plain\n"},
        {"\x84\x94", "\xC3\xA4\xC3\xB6"},          // a- and o-umlaut
        {"\xB0\xDB", "\xE2\x96\x91\xE2\x96\x88"},  // shades and a full block
        {"\xE1\xFF", "\xC3\x9F\xC2\xA0"},          // sharp s, no-break space
        // Greek letters and the florin sign: two bytes, past Latin-1.
        {"\xE0\xE2\xEB\xEA\x9F", "\xCE\xB1\xCE\x93\xCE\xB4\xCE\xA9\xC6\x92"},
        {"100%", "100%"},
    };
    for (const Case& c : cases) {
        std::string out;
        appendCp437AsUtf8(out, c.cp437);
        EXPECT_EQ(out, c.utf8) << c.cp437;
    }
}

TEST(Console, WaitingKeysAreReadInOrderAndTestingNeverConsumes)
{
    consoleReset();
    EXPECT_FALSE(keyWaiting());
    pushKey('a');
    pushKey(27);
    EXPECT_TRUE(keyWaiting());
    EXPECT_TRUE(keyWaiting());
    EXPECT_EQ(readKey(), 'a');
    EXPECT_EQ(readKey(), 27);
    EXPECT_FALSE(keyWaiting());
}
