#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

#include "show/run_program.h"

using testing_support::runProgram;
using testing_support::TempDir;

// The show's own message on standard output, as ever; the host says where it
// looked, and how to look elsewhere, on standard error.
TEST(Cli, EmptyDirectoryGivesOnlyTheDatMessage)
{
    TempDir dir;
    const auto run = runProgram(dir.path(), "--headless");
    EXPECT_EQ(run.out, "\nCouldn't locate DAT file! Please, check your head.");
    EXPECT_NE(run.err.find((dir.path() / "dadado").string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--data"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Cli, HelpListsEveryOptionWithItsDefault)
{
    TempDir dir;
    const auto run = runProgram(dir.path(), "--help");
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"--headless",
                               "--capture",
                               "--capture-dir",
                               "--frame-log",
                               "--key-at",
                               "--data",
                               "--sound",
                               "--no-refresh-sync",
                               "--wav",
                               "--help",
                               "--version",
                               "--screenshot-dir",
                               "-h,",
                               "-V,",
                               "--record-fps",
                               "--record-quality",
                               "--window-scaling",
                               "--exit-at-end",
                               "--loop",
                               "Flashing lights",
                               "crude jokes",
                               "--gentle",
                               "--audio-device",
                               "--list-audio-devices"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    EXPECT_NE(run.out.find("default"), std::string::npos);
}

TEST(Cli, ShortOptionsAndTheLibrariesInUse)
{
    TempDir dir;
    EXPECT_EQ(runProgram(dir.path(), "-h").out, runProgram(dir.path(), "--help").out);
    const auto run = runProgram(dir.path(), "-V");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, runProgram(dir.path(), "--version").out);
    // Each library by name with a version number, as loaded.
    for (const char* pattern : {"^dadado [0-9]+\\.[0-9]+", "\nlibxmp [0-9]+\\.[0-9]+\\.[0-9]+\n",
                                "\nSDL 2\\.[0-9]+\\.[0-9]+\n", "\nFFmpeg [0-9][^ ]* \\(libavformat [0-9]+\\.[0-9]+"})
        EXPECT_TRUE(std::regex_search(run.out, std::regex(pattern))) << pattern << " in\n" << run.out;
}

TEST(Cli, WrongOptionsGetOneLineAndStatusTwo)
{
    TempDir dir;
    for (const char* args :
         {"--no-such-option", "--capture", "--capture x", "--key-at -3", "stray", "--fullscreen=maybe", "-x",
          "--record x.mp4 --record-fps 0", "--record x.mp4 --record-quality 52", "--window-scaling fast", "-headless",
          "-fullscreen", "--headless --loop", "--gentle=maybe", "--audio-device no-such-device"}) {
        const auto run = runProgram(dir.path(), args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_EQ(run.out, "") << args;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << args << ": " << run.err;
    }
}

// Every pair of options the README rules out: a wrong option, in one line
// that names what goes with what, before anything runs. Without a display, so
// that a pair let through fails at once instead of opening a window.
TEST(Cli, CombinationsTheReadmeRulesOut)
{
    TempDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"--wav a.wav", "--wav goes with --headless"},
        {"--wav a.wav --record a.mp4", "--record renders on its own; --wav goes without it"},
        {"--benchmark", "--benchmark goes with --headless"},
        {"--record a.mp4 --headless", "--record renders on its own"},
        {"--record a.mp4 --capture 5", "--record renders on its own"},
        {"--record a.mp4 --frame-log log", "--record renders on its own"},
        {"--record a.mp4 --key-at 5", "--record renders on its own"},
        {"--record-fps 60", "--record-fps goes with --record"},
        {"--headless --record-quality 20", "--record-quality goes with --record, not --headless"},
        {"--record a.mkv --record-quality 20", "--record-quality goes with .mp4"},
        {"--record A.MKV --record-quality 20", "--record-quality goes with .mp4"},
    };
    for (const auto& [args, says] : cases) {
        const auto run = runProgram(dir.path(), args, "", "env -u DISPLAY -u WAYLAND_DISPLAY");
        EXPECT_EQ(run.status, 2) << args << ": " << run.err;
        EXPECT_EQ(run.out, "") << args;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << args << ": " << run.err;
        EXPECT_NE(run.err.find(says), std::string::npos) << args << ": " << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Cli, DataDirectoryThatDoesNotExistIsNamed)
{
    TempDir dir;
    const auto run = runProgram(dir.path(), "--headless --data does-not-exist");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("does-not-exist"), std::string::npos);
}

TEST(Cli, DamagedModuleEndsWithTheKitsErrorAndLeavesNoAudioFile)
{
    TempDir dir;
    std::filesystem::copy_file(std::string(DADADO_DATA_DIR) + "/dadado", dir.path() / "dadado");
    {
        std::ofstream module(dir.path() / "module.xm", std::ios::binary);
        module << "not a module at all";
    }
    const auto run = runProgram(dir.path(), "--headless --wav out.wav");
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("MIDAS Error: "), std::string::npos);
    EXPECT_EQ(run.out.find("breeding"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out.wav"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename() == "dadado" || entry.path().filename() == "module.xm") << entry.path();
}

// Captures go into a folder made for them; refreshes the show never reached
// are named, not passed over in silence.
TEST(Cli, CapturesMakeTheirFolderAndNameWhatTheShowNeverReached)
{
    TempDir dir;
    const auto run = runProgram(DADADO_DATA_DIR, "--headless --key-at 5 --capture 3,999999 --capture-dir '" +
                                                     (dir.path() / "new/shots").string() + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "new/shots/frame-000003.png"));
    EXPECT_NE(run.err.find("999999"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("frame-000003"), std::string::npos) << run.err;
}

// Running ahead to a point the show never reaches fails alike with or without
// a recording.
TEST(Cli, FromPastTheEndFailsInEveryMode)
{
    TempDir dir;
    const std::string data = std::string("--data '") + DADADO_DATA_DIR + "' ";
    for (const char* args :
         {"--headless --from 200", "--headless --from 99:00s", "--quiet --record x.mkv --from 200"}) {
        const auto run = runProgram(dir.path(), data + args);
        EXPECT_EQ(run.status, 1) << args << ": " << run.err;
        EXPECT_NE(run.err.find("the show ended before"), std::string::npos) << args << ": " << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Ctrl+C, Ctrl+\\, a SIGTERM or a hang-up during --wav leave neither the file
// nor its temporary.
TEST(Cli, InterruptedWavLeavesNoFile)
{
    TempDir dir, scripts;
    for (const char* sig : {"INT", "TERM", "QUIT", "HUP"}) {
        SCOPED_TRACE(sig);
        const std::string out = (dir.path() / "out.wav").string();
        // With job control on, a program started in the background takes
        // Ctrl+C and Ctrl+\\ as a terminal's foreground job would (without it,
        // the shell has it ignore them).
        const std::string script = (scripts.path() / (std::string(sig) + ".sh")).string();
        {
            std::ofstream file(script);
            file << "set -m\n'" << DADADO_BIN << "' --data '" << DADADO_DATA_DIR << "' --headless --wav '" << out
                 << "' </dev/null >/dev/null 2>&1 & pid=$!\n"
                 << "for i in $(seq 100); do [ -n \"$(find '" << dir.path().string()
                 << "' -name 'out.wav.tmp-*' -size +0)\" ] && break; sleep 0.05; done\n"
                 << "kill -" << sig << " $pid; wait $pid; echo $?\n";
        }
        FILE* shell = popen(("bash '" + script + "'").c_str(), "r");
        ASSERT_NE(shell, nullptr);
        char status[16] = "";
        ASSERT_NE(std::fgets(status, sizeof status, shell), nullptr);
        pclose(shell);
        EXPECT_NE(std::atoi(status), 0) << "ended by the signal";
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// The benchmark report counts the refreshes the host was shown, and leaves the
// show's own output as it is.
TEST(Cli, BenchmarkReportsTheRefreshesShown)
{
    TempDir dir;
    const auto log = dir.path() / "frames.txt";
    const std::string args = "--headless --force --key-at 300 --frame-log '" + log.string() + "'";
    const auto plain = runProgram(DADADO_DATA_DIR, args);
    const auto measured = runProgram(DADADO_DATA_DIR, args + " --benchmark");
    ASSERT_EQ(measured.status, 0) << measured.err;
    EXPECT_EQ(measured.out, plain.out);
    std::ifstream in(log);
    const long lines = std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
    EXPECT_NE(measured.err.find("benchmark: " + std::to_string(lines) + " refreshes"), std::string::npos)
        << measured.err;
    for (const char* figure : {"wall ", "CPU ", "x real time", "first refresh ", "peak memory "})
        EXPECT_NE(measured.err.find(figure), std::string::npos) << figure;
}

// SDL's dummy driver has one device by name: it is listed, and a name that is
// not there is refused with the names that are.
TEST(Cli, AudioDevicesAreListedAndAWrongOneNamesThem)
{
    TempDir dir;
    const auto list = runProgram(dir.path(), "--list-audio-devices", "", "SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "System audio output device\n");
    const auto wrong = runProgram(dir.path(), "--audio-device Speakers", "", "SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("no audio device 'Speakers' (the devices: \"System audio output device\")"),
              std::string::npos)
        << wrong.err;
}

// Gentle mode changes only what is shown: the same refreshes, frame log and
// sound, and a capture in a flash that differs.
TEST(Cli, GentleModeKeepsTheShowsRefreshesAndSoundAndChangesOnlyTheCaptures)
{
    TempDir dir;
    const std::string out = dir.path().string();
    // 6334 lies in a white flash of the tunnel the gentle view holds back.
    for (const char* mode : {"plain", "gentle"}) {
        const std::string args = std::string(std::strcmp(mode, "gentle") ? "" : "--gentle ") +
                                 "--headless --to 91s --capture 6334 --capture-dir '" + out + "/" + mode + "' --wav '" +
                                 out + "/" + mode + ".wav' --frame-log '" + out + "/" + mode + ".log'";
        const auto run = runProgram(DADADO_DATA_DIR, args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const auto read = [&](const std::string& name) { return testing_support::readAll(dir.path() / name); };
    EXPECT_FALSE(read("plain.wav").empty());
    EXPECT_EQ(read("plain.wav"), read("gentle.wav"));
    EXPECT_FALSE(read("plain.log").empty());
    EXPECT_EQ(read("plain.log"), read("gentle.log"));
    EXPECT_NE(read("plain/frame-006334.png"), read("gentle/frame-006334.png"));
}
