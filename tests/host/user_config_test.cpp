/*
 * Checks how settings text and environment variables become a config path, a set of settings with
 * warnings, and a pictures folder. Variables come from a map behind a lookup function, so the real
 * environment plays no part in the values passed in. Most tests run a table of inputs through the
 * parser and compare both the resulting setting and the warnings, since a rejected line must leave
 * its setting alone and say so. The tests of files on disk work in a temporary home and build it
 * up step by step, so their order matters.
 */
#include "host/user_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/temp_archive.h"

namespace fs = std::filesystem;

namespace {

// Stands in for the process environment. The function from get() holds a pointer to this object,
// so the object must outlive it; changes to vars show up in later lookups.
struct FakeEnvironment {
    std::map<std::string, std::string> vars;
    host::Environment get() const
    {
        return [this](const char* name) -> const char* {
            const auto it = vars.find(name);
            // An unset variable yields nullptr, which differs from one set to an empty string. The
            // returned pointer belongs to the map entry and lasts only until that entry is changed
            // or removed.
            return it == vars.end() ? nullptr : it->second.c_str();
        };
    }
};

}  // namespace

TEST(UserConfig, LivesUnderTheConfigHome)
{
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME's .config, and with neither
    // variable set the path is empty.
    const std::pair<FakeEnvironment, std::string> cases[] = {
        {{{{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}}}, "/x/conf/dadado/dadado.conf"},
        {{{{"HOME", "/home/u"}}}, "/home/u/.config/dadado/dadado.conf"},
        {{{{"XDG_CONFIG_HOME", "relative"}, {"HOME", "/home/u"}}}, "/home/u/.config/dadado/dadado.conf"},
        {{{}}, ""},
    };
    for (const auto& [env, path] : cases) EXPECT_EQ(host::configPath(env.get()), path);
}

TEST(UserConfig, SettingsAndWhatIsLeftOut)
{
    const FakeEnvironment env{{{"HOME", "/home/u"}}};
    std::vector<std::string> warnings;
    // A file written on Windows ends its lines with CR LF: the same settings.
    for (const std::string eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol.size() == 1 ? "LF" : "CR LF");
        std::string text;
        // Comments and blank lines count towards the line numbers in warnings: the three bad lines
        // are the sixth, seventh and eighth, hence 6, 7 and 8 below.
        for (const char* line :
             {"# the window", "fullscreen = yes   # always", "", "  screenshot-raw=off",
              "screenshot-dir = ~/Pictures/dadado", "brightness = 11", "fullscreen = maybe", "just words"})
            text += line + eol;
        warnings.clear();
        const host::UserConfig c = host::parseUserConfig(text, "dadado.conf", env.get(), warnings);
        EXPECT_EQ(c.fullscreen, true);  // the bad second line leaves the first's value
        EXPECT_EQ(c.screenshotRaw, false);
        EXPECT_EQ(c.screenshotDir, "/home/u/Pictures/dadado");
        // Must stop the test on a wrong count, because the next lines index the vector.
        ASSERT_EQ(warnings.size(), 3u);
        EXPECT_EQ(warnings[0], "dadado.conf:6: unknown setting \"brightness\"; left out");
        EXPECT_EQ(warnings[1], "dadado.conf:7: fullscreen takes yes or no, not \"maybe\"; left out");
        EXPECT_EQ(warnings[2], "dadado.conf:8: not a \"setting = value\" line; left out");
    }

    // A relative folder is taken from the home, not from the working directory. An empty value is
    // refused with a warning.
    const std::pair<std::string, std::string> dirs[] = {
        {"screenshot-dir = /srv/shots", "/srv/shots"},
        {"screenshot-dir = shots", "/home/u/shots"},
        {"screenshot-dir = ~", "/home/u"},
        {"screenshot-dir =", ""},
    };
    for (const auto& [line, dir] : dirs) {
        warnings.clear();
        EXPECT_EQ(host::parseUserConfig(line, "f", env.get(), warnings).screenshotDir, dir) << line;
        // Ties the two outcomes together: a warning is expected exactly when the folder comes out
        // empty.
        EXPECT_EQ(warnings.empty(), !dir.empty()) << line;
    }
    // Without a home, "~" means nothing.
    warnings.clear();
    // The temporary environment lives until the end of this full expression, so the lookup
    // function is still valid while the parser runs.
    EXPECT_EQ(host::parseUserConfig("screenshot-dir = ~/x", "f", FakeEnvironment{}.get(), warnings).screenshotDir, "");
    EXPECT_EQ(warnings.size(), 1u);
}

