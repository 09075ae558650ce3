// Values that cannot work are refused before the show runs, each with the
// reason, one line and status 2; a --to the show never reaches is said at the
// end.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "show/run_program.h"

using testing_support::runProgram;
using testing_support::TempDir;

TEST(OptionRefusal, EachCaseGivesItsReasonAndStatus)
{
    const std::string data = std::string("--data '") + DADADO_DATA_DIR + "' --headless ";
    struct Case {
        std::string args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"--from 2:10s --to 2:00s", 2, "--from 2:10s lies after --to 2:00s"},
        {"--from 12:00 --to 11:63", 2, "--from 12:00 lies after --to 11:63"},
        {"--from 1:99s", 2, "the seconds must be under 60"},
        {"--to 1:5s", 2, "two digits"},
        {"--from 40:64", 2, "the row must be 0 to 63"},
        {"--to 256", 2, "the music position must be 0 to 255"},
        {"--from soon", 2, "POSITION[:ROW], or a time"},
        {"--capture abc", 2, "refresh numbers from 0, separated by commas"},
        {"--capture 1,,2", 2, "refresh numbers from 0, separated by commas"},
        {"--record x.avi", 2, "must end in .mp4 (H.264 + AAC), .webm (VP9 + Opus), .mkv (lossless) or .gif"},
        {"--record x.gif --record-size 640x480", 2, "a .gif takes 320x200 or a whole multiple of it"},
        {"--record x.gif --record-fps 50", 2, "a .gif is exact, a frame each 2/100 s"},
        {"--record x.mkv --record-quality 20", 2, "--record-quality goes with .mp4 and .webm"},
        // Past the end: the whole show runs, and then says where it ended.
        {"--to 250", 0, "the show ended at position 41:00 (5:19.5s), before --to 250"},
        // Within the title no key is read: it says where the show really ends.
        {"--to 1s", 0, "the show reads no key during the title: --to 1s ends it at 0:04.6s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        // --record goes without --headless.
        const std::string args = c.args.rfind("--record", 0) == 0 ? c.args : data + c.args;
        const auto run = runProgram(dir.path(), args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        if (c.status == 2) {
            EXPECT_EQ(run.out, "") << "the show ran";
        }
    }
}

// --print-config: every setting in force with where it came from, and the
// report reads back as a configuration file with the same settings.
TEST(OptionRefusal, PrintConfigNamesWhereEachSettingCameFrom)
{
    TempDir dir;
    {
        std::ofstream conf(dir.path() / "my.conf");
        conf << "# mine\nvolume = 70 %\nwindow-size = 800x600\nsound = none\nfullscreen = yes\n";
    }
    const std::string env = "HOME='" + dir.path().string() + "' XDG_CONFIG_HOME= XDG_PICTURES_DIR=";
    const auto run = runProgram(dir.path(), "--config my.conf --print-config --fullscreen=no --window-scaling cpu", "",
                                env);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* line : {"fullscreen = no", "# command line", "volume = 70", "# my.conf:2", "window-size = 800x600",
                             "# my.conf:3", "sound = none", "# my.conf:4", "window-scaling = cpu",
                             "screenshot-raw = no", "# default", "screenshot-dir = "})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " in\n" << run.out;

    {
        std::ofstream conf(dir.path() / "again.conf");
        conf << run.out;
    }
    const auto again = runProgram(dir.path(), "--config again.conf --print-config", "", env);
    EXPECT_EQ(again.err, "");
    for (const char* line : {"fullscreen = no", "volume = 70", "window-size = 800x600", "window-scaling = cpu"})
        EXPECT_NE(again.out.find(line), std::string::npos) << line;
    EXPECT_EQ(again.out.find("# command line"), std::string::npos);

    // Without a file it says so, and names none as the source.
    const auto none = runProgram(dir.path(), "--print-config", "", env);
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out.rfind("# The settings in force (no configuration file at " + dir.path().string() +
                                 "/.config/dadado/dadado.conf: the command line, the window as it was left (" +
                                 dir.path().string() + "/.local/state/dadado/state) and the defaults)\n",
                             0),
              0u)
        << none.out;

    const auto missing = runProgram(dir.path(), "--config nowhere.conf");
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("nowhere.conf"), std::string::npos);
}
