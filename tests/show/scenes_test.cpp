// --list-scenes, scenes by name for --from and --to, and modules that are
// not what the show expects: without cues, of other formats, or no module.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "platform/mod_fixture.h"
#include "platform/xm_fixture.h"
#include "show/run_program.h"
#include "support/ci.h"

namespace {

using testing_support::runProgram;
using testing_support::TempDir;

// Runs the program in a directory holding the dadado archive and a module.xm, then checks the
// scene table, the messages and the exit status. The first test uses the default data as built;
// the others copy the archive to a temporary directory and put a module of their own beside it, so
// only the music differs. Each test asks here first whether the archive was built. Where the
// refreshes matter, the printed table is parsed into numbers that can be compared with a frame log
// or with each other.
bool haveDefaultData() { return std::filesystem::exists(std::string(DADADO_DATA_DIR) + "/dadado"); }

// An existing file is replaced, and the stream closes at the end of the statement, so the program
// started next reads all the bytes.
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Scene name to its first refresh (or -1 when not reached), from the table.
std::map<std::string, long> firstRefreshes(const std::string& table)
{
    std::map<std::string, long> out;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, start, time;
        long refresh = -1;
        fields >> name >> start >> time;
        // Blank lines and the closing sentences, such as "The show ends at ...", are not scenes.
        if (name.empty() || name == "The") continue;
        // The third word is "not" for a scene that is not reached, which keeps -1. With a tracker
        // column in the table the words shift by one, so this parser fits only the table without
        // it.
        if (time != "not") fields >> refresh;
        out[name] = refresh;
    }
    return out;
}

// `positions` patterns of 64 rows at speed 1, a note at the start, no cues.
std::vector<uint8_t> shortModule(int positions)
{
    xm_fixture::Module m;
    m.speed = 1;
    m.bpm = 255;
    // All positions play the same pattern 0. At 2.5 / 255 s a row, ten positions of 64 rows last
    // about 6.3 s.
    for (int p = 0; p < positions; ++p) m.orders.push_back(0);
    m.patterns = {{64, {{0, 0, 49, 1, 0, 0, 0}}}};
    return xm_fixture::write(m);
}

TEST(Scenes, ListedForTheDefaultShowAndFromStartsAtTheListedRefresh)
{
    if (!haveDefaultData()) SKIP_OUTSIDE_CI("default data not built");
    const auto list = runProgram(DADADO_DATA_DIR, "--list-scenes");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.err, "") << "the default module has every cue";
    const auto first = firstRefreshes(list.out);
    ASSERT_EQ(first.size(), 12u) << list.out;
    // Starting at -1 makes the first comparison fail for a scene that is not reached, as well as
    // for one out of order.
    long previous = -1;
    for (const char* name : {"title", "river", "rave", "still", "swirl", "glow", "figure", "tunnel", "fight", "chrome",
                             "slides", "credits"}) {
        ASSERT_TRUE(first.count(name)) << name;
        EXPECT_GT(first.at(name), previous) << name;
        previous = first.at(name);
    }
    EXPECT_EQ(list.out.find("none"), std::string::npos) << list.out;
    // 22395 refreshes at 70.086 a second are 319.53 s.
    EXPECT_NE(list.out.find("The show ends at 5:19.53s (refresh 22395)"), std::string::npos) << list.out;

    // --from fight: the first refresh shown is the one listed; --to slides:
    // the last one shown is the one before the slides' first.
    TempDir dir;
    const std::string log = (dir.path() / "from.log").string();
    // The fight starts at 15:00, so ending at 15:01 keeps the run to a single row.
    const auto from = runProgram(DADADO_DATA_DIR, "--headless --from fight --to 15:01 --frame-log '" + log + "'");
    ASSERT_EQ(from.status, 0) << from.err;
    const std::string logged = testing_support::readAll(log);
    // Each line of the frame log begins with the refresh number, ended by a space.
    EXPECT_EQ(std::stol(logged.substr(0, logged.find(' '))), first.at("fight")) << logged.substr(0, 80);
    const std::string log2 = (dir.path() / "to.log").string();
    const auto to = runProgram(DADADO_DATA_DIR, "--headless --from chrome --to slides --frame-log '" + log2 + "'");
    ASSERT_EQ(to.status, 0) << to.err;
    const std::string toLog = testing_support::readAll(log2);
    // The search starts before the final newline, so it finds the one that ends the line before
    // the last. With a single line it finds nothing, and npos + 1 wraps to 0, the start of the
    // log.
    const std::string lastLine = toLog.substr(toLog.rfind('\n', toLog.size() - 2) + 1);
    EXPECT_EQ(std::stol(lastLine.substr(0, lastLine.find(' '))), first.at("slides") - 1) << lastLine;

    // A misspelt scene is a usage error with status 2, and the message lists the names that would
    // do.
    const auto bad = runProgram(DADADO_DATA_DIR, "--headless --from fihgt");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("a scene: title, river"), std::string::npos) << bad.err;
}