// What a warning quotes from the file reaches the terminal escaped and cut
// short: a binary line or a huge value is not echoed as it stands.
TEST(UserConfig, WarningsQuoteTheFileEscapedAndShort)
{
    const FakeEnvironment env{{{"HOME", "/home/u"}}};
    std::vector<std::string> warnings;
    // One bad name and one bad value: the first holds control bytes, the second is 60000
    // characters long.
    host::parseUserConfig("\x1b]0;title\x07 = 1\nfullscreen = " + std::string(60000, 'y') + "\n", "dadado.conf",
                          env.get(), warnings);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "dadado.conf:1: unknown setting \"\\x1b]0;title\\x07\"; left out");
    EXPECT_EQ(warnings[1],
              "dadado.conf:2: fullscreen takes yes or no, not \"" + std::string(60, 'y') + "…\"; left out");
}

// The window's and the sound's settings, each value checked; where each came
// from is kept for --print-config.
TEST(UserConfig, WindowAndSoundSettings)
{
    struct Case {
        const char* line;
        bool taken;
    };
    // Volume is accepted at 0 and refused at 101 and -5; a percent sign may follow the number. A
    // window size needs both sides, and is refused when too small or too large.
    const Case cases[] = {
        {"volume = 70", true},
        {"volume = 70 %", true},
        {"volume = 0", true},
        {"volume = 101", false},
        {"volume = -5", false},
        {"volume = loud", false},
        {"window-scaling = cpu", true},
        {"window-scaling = renderer", true},
        {"window-scaling = gpu", false},
        {"sound = sb", true},
        {"sound = none", true},
        {"sound = detect", true},
        {"sound = adlib", false},
        {"window-size = 800x600", true},
        {"window-size = 100x100", false},
        {"window-size = 800", false},
        {"window-size = 99999x600", false},
    };
    const FakeEnvironment none;
    for (const Case& c : cases) {
        std::vector<std::string> warnings;
        const host::UserConfig config = host::parseUserConfig(std::string("# x\n") + c.line, "my.conf", none.get(),
                                                              warnings);
        EXPECT_EQ(warnings.empty(), c.taken) << c.line;
        // A refused setting must leave no origin either, or it would be reported as coming from
        // the file.
        EXPECT_EQ(config.origin.size(), c.taken ? 1u : 0u) << c.line;
        if (c.taken) {
            EXPECT_EQ(config.origin.begin()->second, "my.conf:2") << c.line;
        }
    }
    std::vector<std::string> warnings;
    const host::UserConfig c = host::parseUserConfig("volume = 70 %\nwindow-scaling = cpu\nsound = wss\n"
                                                     "window-size = 1024x768\n",
                                                     "f", none.get(), warnings);
    EXPECT_EQ(c.volume, 70);
    EXPECT_EQ(c.windowScaling, "cpu");
    EXPECT_EQ(c.sound, "wss");
    EXPECT_EQ(c.windowWidth, 1024);
    EXPECT_EQ(c.windowHeight, 768);
}

TEST(UserConfig, FilesAndThePicturesFolder)
{
    const fs::path home = testing_support::tempPath("home");
    fs::create_directories(home / ".config" / "dadado");
    fs::create_directories(home / "Bilder");
    FakeEnvironment env{{{"HOME", home.string()}}};
    std::vector<std::string> warnings;

    // No file: nothing set, nothing said. A file too big to be one: said.
    EXPECT_FALSE(host::loadUserConfig(host::configPath(env.get()), env.get(), warnings).fullscreen);
    EXPECT_TRUE(warnings.empty());
    // The content is all '#', which would read as one harmless comment, so the single warning can
    // only come from the size.
    testing_support::writeBytes(home / ".config" / "dadado" / "dadado.conf", std::vector<uint8_t>(70000, '#'));
    EXPECT_FALSE(host::loadUserConfig(host::configPath(env.get()), env.get(), warnings).fullscreen);
    EXPECT_EQ(warnings.size(), 1u);
    // No spaces, no line end, and 1 in place of yes: all of it must still parse.
    testing_support::writeBytes(home / ".config" / "dadado" / "dadado.conf",
                                {'f', 'u', 'l', 'l', 's', 'c', 'r', 'e', 'e', 'n', '=', '1'});
    EXPECT_EQ(host::loadUserConfig(host::configPath(env.get()), env.get(), warnings).fullscreen, true);

    // Pictures: none known, then the user-dirs file's, then the variable's.
    EXPECT_EQ(host::picturesDir(env.get()), "");
    const std::string dirs = "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                             "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    testing_support::writeBytes(home / ".config" / "user-dirs.dirs", std::vector<uint8_t>(dirs.begin(), dirs.end()));
    // The $HOME inside the quoted value is replaced by the home from the environment.
    EXPECT_EQ(host::picturesDir(env.get()), (home / "Bilder").string());
    // The variable wins over the file even when it yields nothing: user-dirs.dirs still names
    // Bilder, yet the result is empty here and for the missing folder.
    env.vars["XDG_PICTURES_DIR"] = home.string();  // the home itself: switched off
    EXPECT_EQ(host::picturesDir(env.get()), "");
    env.vars["XDG_PICTURES_DIR"] = (home / "missing").string();
    EXPECT_EQ(host::picturesDir(env.get()), "");
    env.vars["XDG_PICTURES_DIR"] = (home / ".config").string();
    EXPECT_EQ(host::picturesDir(env.get()), (home / ".config").string());
    // The checks above are all EXPECTs, so a failed one does not skip this cleanup.
    fs::remove_all(home);
}

