// The option table: the words of the command line as the program takes or
// refuses them, every option in every kind of run, and the documents that
// must name exactly the table's options and keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "host/options.h"
#include "host/settings.h"

namespace {

using Outcome = host::ParsedOptions::Outcome;

// Splits the line at white space, with no quoting, so a value cannot hold a space. No program name
// is put in front: the first word of the line is the first argument that parseOptions() gets.
host::ParsedOptions parse(const std::string& line)
{
    std::istringstream words(line);
    std::vector<std::string> owned;
    for (std::string w; words >> w;) owned.push_back(w);
    // The pointers are taken in a second pass, once the list of words has stopped growing. A
    // push_back that reallocates moves the strings, and pointers taken earlier to short ones,
    // whose characters lie inside the string object, would dangle.
    std::vector<char*> args;
    for (std::string& w : owned) args.push_back(w.data());
    return host::parseOptions(args);
}

// A file that cannot be opened gives an empty string, not an error, so a caller has to notice that
// itself.
std::string readText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of `text` from the one that starts with `from` up to the next
// that starts with `until`.
std::vector<std::string> section(const std::string& text, const std::string& from, const std::string& until)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // The order of the three tests matters. The start line is looked for last, so it is
        // neither stored nor taken for the end: ".SH OPTIONS" itself begins with ".SH " and would
        // otherwise close the section it opens. Without a start line the result is empty; without
        // an end line it runs to the end of the text.
        if (inside && line.rfind(until, 0) == 0) break;
        if (inside) lines.push_back(line);
        if (line.rfind(from, 0) == 0) inside = true;
    }
    return lines;
}

