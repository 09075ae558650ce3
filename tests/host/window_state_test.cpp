/*
 * Checks the file that remembers the window between runs: where it lies, that parsing gives back
 * what formatting wrote, that damage voids it, and how it ranks against other settings. The path
 * and precedence tests pass in a made-up environment, so the variables of the machine running them
 * play no part. The last test takes parsed state through applySettings, with a user config and
 * command line beside it, and looks at both the resulting options and the origin reported for
 * each.
 */
#include "host/window_state.h"

#include <gtest/gtest.h>

#include <map>

#include "host/settings.h"

namespace {

// Stands in for getenv: an unset name gives null, not an empty string. The map is moved into the
// lambda, so the pointers it hands out stay valid only as long as that lambda object.
host::Environment environment(std::map<std::string, std::string> vars)
{
    return [vars = std::move(vars)](const char* name) -> const char* {
        const auto it = vars.find(name);
        return it == vars.end() ? nullptr : it->second.c_str();
    };
}

TEST(WindowState, LivesUnderTheStateHomeAndNeverBesideTheConfig)
{
    using Rules = host::FolderRules;
    // A relative XDG_STATE_HOME counts as unset and HOME is used instead. Under the Windows rules
    // APPDATA alone is not enough. With no usable variable the path is empty.
    const struct {
        std::map<std::string, std::string> vars;
        Rules rules;
        std::string path;
    } cases[] = {
        {{{"XDG_STATE_HOME", "/x/state"}, {"HOME", "/home/u"}}, Rules::Xdg, "/x/state/dadado/state"},
        {{{"HOME", "/home/u"}}, Rules::Xdg, "/home/u/.local/state/dadado/state"},
        {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/home/u"}}, Rules::Xdg, "/home/u/.local/state/dadado/state"},
        {{}, Rules::Xdg, ""},
        {{{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}, {"APPDATA", "C:\\Users\\u\\AppData\\Roaming"}},
         Rules::Windows,
         "C:\\Users\\u\\AppData\\Local\\dadado\\state"},
        {{{"APPDATA", "C:\\Users\\u\\AppData\\Roaming"}}, Rules::Windows, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(host::statePath(environment(c.vars), c.rules), c.path);
}

TEST(WindowState, ReadsBackWhatItWrites)
{
    // The negative x shows that the sign survives the trip.
    host::WindowState left;
    left.width = 1024;
    left.height = 768;
    left.placed = true;
    left.x = -40;
    left.y = 12;
    left.fullscreen = true;
    left.volume = 35;
    left.muted = true;
    std::string warning;
    const host::RememberedWindow got = host::parseWindowState(host::formatWindowState(left), "state", warning);
    EXPECT_EQ(warning, "");
    EXPECT_EQ(got.width, 1024);
    EXPECT_EQ(got.height, 768);
    EXPECT_EQ(got.x, -40);
    EXPECT_EQ(got.y, 12);
    EXPECT_EQ(got.fullscreen, true);
    EXPECT_EQ(got.volume, 35);
    EXPECT_EQ(got.muted, true);
    // An origin is the label given to the parser and a line number, so this pins volume to the
    // sixth line written. A line added before it in formatWindowState changes the number.
    EXPECT_EQ(got.origin.at("volume"), "state:6");
}

// One line the program would never have written and the whole file counts
// for nothing: half of a damaged file is no better guide.
TEST(WindowState, ADamagedFileIsLeftOutWithANote)
{
    for (const char* text : {"volume = 101\n", "volume = loud\n", "window-size = 10x10\n", "window-size = 800\n",
                             "window-position = 1\n", "window-position = a,b\n", "muted = perhaps\n", "colour = blue\n",
                             "volume\n", "\x01\x02\x03\n", "window-position = 9999999,1\n"}) {
        std::string warning;
        const std::string file = std::string("fullscreen = yes\n") + text;
        const host::RememberedWindow got = host::parseWindowState(file, "/s/state", warning);
        EXPECT_FALSE(got.fullscreen.has_value()) << text;
        EXPECT_TRUE(got.origin.empty()) << text;
        EXPECT_NE(warning.find("/s/state:2 cannot be read"), std::string::npos) << text << warning;
    }
}

// The command line and the user's file come first; the state fills in the
// rest, and --print-config says where each came from.
TEST(WindowState, ComesAfterTheCommandLineAndTheConfigFile)
{
    std::string warning;
    const host::RememberedWindow remembered = host::parseWindowState(
        "window-size = 800x600\nwindow-position = 5,6\nfullscreen = yes\nvolume = 30\nmuted = yes\n", "st", warning);
    host::UserConfig config;
    config.volume = 70;
    config.origin["volume"] = "my.conf:3";
    host::CommandLineSettings given;
    // False is a given value here, not an absent one: it has to beat the remembered "yes".
    given.fullscreen = false;
    host::WindowOptions window;
    platform::SoundkitSettings sound;
    host::ViewSettings view;
    const auto settings = host::applySettings(given, config, remembered, environment({}), "/here", window, sound, view);
    EXPECT_FALSE(window.fullscreen);
    EXPECT_EQ(window.volume, 70);
    EXPECT_TRUE(window.muted);
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    EXPECT_TRUE(window.placed);
    std::map<std::string, std::string> origin;
    for (const host::Setting& s : settings) origin[s.name] = s.origin;
    EXPECT_EQ(origin["fullscreen"], "command line");
    EXPECT_EQ(origin["volume"], "my.conf:3");
    EXPECT_EQ(origin["muted"], "remembered, st:5");
    EXPECT_EQ(origin["window-size"], "remembered, st:1");
    EXPECT_EQ(origin["window-position"], "remembered, st:2");

    // A size of the user's own opens where the window manager puts it.
    config.windowWidth = 1024;
    config.windowHeight = 768;
    // The same options object is used again and still has placed set from the first call, so
    // applySettings has to clear it, not merely leave it alone.
    host::applySettings(given, config, remembered, environment({}), "/here", window, sound, view);
    EXPECT_EQ(window.width, 1024);
    EXPECT_EQ(window.height, 768);
    EXPECT_FALSE(window.placed);
}

}  // namespace