// The same settings by Windows' folder rules: the file under APPDATA, "~" and
// relative folders from the profile, drive and share paths taken as absolute,
// Pictures in the profile.
TEST(UserConfig, WindowsFolders)
{
    using host::FolderRules;
    // A relative APPDATA gives no path at all, and neither XDG_CONFIG_HOME nor HOME steps in for
    // it.
    const std::pair<FakeEnvironment, std::string> files[] = {
        {{{{"APPDATA", "C:\\Users\\u\\AppData\\Roaming"}, {"HOME", "/home/u"}}},
         "C:\\Users\\u\\AppData\\Roaming\\dadado\\dadado.conf"},
        {{{{"APPDATA", "\\\\server\\profiles\\u"}}}, "\\\\server\\profiles\\u\\dadado\\dadado.conf"},
        {{{{"APPDATA", "Roaming"}, {"XDG_CONFIG_HOME", "/x/conf"}}}, ""},
        {{{{"HOME", "/home/u"}}}, ""},
    };
    for (const auto& [env, path] : files) EXPECT_EQ(host::configPath(env.get(), FolderRules::Windows), path);

    const std::pair<std::string, std::string> dirs[] = {
        {"~\\Pictures\\dadado", "C:\\Users\\u\\Pictures\\dadado"},
        {"~/shots", "C:\\Users\\u/shots"},
        {"shots", "C:\\Users\\u\\shots"},
        {"D:\\shots", "D:\\shots"},
        {"d:/shots", "d:/shots"},
        {"\\\\nas\\shots", "\\\\nas\\shots"},
    };
    // HOME is set as well, to show that USERPROFILE is the one used.
    const FakeEnvironment profile{{{"USERPROFILE", "C:\\Users\\u"}, {"HOME", "/home/u"}}};
    for (const auto& [value, dir] : dirs) {
        std::vector<std::string> warnings;
        const host::UserConfig c = host::parseUserConfig("screenshot-dir = " + value + "\n", "f", profile.get(),
                                                         warnings, FolderRules::Windows);
        EXPECT_EQ(c.screenshotDir, dir) << value;
        EXPECT_TRUE(warnings.empty()) << value;
    }
    // HOME alone does not give "~" a meaning under these rules; the warning must name the variable
    // that is lacking.
    const FakeEnvironment noProfile{{{"HOME", "/home/u"}}};
    std::vector<std::string> warnings;
    EXPECT_EQ(host::parseUserConfig("screenshot-dir = ~\\x\n", "f", noProfile.get(), warnings, FolderRules::Windows)
                  .screenshotDir,
              "");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("USERPROFILE is not set"), std::string::npos) << warnings[0];

    const fs::path home = testing_support::tempPath("profile");
    FakeEnvironment env{{{"USERPROFILE", home.string()}}};
    fs::create_directories(home);
    // The profile exists but its Pictures folder does not, so the answer stays empty until the
    // folder is made.
    EXPECT_EQ(host::picturesDir(env.get(), FolderRules::Windows), "");
    fs::create_directories(home / "Pictures");
    EXPECT_EQ(host::picturesDir(env.get(), FolderRules::Windows), (home / "Pictures").string());
    fs::remove_all(home);
}
