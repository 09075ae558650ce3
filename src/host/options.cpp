/*
 * Holds the command line's options in one table and drives parsing, refusals and the help text
 * from it. parseOptions walks the arguments, finds each one's entry and hands the value to that
 * entry's function, which either writes into Options or into the separate set of settings that the
 * configuration file shares. Checks that involve several options wait until the whole line has
 * been read, since the kind of run depends on all of it. The functions in the table report by
 * returning text, with an empty string for success, and parsing stops at the first problem.
 */
#include "host/options.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/scenes.h"
#include "core/timeline.h"
#include "host/flash_notice.h"
#include "host/option_checks.h"
#include "host/record/gif_recorder.h"
#include "host/user_config.h"

namespace host {
namespace {

// One bit for each kind of run, so that an entry's modes can be a union and crossProblem can test
// the run in force with a single "and".
constexpr RunModes Window = modeBit(RunMode::Window);
constexpr RunModes Headless = modeBit(RunMode::Headless);
constexpr RunModes Record = modeBit(RunMode::Record);
constexpr RunModes ListScenes = modeBit(RunMode::ListScenes);
// What shows the show: every run but the scene list.
constexpr RunModes Shown = Window | Headless | Record;

// Where the configuration file is looked for, as the help names it.
#if defined(_WIN32)
constexpr const char* ConfigFileShown = "%APPDATA%\\dadado\\dadado.conf";
constexpr const char* StateFileShown = "%LOCALAPPDATA%\\dadado\\state";
constexpr const char* ConfigFileDocs = "see README.md";
// No H.264 encoder in this build (x264 is GPL, the zip static).
constexpr const char* RecordHelp = "render headless into FILE: .webm (VP9 + Opus), .mkv (lossless) or .gif (a clip: a "
                                   "frame each 2/100 s, no sound) (default: none; .mp4 in the Linux build only)";
#else
// These names are only shown to the user: ConfigFileShown fills the {config} mark in the help and,
// like the other two, the paragraphs below the options. Changing them does not change where
// anything is looked for here.
constexpr const char* ConfigFileShown = "$XDG_CONFIG_HOME/dadado/dadado.conf";
constexpr const char* StateFileShown = "$XDG_STATE_HOME/dadado/state";
constexpr const char* ConfigFileDocs = "see dadado(6)";
constexpr const char* RecordHelp =
    "render headless into FILE: .mp4 (H.264 + AAC), .webm (VP9 + Opus), .mkv (lossless) or .gif (a clip: a frame "
    "each 2/100 s, no sound) (default: none)";
#endif

// Takes a whole decimal number that fits 32 bits, and writes `value` only on success.
bool parseNumber(const char* text, uint32_t& value)
{
    char* end = nullptr;
    // strtoul reports overflow through errno but does not clear it, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    // Each test catches something strtoul lets through: no digits at all (end == text), a tail as
    // in "12x" (*end), a value above 32 bits where unsigned long is wider, and a leading minus,
    // which strtoul would wrap round to a large positive number.
    if (errno || end == text || *end || v > 0xFFFFFFFFul || text[0] == '-') return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// Adds to `out` without clearing it, so a repeated option extends the list, and the set merges
// duplicates. Numbers before a bad item have already been added when this returns false; the
// caller then gives up the whole command line.
bool parseList(const char* text, std::set<uint32_t>& out)
{
    std::string s(text);
    size_t start = 0;
    // The bound includes s.size() so that an empty last item is still looked at: "5," leaves start
    // at 2, the item is "", and parseNumber refuses it. An empty text is refused in the same way.
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        const std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        uint32_t v = 0;
        if (!parseNumber(item.c_str(), v)) return false;
        out.insert(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

// Shared by the yes-or-no settings, which pass the member to set. On failure it returns what the
// option accepts and leaves the member alone; parseOptions builds the sentence round it, as in
// "--gentle takes yes or no, not 'maybe'".
std::string yesNo(SettingValues& values, std::optional<bool> SettingValues::*field, const std::string& text)
{
    const std::optional<bool> on = parseYesNo(text);
    if (!on) return "yes or no";
    values.*field = on;
    return {};
}

// The option's value taken as it is; a switch turned on.
std::string keep(std::string& field, const char* value)
{
    // The value cannot be null here: the entries that use this require one, and parseOptions
    // refuses them without it before calling. A repeated option replaces the earlier value.
    field = value;
    return {};
}

std::string on(bool& field)
{
    field = true;
    return {};
}

// Strips spaces and tabs only, and gives an empty string for a blank one. For "  50 " the first
// kept character is at 2 and the last at 3, so two characters are taken.
std::string trimmed(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The columns are name, letter, kind of value, the value's name in the help, help text,
// configuration key, runs it works in, and two functions. The first function writes into Options,
// the second into the shared settings; an entry with a configuration key has the second. --help
// and --version have neither, because parseOptions returns before it would call one. The order
// here is the order in the help, and other code keeps pointers to these entries, which stay valid
// because the table is static.
const OptionEntry Table[] = {
    {"headless", 0, OptionValue::None, "", "no window; lockstep clock, as fast as the CPU allows (default: off)",
     nullptr, Headless, [](Options& o, const char*) { return on(o.headless); }, nullptr},
    {"capture", 0, OptionValue::Required, "N[,N...]",
     "write the screen at these refreshes as PNG files (default: none; refresh 0 is the title's first)", nullptr,
     Window | Headless,
     [](Options& o, const char* v) -> std::string {
         if (!parseList(v, o.null.captures))
             return std::string("bad refresh list '") + v +
                    "' (refresh numbers from 0, separated by commas: 0,326,1000)";
         return {};
     },
     nullptr},
    {"capture-dir", 0, OptionValue::Required, "DIR", "where --capture writes frame-NNNNNN.png (default: .)", nullptr,
     Window | Headless, [](Options& o, const char* v) { return keep(o.null.captureDir, v); }, nullptr},
    {"frame-log", 0, OptionValue::Required, "FILE",
     "one line per refresh: refresh, position, row, hash (default: none)", nullptr, Window | Headless,
     [](Options& o, const char* v) { return keep(o.null.frameLog, v); }, nullptr},
    {"key-at", 0, OptionValue::Required, "N", "a key press arrives at refresh N (default: none)", nullptr,
     Window | Headless,
     [](Options& o, const char* v) -> std::string {
         // Repeats add up here: "--key-at 100 --key-at 200" leaves both refreshes in the list, in
         // the order given.
         uint32_t n = 0;
         if (!parseNumber(v, n)) return std::string("bad refresh '") + v + "'";
         o.null.keyAt.push_back(n);
         return {};
     },
     nullptr},
    {"data", 0, OptionValue::Required, "DIR", "change to DIR before the show starts (default: stay)", nullptr, AnyRun,
     [](Options& o, const char* v) { return keep(o.dataDir, v); }, nullptr},
    {"sound", 0, OptionValue::Required, "CARD",
     "use this card: {cards} (default: the config file's, else detect: the card the host has, which is right "
     "for a normal PC; the set-up menu where detection asks)",
     "sound", AnyRun, nullptr,
     [](SettingValues& s, const std::string& v) -> std::string {
         // "detect" is let through by name because it is tested apart from the driver lookup,
         // whose negative result means an unknown card. The list returned becomes the "takes ..."
         // part of the message.
         if (v != "detect" && platform::soundDriverFromOption(v) < 0) return soundCardList();
         s.sound = v;
         return {};
     }},
    {"no-refresh-sync", 0, OptionValue::None, "",
     "make the refresh measurement fail, as under a multitasking system (default: off)", nullptr, AnyRun,
     [](Options& o, const char*) { return on(o.sound.noRefreshSync); }, nullptr},
    {"benchmark", 0, OptionValue::None, "",
     "with --headless: no output; print refreshes, wall and CPU time, speed against real time and peak memory on "
     "stderr (default: off)",
     nullptr, Headless, [](Options& o, const char*) { return on(o.benchmark); }, nullptr},
    {"wav", 0, OptionValue::Required, "FILE",
     "with --headless: write the show's audio from refresh 0 on as WAV (default: none)", nullptr, Headless,
     [](Options& o, const char* v) { return keep(o.wavPath, v); }, nullptr},
    {"fullscreen", 0, OptionValue::Optional, "yes|no",
     "start the window in desktop fullscreen (default: off, or the config file's)", "fullscreen", Window, nullptr,
     [](SettingValues& s, const std::string& v) { return yesNo(s, &SettingValues::fullscreen, v); }},
    {"gentle", 0, OptionValue::Optional, "yes|no",
     "show and record the picture kept to the three-flashes rule: no second with more than three flashes, or red "
     "flashes, over a quarter of the screen; the show and its sound are as ever; with --headless the captures show "
     "it (default: off, or the config file's)",
     "gentle", Shown, nullptr,
     [](SettingValues& s, const std::string& v) { return yesNo(s, &SettingValues::gentle, v); }},
    {"audio-device", 0, OptionValue::Required, "NAME",
     "play the sound on this device, as --list-audio-devices names it, or default (default: the config file's, "
     "else the system's; should it go away during the show, the default device plays, or none)",
     "audio-device", Window, nullptr,
     [](SettingValues& s, const std::string& v) -> std::string {
         if (v.empty() || v.size() > 500) return "a device's name";
         // "default" is stored as an empty name. An empty value typed by the user is refused
         // above, so the empty name arises here only from that word.
         s.audioDevice = v == "default" ? std::string() : v;
         return {};
     }},
    {"list-audio-devices", 0, OptionValue::None, "", "list the audio output devices by name, and exit", nullptr, Window,
     [](Options& o, const char*) -> std::string {
         o.listAudioDevices = true;
         return {};
     },
     nullptr},
    {"screenshot-raw", 0, OptionValue::Optional, "yes|no",
     "F12 saves 320x200 instead of 1600x1200 (default: off, or the config file's)", "screenshot-raw", Window, nullptr,
     [](SettingValues& s, const std::string& v) { return yesNo(s, &SettingValues::screenshotRaw, v); }},
    {"screenshot-dir", 0, OptionValue::Required, "DIR",
     "where F12 saves (default: the config file's, else the pictures folder, else the current directory)",
     "screenshot-dir", Window, nullptr,
     [](SettingValues& s, const std::string& v) -> std::string {
         if (v.empty()) return "a folder";
         s.screenshotDir = v;
         return {};
     }},
    {"clip-format", 0, OptionValue::Required, "gif|webm|mkv|mp4",
     "what F9's clips are made as (default: the config file's, else gif)", "clip-format", Window, nullptr,
     [](SettingValues& s, const std::string& v) -> std::string {
         if (v != "gif" && v != "webm" && v != "mkv" && v != "mp4") return "gif, webm, mkv or mp4";
         s.clipFormat = v;
         return {};
     }},
    {"volume", 0, OptionValue::Required, "N",
     "the window's own volume at the start, 0 to 100 percent (default: the config file's, else 100)", "volume", Window,
     nullptr,
     [](SettingValues& s, const std::string& v) -> std::string {
         // A percent sign may follow the number, with blanks between: "80 %" loses its last
         // character and is trimmed to "80". A lone "%" is passed on unchanged, since there is no
         // number in front of it.
         const std::string number = v.size() > 1 && v.back() == '%' ? trimmed(v.substr(0, v.size() - 1)) : v;
         const std::optional<int> n = parseBoundedNumber(number, 0, 100);
         if (!n) return "0 to 100 (percent)";
         s.volume = n;
         return {};
     }},
    {"window-size", 0, OptionValue::Required, "WxH",
     "the window's size at the start, from 320x240 (default: the config file's, else 1280x960 or the largest 4:3 "
     "that fits)",
     "window-size", Window, nullptr,
     [](SettingValues& s, const std::string& v) -> std::string {
         // Parsed into locals first, so that a refused size leaves both settings as they were.
         int w = 0, h = 0;
         if (!parseWindowSize(v, w, h)) return "WxH from 320x240 to 16384x16384";
         s.windowWidth = w;
         s.windowHeight = h;
         return {};
     }},
    {"window-scaling", 0, OptionValue::Required, "HOW",
     "cpu: scale once on the CPU to the window's size; renderer: let the renderer scale, on the graphics card "
     "(default: auto, the CPU where OpenGL runs in software)",
     "window-scaling", Window, nullptr,
     [](SettingValues& s, const std::string& v) -> std::string {
         if (v != "auto" && v != "cpu" && v != "renderer") return "auto, cpu or renderer";
         s.windowScaling = v;
         return {};
     }},
    {"exit-at-end", 0, OptionValue::None, "",
     "close the window when the show has ended (default: off: the closing text waits for a key)", nullptr, Shown,
     [](Options& o, const char*) { return on(o.window.exitAtEnd); }, nullptr},
    {"loop", 0, OptionValue::None, "",
     "play the whole show again after the closing text, from the start or from --from's point, until a key "
     "during the show "
     "(default: off)",
     nullptr, Window, [](Options& o, const char*) { return on(o.window.loop); }, nullptr},
    {"record", 0, OptionValue::Required, "FILE", RecordHelp, nullptr, Record,
     [](Options& o, const char* v) -> std::string {
         o.record.path = v;
         // This also refuses an empty name, which matters beyond the message: runMode tells a
         // recording by its path not being empty.
         if (const std::string problem = recordNameProblem(v); !problem.empty())
             return std::string("cannot record into '") + v + "': " + problem;
         return {};
     },
     nullptr},
    {"record-size", 0, OptionValue::Required, "WxH",
     "frame size of --record, even sides, up to 3840x2160; a .gif takes 320x200 times 1 to 8 (default: 1440x1080, "
     "a .gif 640x400)",
     nullptr, Record,
     [](Options& o, const char* v) -> std::string {
         if (!parseRecordSize(v, o.record.width, o.record.height))
             return std::string("bad frame size '") + v + "' (" + RecordSizeRule + ")";
         // Remembers that the size was typed. The width and height alone cannot tell that from the
         // default, and a .gif needs to know: a given size is checked against its scales, a
         // missing one is replaced by its own default.
         o.recordSizeGiven = true;
         return {};
     },
     nullptr},
    {"record-fps", 0, OptionValue::Required, "N",
     "frames per second of --record, 1 to 240, each showing the refresh on screen at its instant; 60 or 50 for "
     "video sites (default: native, one per refresh, 70.086)",
     nullptr, Record,
     [](Options& o, const char* v) -> std::string {
         if (!parseRecordFps(v, o.record.fps)) return std::string("bad frame rate '") + v + "' (1 to 240, or native)";
         return {};
     },
     nullptr},
    {"record-quality", 0, OptionValue::Required, "N",
     "constant quality of an .mp4 (H.264's rate factor) or a .webm (VP9's) recording, 0 to 51, lower is better "
     "and larger (default: 18 for an .mp4, 32 for a .webm)",
     nullptr, Record,
     [](Options& o, const char* v) -> std::string {
         if (!parseRecordQuality(v, o.record.quality)) return std::string("bad quality '") + v + "' (0 to 51)";
         return {};
     },
     nullptr},
    {"record-closing-text", 0, OptionValue::Required, "SECONDS",
     "how long a recording holds the closing text screen after the show, as a window shows it; 0 for not at all "
     "(default: 5)",
     nullptr, Record,
     [](Options& o, const char* v) -> std::string {
         if (!parseClosingTextSeconds(v, o.record.closingTextMilliseconds))
             return std::string("bad closing text time '") + v + "' (seconds, 0 to 600: 5, 2.5, 0)";
         return {};
     },
     nullptr},
    {"force", 0, OptionValue::None, "",
     "let --record, --wav, --frame-log and --capture replace existing files (default: off: they are kept)", nullptr,
     Shown,
     [](Options& o, const char*) -> std::string {
         // One switch sets three flags, because the recording, the refresh log with the captures,
         // and the WAV file each carry their own.
         o.record.force = o.null.replace = o.forceWav = true;
         return {};
     },
     nullptr},
    {"quiet", 0, OptionValue::None, "", "no progress line while recording (default: off)", nullptr, Record,
     [](Options& o, const char*) { return on(o.record.quiet); }, nullptr},
    {"from", 0, OptionValue::Required, "POINT",
     "run ahead without output to POINT, then show or record from there (default: from the start). POINT is a "
     "music position POS[:ROW], a time of the show counted from the title's first refresh (83.5s, 1:23.5s), or a "
     "scene's first refresh: {scenes}",
     nullptr, Shown,
     [](Options& o, const char* v) -> std::
                                       string {
                                           if (!parseShowPointOrScene(v, o.fromPoint))
                                               return showPointOrSceneProblem(v);
                                           // The flag, not the point, says that --from was given;
                                           // crossProblem compares the two points only when both
                                           // flags are set.
                                           o.from = true;
                                           return {};
                                       },
     nullptr},
    {"to", 0, OptionValue::Required, "POINT",
     "end the show at POINT, as on a key (default: at its end; without a window also where the module ends or "
     "loops)",
     nullptr, Shown,
     [](Options& o, const char* v) -> std::
                                       string {
                                           if (!parseShowPointOrScene(v, o.limit.to)) return showPointOrSceneProblem(v);
                                           o.limit.hasTo = true;
                                           return {};
                                       },
     nullptr},
    {"list-scenes", 0, OptionValue::None, "",
     "run the show without output and list where each scene starts with this module and archive, and exit", nullptr,
     ListScenes, [](Options& o, const char*) { return on(o.listScenes); }, nullptr},
    {"config", 0, OptionValue::Required, "FILE",
     "read the window's and the sound's defaults from FILE (default: {config})", nullptr, Window | ListScenes,
     [](Options& o, const char* v) -> std::string {
         o.configPath = v;
         std::error_code ec;
         // The error_code form does not throw: a path that cannot be examined counts as no file. A
         // relative name is resolved against the directory current during parsing, because --data
         // has only been stored by then, not acted on.
         if (!std::filesystem::is_regular_file(v, ec)) return std::string("no configuration file '") + v + "'";
         return {};
     },
     nullptr},
    {"print-config", 0, OptionValue::None, "",
     "print the settings in force, and where each came from, as a config file, and exit", nullptr, AnyRun,
     [](Options& o, const char*) { return on(o.printConfig); }, nullptr},
    {"help", 'h', OptionValue::None, "", "show this help and exit", nullptr, AnyRun, nullptr, nullptr},
    {"version", 'V', OptionValue::None, "", "show the version and the libraries in use, and exit", nullptr, AnyRun,
     nullptr, nullptr},
};

// How many single-character edits turn one word into the other.
size_t editDistance(std::string_view a, std::string_view b)
{
    // Levenshtein distance kept in a single row: after round i, row[j] is the number of edits
    // between the first i characters of `a` and the first j of `b`. The first row is the cost of
    // inserting j characters into an empty word.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous round's value one column to the left, which the row itself loses as
        // it is overwritten.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The three choices are dropping a character of `a`, inserting one of `b`, and keeping
            // or replacing one. "lop" against "loop" comes to 1, for the one inserted letter.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "unknown option '-fullscreen'; did you mean --fullscreen?": the word as
// typed, and the option it is nearest to where one is near.
std::string unknownOption(const std::string& typed, std::string_view word)
{
    const OptionEntry* nearest = nullptr;
    // Two slips in a long word, one in a short one.
    size_t best = word.size() >= 5 ? 3 : 2;
    for (const OptionEntry& entry : Table) {
        const size_t d = editDistance(word, entry.name);
        // The comparison is strict, so `best` starts one above the number of slips allowed, and of
        // two equally near names the earlier in the table wins. "-t" arrives as the word "t", one
        // edit from "to", and so suggests --to.
        if (d < best) {
            best = d;
            nearest = &entry;
        }
    }
    std::string message = "unknown option '" + typed + "'";
    if (nearest) return message + "; did you mean --" + nearest->name + "? (try --help)";
    return message + " (try --help)";
}

// For messages that do not yet point to the help; unknownOption adds that pointer itself and is
// not passed through here.
std::string wrong(const std::string& message) { return message + " (try --help)"; }

// The runs an option works in, for a refusal: "--headless or --record".
std::string worksIn(RunModes modes)
{
    std::vector<std::string> names;
    if (modes & Window) names.emplace_back("the window");
    if (modes & Headless) names.emplace_back("--headless");
    if (modes & Record) names.emplace_back("--record");
    if (modes & ListScenes) names.emplace_back("--list-scenes");
    std::string text;
    // Commas between the names and "or" before the last: three names give "the window, --headless
    // or --record", a single one stands alone.
    for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return text;
}

// What goes with the scene list, from the table.
std::string withListScenes()
{
    std::string text;
    // Entries that work in any run are passed over, as naming them would say nothing particular
    // about the scene list.
    for (const OptionEntry& entry : Table)
        if ((entry.modes & ListScenes) && entry.modes != AnyRun)
            text += std::string(text.empty() ? "" : ", ") + "--" + entry.name;
    return text;
}

// Every check between options, once each has been taken.
std::string crossProblem(const Options& options)
{
    // Runs first and in the order typed, so the first option that does not suit the run is the one
    // reported. The later checks rely on it: record options without --record have been turned away
    // here.
    for (const OptionEntry* entry : options.named)
        if (!(entry->modes & modeBit(runMode(options)))) return modeRefusal(*entry, runMode(options));
    if (options.from && options.limit.hasTo) {
        if (const std::string problem = showPointOrderProblem(options.fromPoint, options.limit.to); !problem.empty())
            return problem;
    }
    // Without a recording the path is empty and the format None, so none of the format checks
    // below applies.
    const RecordFormat format = recordFormatOf(options.record.path);
    // A quality of zero or more means one was given; 0 is itself a valid quality, so it cannot
    // stand for "not set".
    if (options.record.quality >= 0 && format == RecordFormat::Mkv)
        return "--record-quality goes with .mp4 and .webm (an .mkv is lossless)";
    if (format == RecordFormat::Gif && (options.record.quality >= 0 || options.record.fps != 0))
        return "--record-quality and --record-fps go with video files: a .gif is exact, a frame each 2/100 s";
    // Only a typed size is tested, because parseOptions fills in the .gif's default after these
    // checks. A scale of 0 means that the size is no whole multiple in range: 640x400 is twice
    // 320x200, while 640x480 fits no multiple.
    if (format == RecordFormat::Gif && options.recordSizeGiven &&
        gifScaleOf(options.record.width, options.record.height) == 0)
        return "a .gif takes 320x200 or a whole multiple of it up to 2560x1600";
    return {};
}

// Replaces every occurrence and searches from the beginning each time, so `by` must not contain
// `mark`, or the loop would not end.
std::string replaced(std::string text, const std::string& mark, const std::string& by)
{
    for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), by);
    return text;
}

// `text` in lines of at most 79 characters, the first going on from `line`
// and the rest starting at `column`.
std::string wrapped(std::string line, const std::string& text, size_t column)
{
    constexpr size_t Width = 79;
    std::string out;
    // The length of what the caller put in front. A line longer than this and the indent already
    // holds a word, which decides both whether a break is allowed and whether a space is needed.
    const size_t start = line.size();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        // The 1 is the space before the word: a line of 70 characters still takes a word of 8,
        // making 79, but not one of 9. A word too long for any line is not split; it stands alone
        // and runs past the width.
        if (line.size() > std::max(start, column) && line.size() + 1 + word.size() > Width) {
            out += line + "\n";
            line.assign(column, ' ');
        }
        if (line.size() > std::max(start, column)) line += ' ';
        line += word;
        at = end + 1;
    }
    return out + line + "\n";
}

// The help text's lines for one option: its forms up to column 29, the text
// beside and under it.
std::string helpEntry(const OptionEntry& entry)
{
    // Both beginnings are 8 characters long, so the long names line up whether or not there is a
    // letter: "  -h, --help" above "      --headless".
    std::string forms = entry.letter ? std::string("  -") + entry.letter + ", --" : std::string("      --");
    forms += entry.name;
    if (entry.value == OptionValue::Required) forms += std::string(" ") + entry.valueName;
    // The "=" is shown because an optional value is only read when attached with it; a required
    // one may also be the next argument.
    if (entry.value == OptionValue::Optional) forms += std::string("[=") + entry.valueName + "]";
    constexpr size_t Column = 29;
    // The marks are filled in when the help is built, so the table's fixed strings need not repeat
    // the card and scene names.
    const std::string text = replaced(replaced(replaced(entry.help, "{cards}", soundCardList()), "{scenes}",
                                               core::sceneNameList()),
                                      "{config}", ConfigFileShown);
    std::string out;
    // At least one blank must remain between the forms and the text. "      --clip-format
    // gif|webm|mkv|mp4" is 36 characters, so it gets a line of its own and the text starts below.
    // This also keeps the subtraction in the padding from wrapping.
    if (forms.size() + 1 > Column) {
        out = forms + "\n";
        forms.clear();
    }
    forms.append(Column - forms.size(), ' ');
    return out + wrapped(forms, text, Column);
}

}  // namespace

std::span<const OptionEntry> optionTable() { return Table; }

// The name comes without its dashes and must match exactly, case included; abbreviations are not
// accepted. Null means unknown.
const OptionEntry* findOption(std::string_view name)
{
    for (const OptionEntry& entry : Table)
        if (name == entry.name) return &entry;
    return nullptr;
}

// Entries without a key must be skipped before the comparison, since a string_view cannot be
// compared with a null pointer.
const OptionEntry* findConfigKey(std::string_view key)
{
    for (const OptionEntry& entry : Table)
        if (entry.configKey && key == entry.configKey) return &entry;
    return nullptr;
}

std::string soundCardList()
{
    std::string text;
    for (const std::string_view name : platform::SoundDriverOptions) text += std::string(name) + ", ";
    // Cuts the last ", " before adding the final choice, so the names A and B would give "A, B or
    // detect".
    return text.substr(0, text.size() - 2) + " or detect";
}

// The order settles what happens when several are given: a recording comes before the scene list,
// and that before headless. With --record and --headless together the run is a recording, and
// --headless is then refused by its own modes. The answer is final only once every argument has
// been taken.
RunMode runMode(const Options& options)
{
    if (!options.record.path.empty()) return RunMode::Record;
    if (options.listScenes) return RunMode::ListScenes;
    if (options.headless) return RunMode::Headless;
    return RunMode::Window;
}

// Words the refusal from the side of the run in force. --loop in a headless run gives "--loop goes
// with the window, not --headless"; --benchmark in a window gives "--benchmark goes with
// --headless", with no option to blame for the window.
std::string modeRefusal(const OptionEntry& option, RunMode mode)
{
    const std::string name = std::string("--") + option.name;
    switch (mode) {
    case RunMode::Record: return "--record renders on its own; " + name + " goes without it";
    case RunMode::ListScenes:
        return "--list-scenes runs on its own; " + name + " goes without it (" + withListScenes() + " go with it)";
    case RunMode::Headless: return name + " goes with " + worksIn(option.modes) + ", not --headless";
    case RunMode::Window: break;
    }
    return name + " goes with " + worksIn(option.modes);
}

ParsedOptions parseOptions(std::span<char* const> args)
{
    ParsedOptions parsed;
    Options& options = parsed.options;
    // Returns a copy of the result with what has been read so far; the outcome, not the options,
    // tells the caller that the line was refused.
    auto fail = [&](const std::string& message) {
        parsed.outcome = ParsedOptions::Outcome::Wrong;
        parsed.message = message;
        return parsed;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        const OptionEntry* entry = nullptr;
        std::optional<std::string> value;
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            // Only the first "=" separates name from value, so a value may contain more of them.
            // "--wav=" gives an empty value, which is not the same as a missing one.
            const size_t equals = arg.find('=');
            const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            entry = findOption(name);
            if (!entry) return fail(unknownOption(arg.substr(0, equals), name));
            if (equals != std::string::npos) value = arg.substr(equals + 1);
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A letter must stand alone: "-hV" is not split into two options. Longer words with
            // one dash end up in unknownOption, which can suggest the form with two.
            for (const OptionEntry& e : Table)
                if (e.letter && arg.size() == 2 && arg[1] == e.letter) entry = &e;
            if (!entry) return fail(unknownOption(arg, std::string_view(arg).substr(1)));
        } else {
            return fail(wrong("unexpected argument '" + arg + "'"));
        }
        const std::string shown = std::string("--") + entry->name;
        if (value && entry->value == OptionValue::None) return fail(wrong("option '" + shown + "' takes no value"));
        // An optional value is not looked for in the next argument: "--fullscreen no" turns
        // fullscreen on and then fails on "no" as an unexpected argument. "--fullscreen=no" is the
        // way to say it.
        if (!value && entry->value == OptionValue::Required) {
            if (i + 1 >= args.size()) return fail(wrong("option '" + arg + "' needs a value"));
            // The next argument is taken whatever it looks like, even with a dash in front, and
            // the index moves past it so that it is not read as an option.
            value = args[++i];
        }
        // Asking for help ends parsing at once: what follows is not read and the checks between
        // options are not made. A mistake earlier on the line is still reported instead. The long
        // form comes here too, as it finds the same entry.
        if (entry->letter == 'h') {
            parsed.outcome = ParsedOptions::Outcome::Help;
            return parsed;
        }
        if (entry->letter == 'V') {
            parsed.outcome = ParsedOptions::Outcome::Version;
            return parsed;
        }
        std::string problem;
        if (entry->setting) {
            // A setting named without a value means yes; this arises only for the optional kind,
            // since the required kind has its value by now.
            const std::string text = value ? *value : std::string("yes");
            // Goes into `given`, apart from the other options, so that the same function can serve
            // a configuration key. What comes back names the accepted values, and the sentence is
            // completed here: "--volume takes 0 to 100 (percent), not '120'".
            if (const std::string takes = entry->setting(options.given, text); !takes.empty())
                problem = shown + " takes " + takes + ", not '" + text + "'";
        } else {
            // A switch gets a null pointer and must not read it. The text belongs to this round of
            // the loop, so a function that keeps it has to copy it.
            problem = entry->take(options, value ? value->c_str() : nullptr);
        }
        if (!problem.empty()) return fail(wrong(problem));
        // Each entry is recorded once, at its first use, however often it is repeated;
        // crossProblem needs to know only that it was named.
        if (std::find(options.named.begin(), options.named.end(), entry) == options.named.end())
            options.named.push_back(entry);
    }
    if (const std::string problem = crossProblem(options); !problem.empty()) return fail(wrong(problem));
    // Done after the loop because --record and --record-size may come in either order. Until both
    // could have been seen, it is not known whether a .gif is wanted or whether its size was
    // chosen.
    if (recordFormatOf(options.record.path) == RecordFormat::Gif && !options.recordSizeGiven) {
        options.record.width = DefaultGifScale * platform::ScreenWidth;
        options.record.height = DefaultGifScale * platform::ScreenHeight;
    }
    return parsed;
}

std::string helpText()
{
    std::string text = "Usage: dadado [OPTION]...\n"
                       "Plays the dadado demo: 320x200 VGA pictures and tracker music.\n"
                       "It reads the archive `dadado` and `module.xm` from the current directory.\n" +
                       flashingNotice(79) +
                       "Content: its texts are of their time, the 1990s, and include crude jokes.\n"
                       "\n";
    for (const OptionEntry& entry : Table) text += helpEntry(entry);
    // The keys are gathered from the table, so a new setting with a key shows up in this paragraph
    // without a change here.
    std::string keys;
    for (const OptionEntry& entry : Table)
        if (entry.configKey) keys += std::string(keys.empty() ? "" : ", ") + entry.configKey;
    // The two paragraphs are wrapped here because their length depends on the paths and keys. The
    // list of keys below is broken by hand, and a line added to it has to be kept within the width
    // by its author.
    text += "\n" +
            wrapped("",
                    "Window and sound defaults (" + keys + ") come from " + ConfigFileShown + " (" + ConfigFileDocs +
                        ").",
                    0) +
            wrapped("",
                    std::string("The window's size and place, fullscreen, volume and mute are remembered in ") +
                        StateFileShown + " for the next window.",
                    0) +
            "\n"
            "Keys in the window:\n"
            "  Alt+Enter, F11             toggle desktop fullscreen\n"
            "  F12                        save a screenshot; its name goes to stderr\n"
            "  F9                         mark the start of a clip; again to mark its end and\n"
            "                             make it in the background (clip-format, GIF by\n"
            "                             default) in the videos folder; its name goes to\n"
            "                             stderr\n"
            "  Pause, media play          pause picture, sound and clock; again to go on\n"
            "  volume up, down, mute      the program's own volume, in steps of 10 %\n"
            "  any other key, or close    end the show as the original did; on the closing\n"
            "                             text, close the window\n"
            "In the page, the same, and:\n"
            "  arrow keys                 seek back or ahead\n"
            "  Page Up, Page Down         the scene before or after\n"
            "  Home, End                  the show's start, the last scene\n";
    return text;
}

}  // namespace host