// Gives the names without their dashes, as the option table holds them, each once however often
// the text repeats it. "--window-size=WxH" gives "window-size", since the match stops at the first
// character outside the class. A short form such as "-V" has one dash and is not found.
std::set<std::string> optionsIn(const std::string& text)
{
    std::set<std::string> names;
    // Static, so that the expression is compiled once and not again for each line the callers pass
    // in.
    static const std::regex option("--([a-z0-9][a-z0-9-]*)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// The man page writes a dash as "\-".
std::string unescaped(std::string line)
{
    // Each pass removes one backslash and keeps the dash, so the loop ends when none is left:
    // "\-\-from" becomes "-\-from" or "--from" only after both passes are done.
    for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
    return line;
}

}  // namespace

// README's option table and dadado(6)'s OPTIONS name every option of the
// program's table and nothing else; so do their lists of the config file's keys.
TEST(OptionTable, DocumentsNameEveryOptionAndKeyAndNothingElse)
{
    // The table is the reference, and the sets built from the documents are compared with it for
    // equality, so a name missing from a document fails as surely as one the table no longer has.
    // A new option needs its man page tag, its README row and its help line before this passes.
    std::set<std::string> options, keys;
    for (const host::OptionEntry& entry : host::optionTable()) {
        options.insert(entry.name);
        // An option that cannot be set in the config file has a null key; building a string from
        // it would be undefined.
        if (entry.configKey) keys.insert(entry.configKey);
    }

    const std::string man = readText(DADADO_SOURCE_DIR "/dist/dadado.6");
    ASSERT_FALSE(man.empty());
    std::set<std::string> manOptions, manKeys;
    const std::vector<std::string> manLines = section(man, ".SH OPTIONS", ".SH ");
    // In man source the line after .TP is the entry's tag. Reading tags alone keeps options that
    // are merely mentioned in a description out of the set. Writing the bound as i + 1 < size()
    // also covers an empty section, where size() - 1 would wrap round.
    for (size_t i = 0; i + 1 < manLines.size(); ++i)
        if (manLines[i] == ".TP")
            for (const std::string& name : optionsIn(unescaped(manLines[i + 1]))) manOptions.insert(name);
    const std::vector<std::string> files = section(man, ".SH FILES", ".SH ");
    // Keys are the tags between .RS and .RE; a .TP outside that indented part belongs to something
    // else in FILES and is passed over.
    bool inKeys = false;
    for (size_t i = 0; i + 1 < files.size(); ++i) {
        if (files[i] == ".RS") inKeys = true;
        if (files[i] == ".RE") inKeys = false;
        std::smatch m;
        // The dashes have to be unescaped before the search: on "window\-size" the expression
        // would stop at the backslash and give "window". The string is also kept in a variable
        // because m points into it until m[1] is copied.
        const std::string tag = unescaped(files[i + 1]);
        if (inKeys && files[i] == ".TP" && std::regex_search(tag, m, std::regex("^\\.B[IR]? ([a-z-]+)")))
            manKeys.insert(m[1]);
    }
    EXPECT_EQ(manOptions, options) << "dadado(6) OPTIONS";
    EXPECT_EQ(manKeys, keys) << "dadado(6) FILES";

    const std::string readme = readText(DADADO_SOURCE_DIR "/README.md");
    std::set<std::string> readmeOptions, readmeKeys;
    // Options are taken from a row's first cell, so one named in another option's description does
    // not count. The search for the cell's end starts at 2, past the row's opening bar; a row with
    // no further bar is read whole.
    for (const std::string& line : section(readme, "## Options", "## "))
        if (line.rfind("| ", 0) == 0)
            for (const std::string& name : optionsIn(line.substr(0, line.find(" | ", 2)))) readmeOptions.insert(name);
    bool inBlock = false;
    // The section ends at "## ", which a deeper "### " heading does not match, so such headings
    // stay inside it.
    for (const std::string& line : section(readme, "### The config file", "## ")) {
        // The same mark opens and closes a code block, so each one flips the state. Prose around
        // the block is thus never searched for keys.
        if (line.rfind("```", 0) == 0) inBlock = !inBlock;
        std::smatch m;
        if (inBlock && std::regex_search(line, m, std::regex("^([a-z-]+) = "))) readmeKeys.insert(m[1]);
    }
    EXPECT_EQ(readmeOptions, options) << "README's Options";
    EXPECT_EQ(readmeKeys, keys) << "README's config file";

    // --help has a line for every option and names every key.
    const std::string help = host::helpText();
    // The name must stand at the start of a help line, after blanks or after a short form such as
    // "  -V, ". The character required behind it keeps a longer name from standing in for a
    // shorter one: "--record-size" does not satisfy the search for "--record".
    for (const std::string& name : options)
        EXPECT_TRUE(std::regex_search(help, std::regex("\n( +|  -[a-zA-Z], )--" + name + "[ =\\[\n]"))) << name;
    for (const std::string& key : keys) EXPECT_NE(help.find(key), std::string::npos) << key;
}

// What the command line says, and the reason the program gives for each thing
// it will not take.
TEST(OptionTable, WordsAndTheirReasons)
{
    struct Case {
        const char* args;
        Outcome outcome;
        const char* says;  // within the message; "" for a run
    };
    // Several rows lie on either side of a limit: 255:63 runs, while 255:64 and 256:00 are
    // refused; a start equal to the end runs, while 2:00s to 1:59s is refused. A trailing "s"
    // makes the value a time, which is why 0:60s is told about seconds and 255:64 about rows.
    const Case cases[] = {
        {"-fullscreen", Outcome::Wrong, "unknown option '-fullscreen'; did you mean --fullscreen?"},
        {"--data /usr/share/dadado -headless", Outcome::Wrong, "unknown option '-headless'; did you mean --headless?"},
        {"--fulscreen", Outcome::Wrong, "unknown option '--fulscreen'; did you mean --fullscreen?"},
        {"--fullscreen=nah", Outcome::Wrong, "--fullscreen takes yes or no, not 'nah'"},
        {"--no-such-thing", Outcome::Wrong, "unknown option '--no-such-thing' (try --help)"},
        {"-x", Outcome::Wrong, "unknown option '-x' (try --help)"},
        {"stray", Outcome::Wrong, "unexpected argument 'stray'"},
        {"--capture", Outcome::Wrong, "option '--capture' needs a value"},
        {"--headless=yes", Outcome::Wrong, "option '--headless' takes no value"},
        {"--window-scaling fast", Outcome::Wrong, "--window-scaling takes auto, cpu or renderer, not 'fast'"},
        {"--sound adlib", Outcome::Wrong, "--sound takes gus, gus-sw, pas, wss, sb, none or detect, not 'adlib'"},
        {"--volume 101", Outcome::Wrong, "--volume takes 0 to 100 (percent), not '101'"},
        {"--from 0:60s", Outcome::Wrong, "the seconds must be under 60"},
        {"--from 0:5s", Outcome::Wrong, "the seconds take two digits"},
        {"--from 255:64", Outcome::Wrong, "the row must be 0 to 63"},
        {"--from 256:00", Outcome::Wrong, "the music position must be 0 to 255"},
        {"--to nowhere", Outcome::Wrong, "or a scene: title, river,"},
        {"--from 2:00s --to 1:59s", Outcome::Wrong, "--from 2:00s lies after --to 1:59s"},
        {"--from 10s --to 10s", Outcome::Run, ""},
        {"--from 12:00 --to 12:00", Outcome::Run, ""},
        {"--from 255:63", Outcome::Run, ""},
        {"--record x.mkv --record-quality 20", Outcome::Wrong, "--record-quality goes with .mp4"},
        {"--headless --loop", Outcome::Wrong, "--loop goes with the window, not --headless"},
        {"--wav a.wav", Outcome::Wrong, "--wav goes with --headless"},
        {"--record a.mp4 --capture 5", Outcome::Wrong, "--record renders on its own; --capture goes without it"},
        {"--help --no-such-thing", Outcome::Help, ""},
        {"-V", Outcome::Version, ""},
        {"--fullscreen --volume 70% --window-size 800x600 --sound none", Outcome::Run, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const host::ParsedOptions parsed = parse(c.args);
        EXPECT_EQ(parsed.outcome, c.outcome) << parsed.message;
        EXPECT_NE(parsed.message.find(c.says), std::string::npos) << parsed.message;
        if (c.outcome == Outcome::Wrong) {
            // A refusal is a single line with no newline at its end. The help text is not held to
            // this.
            EXPECT_EQ(parsed.message.find('\n'), std::string::npos);
        }
    }
    // The values reach the run.
    const host::ParsedOptions run = parse("--fullscreen --volume 70% --window-size 800x600 --data a --data b");
    EXPECT_EQ(run.options.given.fullscreen, true);
    // The percent sign is accepted and dropped, leaving the plain number.
    EXPECT_EQ(run.options.given.volume, 70);
    EXPECT_EQ(run.options.given.windowWidth, 800);
    EXPECT_EQ(run.options.given.windowHeight, 600);
    EXPECT_EQ(run.options.dataDir, "b") << "the launcher's --data comes first; the user's wins";
}

// Every option in every kind of run: taken where the table says it works,
// and everywhere else refused with the reason.
TEST(OptionTable, EveryOptionInEveryKindOfRunIsTakenOrRefused)
{
    const std::string config = DADADO_SOURCE_DIR "/README.md";  // any file will do
    // An option not listed here is passed without a value, so a new one that takes a value needs
    // an entry, or it is refused for the missing value in the runs that should take it. The values
    // must also be valid in themselves, or the refusal would not be about the kind of run.
    const std::map<std::string, std::string> values = {{"capture", "5"},
                                                       {"capture-dir", "d"},
                                                       {"frame-log", "f"},
                                                       {"key-at", "5"},
                                                       {"data", "d"},
                                                       {"sound", "none"},
                                                       {"wav", "a.wav"},
                                                       {"screenshot-dir", "d"},
                                                       {"volume", "50"},
                                                       {"window-size", "800x600"},
                                                       {"audio-device", "default"},
                                                       {"window-scaling", "cpu"},
                                                       {"clip-format", "webm"},
                                                       {"record", "b.mp4"},
                                                       {"record-size", "640x480"},
                                                       {"record-fps", "60"},
                                                       {"record-quality", "20"},
                                                       {"record-closing-text", "2.5"},
                                                       {"from", "3:00"},
                                                       {"to", "4:00"},
                                                       {"config", config}};
    // Each kind of run with the words that select it; the window is what remains when none of the
    // others is asked for.
    const std::pair<host::RunMode, std::string> modes[] = {{host::RunMode::Window, ""},
                                                           {host::RunMode::Headless, "--headless"},
                                                           {host::RunMode::Record, "--record a.mp4"},
                                                           {host::RunMode::ListScenes, "--list-scenes"}};
    for (const host::OptionEntry& entry : host::optionTable()) {
        if (entry.letter) continue;  // --help and --version answer at once
        const auto value = values.find(entry.name);
        const std::string option = std::string("--") + entry.name + (value == values.end() ? "" : " " + value->second);
        for (const auto& [mode, modeArgs] : modes) {
            SCOPED_TRACE(modeArgs + " " + option);
            // A recording, the scene list and a headless run, in that order, say
            // what kind of run it is; the first option that does not work there
            // is refused.
            std::vector<const host::OptionEntry*> named;
            // Cuts the bare name out of the mode's words. In "--record a.mp4" the space is at 8,
            // so 6 characters from 2 give "record". "--headless" has no space; npos - 2 is still
            // far past the end, and substr() stops there. The name must be in the table, as the
            // entry found is dereferenced below.
            if (!modeArgs.empty()) named.push_back(host::findOption(modeArgs.substr(2, modeArgs.find(' ') - 2)));
            // When the option under test is the one that already selects the run, it is listed
            // once although the command line holds it twice.
            if (named.empty() || named[0] != &entry) named.push_back(&entry);
            auto has = [&](const char* name) {
                return std::any_of(named.begin(), named.end(), [&](auto* e) { return std::string(e->name) == name; });
            };
            // The option under test can itself change the kind of run: "--headless" followed by
            // "--record b.mp4" is a recording, and both options are then checked against that.
            const host::RunMode ran = has("record")        ? host::RunMode::Record
                                      : has("list-scenes") ? host::RunMode::ListScenes
                                      : has("headless")    ? host::RunMode::Headless
                                                           : host::RunMode::Window;
            // The list is in command line order, so this finds the first option whose mode bits
            // lack this run, the one whose reason the message must give.
            const auto refused = std::find_if(named.begin(), named.end(),
                                              [&](auto* e) { return !(e->modes & host::modeBit(ran)); });
            const host::ParsedOptions parsed = parse(modeArgs + " " + option);
            if (refused == named.end()) {
                EXPECT_EQ(parsed.outcome, Outcome::Run) << parsed.message;
            } else {
                EXPECT_EQ(parsed.outcome, Outcome::Wrong);
                EXPECT_NE(parsed.message.find(host::modeRefusal(**refused, ran)), std::string::npos) << parsed.message;
            }
        }
    }
}

// The configuration file's text, the settings it makes and --print-config's
// report of them, character for character.
TEST(OptionTable, ConfigTextToSettingsAndTheirReport)
{
    // Kept outside the lambda, which hands out a pointer into it; a string made inside would be
    // gone on return. Any variable other than HOME reads as unset.
    const std::string home = "/home/u";
    const host::Environment env = [&](const char* name) -> const char* {
        return std::string(name) == "HOME" ? home.c_str() : nullptr;
    };
    std::vector<std::string> warnings;
    const host::UserConfig config = host::parseUserConfig(
        "window-scaling = renderer\nscreenshot-dir = shots\nvolume = 40\nsound = sb\n", "my.conf", env, warnings);
    EXPECT_TRUE(warnings.empty());
    host::CommandLineSettings given;
    given.fullscreen = true;
    host::WindowOptions window;
    platform::SoundkitSettings sound;
    host::ViewSettings view;
    const auto settings = host::applySettings(given, config, {}, env, "/work", window, sound, view);
    EXPECT_EQ(window.scaling, host::WindowOptions::Scaling::Renderer);
    // A relative folder in the config file is taken from the home folder, not from the "/work"
    // passed as the starting folder.
    EXPECT_EQ(window.screenshotDir, "/home/u/shots");
    EXPECT_EQ(window.volume, 40);
    EXPECT_TRUE(window.fullscreen);
    EXPECT_EQ(sound.forcedDriver, platform::soundDriverFromOption("sb"));
    EXPECT_EQ(host::formatSettings(settings),
              "sound = sb                      # my.conf:4\n"
              "fullscreen = yes                # command line\n"
              "gentle = no                     # default\n"
              "audio-device = default          # default\n"
              "screenshot-raw = no             # default\n"
              "screenshot-dir = /home/u/shots  # my.conf:2\n"
              "clip-format = gif               # default\n"
              "volume = 40                     # my.conf:3\n"
              "window-size = 1280x960          # default, or the largest 4:3 that fits\n"
              "window-scaling = renderer       # my.conf:1\n"
              "# muted = no                    # default\n"
              "# window-position = centred     # default\n");
    // Every key of the table is reported, in the table's order; what only
    // the window's state holds comes as comments.
    std::vector<std::string> keys, reported;
    // Vectors, unlike the sets used for the documents, so that the order is compared too.
    for (const host::OptionEntry& entry : host::optionTable())
        if (entry.configKey) keys.push_back(entry.configKey);
    for (const host::Setting& s : settings)
        if (!s.remembered) reported.push_back(s.name);
    EXPECT_EQ(reported, keys);

    // From the command line a relative folder is the starting folder's.
    given.screenshotDir = "here";
    given.windowScaling = "cpu";
    // The same config and the same window are used again, so the command line must win over the
    // file's "renderer" and replace what the first call stored.
    host::applySettings(given, config, {}, env, "/work", window, sound, view);
    EXPECT_EQ(window.screenshotDir, "/work/here");
    EXPECT_EQ(window.scaling, host::WindowOptions::Scaling::Cpu);
}