TEST(Scenes, AModuleWithoutCuesIsToldAndItsOwnTimesListed)
{
    if (!haveDefaultData()) SKIP_OUTSIDE_CI("default data not built");
    TempDir dir;
    std::filesystem::copy_file(std::string(DADADO_DATA_DIR) + "/dadado", dir.path() / "dadado");
    writeFile(dir.path() / "module.xm", shortModule(10));
    const auto list = runProgram(dir.path(), "--list-scenes");
    ASSERT_EQ(list.status, 0) << list.err;
    const auto first = firstRefreshes(list.out);
    // The ten positions reach the figure but end before the tunnel, so later scenes are listed as
    // not reached.
    EXPECT_GE(first.at("figure"), 0) << list.out;
    EXPECT_EQ(first.at("tunnel"), -1) << list.out;
    EXPECT_EQ(first.at("credits"), -1) << list.out;
    EXPECT_NE(list.out.find("The module ended after 9:63"), std::string::npos) << list.out;
    // Said once, naming only the listening scenes it reaches.
    const std::string notice = "the scenes swirl and figure, so their cues stay empty; `dadado-pack cue module.xm";
    EXPECT_NE(list.err.find(notice), std::string::npos) << list.err;
    // The first and last occurrence are at the same place, so the phrase is not repeated.
    EXPECT_EQ(list.err.find("has no sync"), list.err.rfind("has no sync")) << list.err;

    // The name is valid here, but the music ends before the scene: status 1, not the 2 of an
    // unknown name.
    const auto past = runProgram(dir.path(), "--headless --from tunnel");
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("the show ended before the scene tunnel"), std::string::npos) << past.err;
}

TEST(Scenes, OtherModuleFormatsPlayAndNonModulesAreNamed)
{
    if (!haveDefaultData()) SKIP_OUTSIDE_CI("default data not built");
    TempDir dir;
    std::filesystem::copy_file(std::string(DADADO_DATA_DIR) + "/dadado", dir.path() / "dadado");
    mod_fixture::Module mod;
    // Six positions of 64 rows, numbered from 0, so the last row played is 5:63.
    mod.orders = {0, 0, 0, 0, 0, 0};
    mod.patterns = {{{0, 0, 428, 1, 0, 0}, {0, 1, 0, 0, 0xF, 1}}};  // speed 1
    writeFile(dir.path() / "module.xm", mod_fixture::write(mod));
    const auto played = runProgram(dir.path(), "--headless");
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_NE(played.err.find("module.xm is an Amiga Protracker/Compatible module, and only XM modules carry sync"),
              std::string::npos)
        << played.err;
    EXPECT_NE(played.err.find("the module ended after position 5:63"), std::string::npos) << played.err;
    EXPECT_NE(played.out.find("Q: What was that?"), std::string::npos);

    std::ifstream png(std::string(DADADO_SOURCE_DIR) + "/docs/frames/title.png", std::ios::binary);
    // The picture takes the name module.xm, so the message naming a PNG must come from the file's
    // content.
    writeFile(dir.path() / "module.xm", {std::istreambuf_iterator<char>(png), {}});
    const auto picture = runProgram(dir.path(), "--headless");
    EXPECT_EQ(picture.status, 255);
    EXPECT_NE(picture.out.find("MIDAS Error: Not an XM module"), std::string::npos) << picture.out;
    EXPECT_NE(picture.err.find("module.xm is a PNG picture, not a music module; the show plays XM"), std::string::npos)
        << picture.err;
}

}  // namespace

namespace {

// A cut module: the same words in --list-scenes and in a run, on stderr, and
// a status that says it failed.
TEST(Scenes, ADamagedModuleIsNamedOnStderr)
{
    if (!haveDefaultData()) SKIP_OUTSIDE_CI("default data not built");
    TempDir dir;
    std::filesystem::copy_file(std::string(DADADO_DATA_DIR) + "/dadado", dir.path() / "dadado");
    std::vector<uint8_t> cut = shortModule(10);
    // The file keeps its beginning but not the whole of pattern 0, which the message below must
    // name.
    cut.resize(400);
    writeFile(dir.path() / "module.xm", cut);
    // The newline belongs to the match, so nothing may follow these words on their line.
    const std::string words =
        "dadado: module.xm is damaged (pattern 0 lies past the end of the file) and cannot be played\n";
    const auto list = runProgram(dir.path(), "--list-scenes");
    EXPECT_NE(list.status, 0);
    // No part of the table may be printed before the damage is found.
    EXPECT_EQ(list.out, "");
    EXPECT_NE(list.err.find(words), std::string::npos) << list.err;
    const auto run = runProgram(dir.path(), "--headless");
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.out.find("MIDAS Error: Corrupt module file"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
}

// Patterns of 128 rows: the fight starts at the show's 15:00, which the song
// plays at 14:64; the list says both.
TEST(Scenes, TheTrackersPositionAndRowWherePatternsAreNot64Rows)
{
    if (!haveDefaultData()) SKIP_OUTSIDE_CI("default data not built");
    TempDir dir;
    std::filesystem::copy_file(std::string(DADADO_DATA_DIR) + "/dadado", dir.path() / "dadado");
    xm_fixture::Module m;
    m.speed = 3;
    m.bpm = 255;
    // 24 positions carry the song well past 14:64, where the fight begins.
    for (int p = 0; p < 24; ++p) m.orders.push_back(0);
    m.patterns = {{128, {{0, 0, 49, 1, 0, 0, 0}}}};
    writeFile(dir.path() / "module.xm", xm_fixture::write(m));
    const auto list = runProgram(dir.path(), "--list-scenes");
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("scene    starts tracker time"), std::string::npos) << list.out;
    // The show counts position * 64 + row, whatever the pattern's length. 15:00 is 960; position
    // 13 ends at 13 * 64 + 127 = 959, and 14:64 is the first to give 960.
    EXPECT_NE(list.out.find("\nfight    15:00  14:64   "), std::string::npos) << list.out;
    // Likewise 0:64 counts as 64, which is the show's 1:00, while the tracker is still in its
    // first pattern.
    EXPECT_NE(list.out.find("\nrave     1:00   0:64    "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("not all 64 rows long"), std::string::npos) << list.out;
}

}  // namespace
