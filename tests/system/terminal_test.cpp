// The one escaping function every quoted name, path and value goes through
// on its way to a terminal, and the report line built on it.
#include "system/terminal.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Printable, EachCodePointHasItsEscapedForm)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"plain.wav", "plain.wav"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},  // ESC and BEL: a terminal's title
        {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},       // a line end would split the message
        {"del\x7f", "del\\x7f"},                     // DEL
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},                          // U+009B, the one-byte CSI
        {"\xc2\x85", "\\xc2\\x85"},                // U+0085, the next line of C1
        {"\xc2\xa0\xc3\xa4", "\xc2\xa0\xc3\xa4"},  // U+00A0 and U+00E4 pass
        {"Hyv\xc3\xa4\xc3\xa4 y\xc3\xb6t\xc3\xa4", "Hyv\xc3\xa4\xc3\xa4 y\xc3\xb6t\xc3\xa4"},
        {"\xe2\x82\xac\xf0\x9f\x8e\xb5", "\xe2\x82\xac\xf0\x9f\x8e\xb5"},  // U+20AC, U+1F3B5
        {"bad\xff", "bad\\xff"},                                           // no UTF-8 at all
        {"\xc3", "\\xc3"},                                                 // a sequence cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                                        // overlong "/"
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                               // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},                      // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(sys::printable(c.text), c.shown) << c.shown;
    // Escaped text passes unchanged, so that a message escaped in parts can be
    // escaped again as a whole.
    for (const Case& c : cases) EXPECT_EQ(sys::printable(sys::printable(c.text)), c.shown) << c.shown;
}

TEST(Printable, LongTextIsCutAtTheLimit)
{
    EXPECT_EQ(sys::printable(std::string(10, 'a'), 4), "aaaa…");
    EXPECT_EQ(sys::printable("\x1b\x1b\x1b", 2), "\\x1b\\x1b…");
}

}  // namespace
