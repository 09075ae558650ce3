// An install as a user makes it, and the README's art steps run in it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "pack/png_io.h"
#include "platform/xm_fixture.h"
#include "show/run_program.h"

namespace fs = std::filesystem;
using testing_support::readAll;
using testing_support::TempDir;

namespace {

// The outcome of one command line; status stays -1 unless the command ended by exiting, so
// comparing it with 0 also rejects a run cut short by a signal.
struct Shell {
    int status = -1;
    std::string out;  // standard output and error together
};

// Runs the command through std::system with its output sent to a log in a scratch folder, then
// reads that log back. The returned value is built before scratch goes out of scope, so the log is
// still there to read.
Shell shell(const std::string& command)
{
    TempDir scratch;
    const fs::path log = scratch.path() / "log";
    // The parentheses make the redirection cover a whole list such as "cd ... && ...", not just
    // its last command. The log path is in single quotes, so it must not contain one itself.
    const std::string line = "( " + command + " ) >'" + log.string() + "' 2>&1";
    const int raw = std::system(line.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readAll(log)};
}

// The first ```sh block after the heading.
std::string readmeBlock(const std::string& heading)
{
    const std::string readme = readAll(fs::path(DADADO_SOURCE_DIR) / "README.md");
    // The newlines on both sides make the heading match as a complete line, not as words inside a
    // sentence or a longer heading.
    const size_t at = readme.find("\n" + heading + "\n");
    if (at == std::string::npos) return {};
    const size_t open = readme.find("```sh\n", at);
    const size_t close = readme.find("\n```", open);
    // A missing fence gives an empty string, which callers catch by looking for a command they
    // expect in the block.
    if (open == std::string::npos || close == std::string::npos) return {};
    // The opening fence with its newline is 6 characters, and the + 1 keeps the newline that ends
    // the last command. With open at 100 and close at 130 this takes 25 characters, 106 to 130.
    return readme.substr(open + 6, close - open - 6 + 1);
}

// One install into a home folder of its own, shared by the tests below.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Must come before prefix() is used, since prefix() goes through home() and dereferences
        // home_.
        home_ = new TempDir;
        std::string command = "'";
        command.append(DADADO_CMAKE).append("' --install '").append(DADADO_BUILD_DIR).append("' --prefix '");
        command.append(prefix().string()).append("'");
        const Shell r = shell(command);
        ASSERT_EQ(r.status, 0) << r.out;
    }
    static void TearDownTestSuite()
    {
        delete home_;
        home_ = nullptr;
    }
    static fs::path home() { return home_->path(); }
    static fs::path prefix() { return home() / ".local"; }
    // A command as the user runs it: their home, the install's bin/ first on PATH.
    static std::string asUser(const fs::path& dir, const std::string& command)
    {
        // $PATH sits in double quotes outside the single-quoted part, so the shell expands it and
        // system tools stay reachable behind the install's bin/. The assignments hold for one
        // simple command, which is why longer step lists are put in a script and run with a single
        // sh.
        return "cd '" + dir.string() + "' && HOME='" + home().string() + "' XDG_CONFIG_HOME= PATH='" +
               (prefix() / "bin").string() + ":'\"$PATH\" " + command;
    }

    static TempDir* home_;
};

TempDir* Installed::home_ = nullptr;

}  // namespace

TEST_F(Installed, HoldsTheProgramToolPagesEntryIconAndLicence)
{
    for (const char* file : {"bin/dadado", "bin/dadado-pack", "libexec/dadado/dadado", "share/dadado/dadado",
                             "share/dadado/module.xm", "share/applications/dadado.desktop", "share/man/man6/dadado.6",
                             "share/man/man1/dadado-pack.1", "share/doc/dadado/LICENSE"})
        EXPECT_TRUE(fs::is_regular_file(prefix() / file)) << file;
    EXPECT_NE(readAll(prefix() / "share/doc/dadado/LICENSE").find("MIT License"), std::string::npos);
    for (int size : {256, 48}) {
        const std::string text = readAll(prefix() / "share/icons/hicolor" /
                                         (std::to_string(size) + "x" + std::to_string(size)) / "apps/dadado.png");
        pack::PngImage icon;
        std::string error;
        // Fatal, because the width and height checks below mean nothing for an icon that didn't
        // decode.
        ASSERT_TRUE(pack::decodePng(std::vector<uint8_t>(text.begin(), text.end()), icon, error)) << size << error;
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
    }
}

TEST_F(Installed, TheDesktopEntryValidatesAndStartsTheLauncher)
{
    const fs::path entry = prefix() / "share/applications/dadado.desktop";
    const Shell r = shell("desktop-file-validate '" + entry.string() + "'");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    const std::string text = readAll(entry);
    // The surrounding newlines demand the whole line: Exec must be the absolute path under this
    // prefix with no arguments after it.
    EXPECT_NE(text.find("\nExec=" + (prefix() / "bin/dadado").string() + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=dadado\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTerminal=false\n"), std::string::npos) << text;
}

TEST_F(Installed, ManualPagesRenderAndDescribeEveryOption)
{
    for (const char* page : {"man6/dadado.6", "man1/dadado-pack.1"}) {
        const std::string file = (prefix() / "share/man" / page).string();
        // -ww turns on groff's warnings and -z drops the formatted page, so whatever is left in
        // the output is a complaint.
        const Shell warnings = shell("groff -man -Tutf8 -ww -z '" + file + "'");
        EXPECT_EQ(warnings.status, 0) << page;
        EXPECT_EQ(warnings.out, "") << page;
        const Shell shown = shell("MANWIDTH=80 man -l '" + file + "'");
        EXPECT_EQ(shown.status, 0) << page << shown.out;
        EXPECT_NE(shown.out.find("NAME"), std::string::npos) << page;
    }
    // Every option --help names has its entry in dadado(6).
    const Shell help = shell(asUser(home(), "dadado --help"));
    ASSERT_EQ(help.status, 0) << help.out;
    // The wide page makes it less likely that an option's name is split at a line end, where the
    // search below would miss it.
    const Shell page = shell("MANWIDTH=200 man -l '" + (prefix() / "share/man/man6/dadado.6").string() + "'");
    std::set<std::string> options;
    // An option must start the text or follow a space or comma, so the "-pack" in "dadado-pack"
    // doesn't count. From " -h, --help" the second group yields "-h" and then "--help".
    const std::regex option("(^|[ ,])(--[a-z][a-z-]*|-[a-zA-Z])\\b");
    for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it)
        options.insert((*it)[2]);
    // Without a lower bound, help text that matched nothing would leave the loop below with
    // nothing to check, and it would pass.
    EXPECT_GT(options.size(), 20u);
    for (const std::string& o : options) EXPECT_NE(page.out.find(o), std::string::npos) << o << " is not in dadado(6)";
}

TEST_F(Installed, TheReadmesArtStepsRunAsWritten)
{
    const std::string steps = readmeBlock("## Replacing the art");
    ASSERT_NE(steps.find("dadado-pack create"), std::string::npos) << steps;
    TempDir empty;
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before sh reads it. The leading dot keeps it out of plain wildcards in the steps.
    std::ofstream(empty.path() / ".steps.sh") << steps;
    // With -e the script stops at a failing step and returns its status, so an early failure isn't
    // hidden by a later success.
    const Shell r = shell(asUser(empty.path(), "sh -e .steps.sh"));
    ASSERT_EQ(r.status, 0) << steps << "\n" << r.out;
    for (const char* made : {"art/graffa/kivo.scx", "kivo.png", "mine/dadado", "mine/module.xm", "sheet.png"})
        EXPECT_TRUE(fs::is_regular_file(empty.path() / made)) << made;
    // And the show runs on what was made (here headless, to its first key).
    const Shell show = shell(asUser(empty.path(), "dadado --data mine --headless --key-at 400"));
    EXPECT_EQ(show.status, 0) << show.out;
    EXPECT_EQ(show.out.find("Couldn't locate"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("breeding more.."), std::string::npos) << show.out;
}

// The examples of dadado-pack(1), every line as the page has it, in an empty
// folder with the files they start from: a photo and a song of one's own.
TEST_F(Installed, TheManPagesExamplesRunAsWritten)
{
    const std::string page = readAll(prefix() / "share/man/man1/dadado-pack.1");
    std::string steps;
    // Each match begins at the newline before .EX, so the example's text starts 5 characters on,
    // at + 5, and ends before the newline at end.
    for (size_t at = page.find("\n.EX\n"); at != std::string::npos; at = page.find("\n.EX\n", at + 1)) {
        const size_t end = page.find("\n.EE\n", at);
        ASSERT_NE(end, std::string::npos);
        // The page writes a dash as "\-".
        std::string block;
        for (size_t i = at + 5; i < end; ++i)
            if (!(page[i] == '\\' && i + 1 < end && page[i + 1] == '-')) block += page[i];
        std::istringstream lines(block);
        for (std::string line; std::getline(lines, line);) {
            // The show itself runs headless here, to its first key.
            if (line == "dadado --data mine") line += " --headless --key-at 400";
            steps += line + "\n";
        }
    }
    // These two checks show that the examples were really extracted, since an empty script would
    // also exit with 0.
    ASSERT_NE(steps.find("--fit"), std::string::npos) << steps;
    ASSERT_NE(steps.find("dadado-pack cue"), std::string::npos) << steps;
    TempDir empty;
    std::vector<uint8_t> rgb(640 * 480 * 3), png;
    // A repeatable pattern instead of a flat colour: the bytes run 0, 131, 11, 142 and so on, and
    // the remainder stays below 251, so it fits a byte.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 131) % 251);
    std::string error;
    ASSERT_TRUE(pack::encodePngRgb(640, 480, rgb.data(), png, error)) << error;
    std::ofstream(empty.path() / "photo.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    xm_fixture::Module song;
    // All 42 orders name pattern 0, the single pattern set below, so the song gets its length by
    // repetition.
    for (int p = 0; p < 42; ++p) song.orders.push_back(0);
    song.patterns = {{64, {{0, 0, 49, 1, 0, 0, 0}}}};
    const std::vector<uint8_t> xm = xm_fixture::write(song);
    std::ofstream(empty.path() / "song.xm", std::ios::binary)
        .write(reinterpret_cast<const char*>(xm.data()), static_cast<std::streamsize>(xm.size()));
    std::ofstream(empty.path() / ".steps.sh") << steps;
    const Shell r = shell(asUser(empty.path(), "sh -e .steps.sh"));
    ASSERT_EQ(r.status, 0) << steps << "\n" << r.out;
    EXPECT_NE(r.out.find("breeding more.."), std::string::npos) << r.out;
    // The spaces are part of the match, so a change to the column widths in the printed cue list
    // fails here too.
    EXPECT_NE(r.out.find("fight    15:00  "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("13 of 13"), std::string::npos) << "the cued song has the fight's cues\n" << r.out;
}
