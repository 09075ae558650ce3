// dadado: host options, the choice of host, and the show.
#include <fcntl.h>
#include <getopt.h>
#include <strings.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <chrono>
#include <ctime>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/scene_list.h"
#include "core/scenes.h"
#include "core/startup.h"
#include "core/timeline.h"
#include "data/archive.h"
#include "data/input_file.h"
#include "data/terminal.h"
#include "host/fast_forward.h"
#include "host/ffmpeg_versions.h"
#include "host/forwarding_host.h"
#include "host/host_modules.h"
#include "host/null_host.h"
#include "host/option_checks.h"
#include "host/recorder.h"
#include "host/run_limit.h"
#include "host/settings.h"
#include "host/user_config.h"
#include "host/wav_writer.h"
#include "host/window_host.h"
#ifdef _WIN32
#include "host/windows/windows_start.h"
#endif
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"
#include "platform/soundkit/xm_player.h"
#include "platform/soundkit/xm_sync.h"
#ifdef DADADO_DEFAULT_MUSIC_LEVEL
#include "default_music_level.h"
#endif

namespace {

constexpr const char* Version = DADADO_VERSION;

// What the command line asks for, filled by parseOptions. Values that the configuration file may
// set as well are kept in `given` until main merges the two into `window` and `sound`; the rest go
// straight into their own fields. The names of output files stay as typed until main makes them
// absolute.
struct Options {
    bool headless = false;
    bool benchmark = false;
    host::NullHostOptions null;
    std::string dataDir;
    std::string wavPath;
    bool forceWav = false;
    platform::SoundkitSettings sound;
    host::WindowOptions window;
    host::RecorderOptions record;
    bool from = false;
    host::ShowPoint fromPoint;
    host::RunLimitOptions limit;
    bool listScenes = false;
    // Given on the command line: over the configuration file.
    host::CommandLineSettings given;
    std::string configPath;
    bool printConfig = false;
};

// Where the configuration file is looked for, as the help names it.
#if defined(_WIN32)
#define ConfigFileShown "%APPDATA%\\dadado\\dadado.conf"
#define ConfigFileDocs "see README.md"
#else
#define ConfigFileShown "$XDG_CONFIG_HOME/dadado/dadado.conf"
#define ConfigFileDocs "see dadado(6)"
#endif

// The help is one string literal, which is why the configuration file's name is a macro: the
// compiler joins it to the text around it. It is written with fputs and not printf, so the percent
// signs of %APPDATA% come out as they stand.
void printHelp()
{
    std::fputs(
        "Usage: dadado [OPTION]...\n"
        "Plays the dadado demo: 320x200 VGA pictures and tracker music.\n"
        "It reads the archive `dadado` and `module.xm` from the current directory.\n"
        "Flashing lights: the show has full-screen white flashes and a picture that\n"
        "pulses on the beat.\n"
        "\n"
        "      --headless             no window; lockstep clock, as fast as the CPU allows\n"
        "                             (default: off)\n"
        "      --capture N[,N...]     write the screen at these refreshes as PNG files\n"
        "                             (default: none; refresh 0 is the title's first)\n"
        "      --capture-dir DIR      where --capture writes frame-NNNNNN.png (default: .)\n"
        "      --frame-log FILE       one line per refresh: refresh, position, row, hash\n"
        "                             (default: none)\n"
        "      --key-at N             a key press arrives at refresh N (default: none)\n"
        "      --data DIR             change to DIR before the show starts (default: stay)\n"
        "      --sound CARD           use this card: gus, gus-sw, pas, wss, sb or none, or\n"
        "                             detect (default: the config file's, else detect; the\n"
        "                             set-up menu where detection asks)\n"
        "      --no-refresh-sync      make the refresh measurement fail, as under a\n"
        "                             multitasking system (default: off)\n"
        "      --benchmark            with --headless: no output; print refreshes, wall and\n"
        "                             CPU time, speed against real time and peak memory on\n"
        "                             stderr (default: off)\n"
        "      --wav FILE             with --headless: write the show's audio from refresh 0\n"
        "                             on as WAV (default: none)\n"
        "      --fullscreen[=yes|no]  start the window in desktop fullscreen (default: off,\n"
        "                             or the config file's; Alt+Enter or F11 toggles it,\n"
        "                             F12 saves a screenshot)\n"
        "      --screenshot-raw[=yes|no]\n"
        "                             F12 saves 320x200 instead of 1600x1200 (default: off,\n"
        "                             or the config file's)\n"
        "      --screenshot-dir DIR   where F12 saves (default: the config file's, else the\n"
        "                             pictures folder, else the current directory)\n"
        "      --exit-at-end          close the window when the show has ended (default:\n"
        "                             off: the closing text waits for a key)\n"
        "      --loop                 play the whole show again after the closing text,\n"
        "                             until a key during the show (default: off)\n"
        "      --window-scaling HOW   cpu: scale once on the CPU to the window's size;\n"
        "                             renderer: let the renderer scale, on the graphics card\n"
        "                             (default: auto, the CPU where OpenGL runs in software)\n"
        "      --record FILE          render headless into FILE: .mp4 (H.264 + AAC) or\n"
        "                             .mkv (lossless FFV1 + FLAC) (default: none)\n"
        "      --record-size WxH      frame size of --record, even sides, up to 3840x2160\n"
        "                             (default: 1440x1080)\n"
        "      --record-fps N         frames per second of --record, 1 to 240, each showing\n"
        "                             the refresh on screen at its instant; 60 or 50 for\n"
        "                             video sites (default: native, one per refresh, 70.086)\n"
        "      --record-quality N     H.264 constant rate factor of an .mp4 recording, 0 to\n"
        "                             51, lower is better and larger (default: 18)\n"
        "      --force                let --record, --wav, --frame-log and --capture replace\n"
        "                             existing files (default: off: they are kept)\n"
        "      --quiet                no progress line while recording (default: off)\n"
        "      --from POS[:ROW]       run ahead without output to that music position, then\n"
        "                             show or record from there (default: from the start)\n"
        "      --from TIME            the same from a time of the show (83.5s, 1:23.5s),\n"
        "                             counted from the title's first refresh\n"
        "      --to POS[:ROW], --to TIME\n"
        "                             end the show there, as on a key (default: at its end;\n"
        "                             without a window also where the module ends or loops)\n"
        "      --from SCENE, --to SCENE\n"
        "                             the same at a scene's first refresh: title, river, rave,\n"
        "                             still, swirl, glow, figure, tunnel, fight, chrome,\n"
        "                             slides, credits\n"
        "      --list-scenes          run the show without output and list where each scene\n"
        "                             starts with this module and archive, and exit\n"
        "      --config FILE          read the window's and the sound's defaults from FILE\n"
        "                             (default: " ConfigFileShown ")\n"
        "      --print-config         print the settings in force, and where each came\n"
        "                             from, as a config file, and exit\n"
        "  -h, --help                 show this help and exit\n"
        "  -V, --version              show the version and the libraries in use, and exit\n"
        "\n"
        "Window and sound defaults (fullscreen, screenshot-raw, screenshot-dir, volume,\n"
        "window-scaling, window-size, sound) come from\n"
        ConfigFileShown " (" ConfigFileDocs ").\n",
        stdout);
}

// The program's version and the versions of the libraries it runs on, as
// loaded: the window and recorder modules are asked for theirs.
void printVersion()
{
    std::printf("dadado %s\n", Version);
    std::printf("libxmp %s\n", platform::xmLibraryVersion());
    const std::pair<const char*, const char*> modules[] = {{"SDL", host::WindowModuleName},
                                                          {"FFmpeg", host::RecorderModuleName}};
    // Each library is asked on its own, so a module that cannot be loaded costs one line of the
    // list and not the whole version text.
    for (const auto& [library, module] : modules) {
        std::string error;
        std::string versions;
        // This compares pointers, not texts; it holds because the table above was filled from the
        // same constant. An empty answer here is no error yet: the next line then asks the module
        // itself, and the reason for a failure comes from there.
        if (module == host::RecorderModuleName && host::moduleInstalled(module)) versions = host::ffmpegVersionsUnloaded();
        if (versions.empty()) versions = host::moduleLibraryVersions(module, error);
        if (versions.empty()) std::printf("%s: not available (%s)\n", library, error.c_str());
        else std::printf("%s\n", versions.c_str());
    }
    std::printf("Licence: MIT. The default pictures and music are the project's own.\n");
}

// Reads a decimal number that must fill the whole text and fit 32 bits; `value` is left alone on
// failure. By itself strtoul would take "12abc" as 12, an empty text as 0 and "-1" as a huge
// number, hence the tests of `end` and of the sign.
bool parseNumber(const char* text, uint32_t& value)
{
    char* end = nullptr;
    // strtoul reports an overflow through errno and does not clear it on success, so an old error
    // has to go first. Where unsigned long has 64 bits, 4294967296 is no overflow, and the
    // comparison with 0xFFFFFFFF turns it away.
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno || end == text || *end || v > 0xFFFFFFFFul || text[0] == '-') return false;
    value = static_cast<uint32_t>(v);
    return true;
}

// Splits the text at its commas into a set, so order and repeats do not matter. It stops at the
// first bad item, with the items before it already in `out`; the caller ends the program then.
bool parseList(const char* text, std::set<uint32_t>& out)
{
    std::string s(text);
    size_t start = 0;
    // In "0,326,1000" the commas at 1 and 5 make the items start at 0, 2 and 6. The `<=` lets an
    // empty last item be looked at: "5," leaves start at 2, the text's length, and the empty item
    // is refused.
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

// Status 2 marks a wrong command line, apart from the 1 that main returns for its own failures.
// Because this never returns, parseOptions can use a value right after the check without an else.
[[noreturn]] void usageError(const std::string& message)
{
    std::fprintf(stderr, "dadado: %s (try --help)\n", message.c_str());
    std::exit(2);
}

[[noreturn]] void badShowPoint(const char* text)
{
    // A time or a position that is wrong says what is wrong with it; anything
    // else may have been meant as a scene.
    const std::string problem = host::showPointProblem(text);
    // rfind from 0 tests whether the text begins with "POSITION". The scene names are added for
    // that wording alone, so a change to how showPointProblem begins its general answer has to be
    // made here too.
    const bool general = problem.rfind("POSITION", 0) == 0;
    usageError(std::string("bad music position, time or scene '") + text + "' (" + problem +
               (general ? std::string("; or a scene: ") + core::sceneNameList() : std::string()) + ")");
}

// A music position, a time, or a scene's name.
bool parsePoint(const char* text, host::ShowPoint& point)
{
    // Positions and times are tried first, so a text that could be read both ways is not taken as
    // a scene.
    if (host::parseShowPoint(text, point)) return true;
    const core::Scene* scene = core::findScene(text);
    if (!scene) return false;
    // Starts afresh, so that nothing a failed parse may have left in the point survives.
    point = host::ShowPoint{};
    point.text = text;
    if (scene->firstEvent < 0) {
        point.isTime = true;  // the title: the show's first refresh
        return true;
    }
    // The key packs position and row into one number, 64 rows to a position: 200 is position 3,
    // row 8.
    const uint32_t key = core::sceneKey(*scene);
    point.position = static_cast<int32_t>(key / 64);
    point.row = static_cast<int32_t>(key % 64);
    point.event = scene->firstEvent;
    // The counter's address is stored, not its value: it changes as the show runs, and the point
    // is made before the show starts.
    point.eventsStarted = &core::nextEvent;
    return true;
}

// Notes the first refresh of each scene as the show runs, and the module's
// end should it come first.
// With `marks`, each scene's start is handed on as a chapter.
class SceneWatch final : public host::ForwardingHost {
public:
    explicit SceneWatch(platform::Host& inner, bool marks = false) : ForwardingHost(inner), marks_(marks)
    {
        // One entry for each scene, in the order of core::Scenes. retrace uses one index for both,
        // so the sizes must agree before the first refresh.
        run.scenes.resize(core::Scenes.size());
    }

    void retrace(const platform::ScanOut& shown) override
    {
        // A scene whose first event is 5 is passed over while nextEvent is 5 or less, and counts
        // as reached at the first refresh with 6 or more. A negative firstEvent waits for no event
        // and is met at the very first refresh. Scenes whose events start between the same two
        // refreshes get the same refresh number.
        for (size_t i = 0; i < core::Scenes.size(); ++i) {
            const core::Scene& scene = core::Scenes[i];
            if (run.scenes[i].reached ||
                (scene.firstEvent >= 0 && core::nextEvent <= static_cast<uint32_t>(scene.firstEvent)))
                continue;
            run.scenes[i] = {true, shown.refresh};
            // Sent before the refresh is passed on, so the chapter arrives ahead of the picture it
            // begins with. The `reached` flag set above keeps it to one call for a scene.
            if (marks_) inner_.chapter(scene.name);
        }
        run.lastRefresh = shown.refresh;
        inner_.retrace(shown);
    }
    void musicEnded(int32_t position, int32_t row) override
    {
        // Should the end be reported more than once, the first place is the one kept, while the
        // inner host is told each time.
        if (!run.musicEnded) {
            run.musicEnded = true;
            run.endPosition = position;
            run.endRow = row;
        }
        inner_.musicEnded(position, row);
    }

    // Read from outside when the show is over; listScenes copies it, because the watch is gone by
    // the time the table is printed.
    core::SceneRun run;

private:
    bool marks_;
};

// module.xm as the kit reads it (up to its 64 MiB); empty when it cannot be
// read. Only a plain file: a FIFO or a device could keep a read waiting.
std::vector<uint8_t> moduleBytes()
{
    std::vector<uint8_t> bytes;
    std::error_code ec;
    // The form with an error_code does not throw, so a missing file simply gives the empty result,
    // like one that cannot be opened.
    if (!std::filesystem::is_regular_file("module.xm", ec)) return bytes;
    if (std::FILE* file = std::fopen("module.xm", "rb")) {
        uint8_t chunk[65536];
        // Full chunks of 64 KiB reach the 64 MiB after 1024 rounds. The size is tested after the
        // read, so a 1025th chunk is read and dropped; a longer file is cut there without a
        // message.
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() < (64u << 20);)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(file);
    }
    return bytes;
}

// The last music key the module plays before it ends or repeats, for the
// recorder's bar; 0 when it cannot be told.
uint32_t moduleEndKey()
{
    // The name is relative, so main has to be in the data folder before it calls this.
    const std::vector<uint8_t> bytes = moduleBytes();
    platform::XmPlayer player;
    if (bytes.empty() || player.load(bytes) != platform::XmLoadResult::Ok) return 0;
    const std::vector<platform::XmRow> rows = player.playedRows();
    // Packed like a scene's key, so the two can be compared: position 40, row 63 gives 2623. A
    // module without played rows gives 0, which main takes as no limit.
    return rows.empty() ? 0 : uint32_t{rows.back().position} * 64 + rows.back().row;
}

// Turns the arguments into Options, or ends the program with a message. A value with a fixed form
// is checked as it is read; the rules on which options go together wait until the loop is over,
// because options may come in any order.
Options parseOptions(int argc, char** argv)
{
    // The values start at 256, above any character, so a long option cannot be mistaken for 'h' or
    // 'V', nor for the ':' and '?' that getopt_long returns for errors.
    enum { Headless = 256, Capture, CaptureDir, FrameLog, KeyAt, Data, Help, VersionOpt,
           Fullscreen, ScreenshotRaw, ScreenshotDir, WindowScaling, Record, RecordSize, RecordFps, RecordQuality, Force,
           Quiet, From, To, Sound, NoRefreshSync, Wav, Benchmark, ListScenes, ExitAtEnd, Loop, Config, PrintConfig };
    static const option longOptions[] = {
        {"headless", no_argument, nullptr, Headless},
        {"capture", required_argument, nullptr, Capture},
        {"capture-dir", required_argument, nullptr, CaptureDir},
        {"frame-log", required_argument, nullptr, FrameLog},
        {"key-at", required_argument, nullptr, KeyAt},
        {"data", required_argument, nullptr, Data},
        {"help", no_argument, nullptr, Help},
        {"version", no_argument, nullptr, VersionOpt},
        {"sound", required_argument, nullptr, Sound},
        {"no-refresh-sync", no_argument, nullptr, NoRefreshSync},
        {"wav", required_argument, nullptr, Wav},
        {"benchmark", no_argument, nullptr, Benchmark},
        {"fullscreen", optional_argument, nullptr, Fullscreen},
        {"screenshot-raw", optional_argument, nullptr, ScreenshotRaw},
        {"screenshot-dir", required_argument, nullptr, ScreenshotDir},
        {"window-scaling", required_argument, nullptr, WindowScaling},
        {"exit-at-end", no_argument, nullptr, ExitAtEnd},
        {"loop", no_argument, nullptr, Loop},
        {"config", required_argument, nullptr, Config},
        {"print-config", no_argument, nullptr, PrintConfig},
        {"record", required_argument, nullptr, Record},
        {"record-size", required_argument, nullptr, RecordSize},
        {"record-fps", required_argument, nullptr, RecordFps},
        {"record-quality", required_argument, nullptr, RecordQuality},
        {"force", no_argument, nullptr, Force},
        {"quiet", no_argument, nullptr, Quiet},
        {"from", required_argument, nullptr, From},
        {"to", required_argument, nullptr, To},
        {"list-scenes", no_argument, nullptr, ListScenes},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    // Silences getopt_long, since usageError writes the messages. The ':' that opens the option
    // string below makes a missing value come back as ':' instead of '?', so it gets a text of its
    // own.
    opterr = 0;
    int c = 0;
    while ((c = getopt_long(argc, argv, ":hV", longOptions, nullptr)) != -1) {
        switch (c) {
        case Headless: options.headless = true; break;
        case Capture:
            if (!parseList(optarg, options.null.captures))
                usageError(std::string("bad refresh list '") + optarg +
                           "' (refresh numbers from 0, separated by commas: 0,326,1000)");
            break;
        case CaptureDir: options.null.captureDir = optarg; break;
        case FrameLog: options.null.frameLog = optarg; break;
        case KeyAt: {
            uint32_t v = 0;
            if (!parseNumber(optarg, v)) usageError(std::string("bad refresh '") + optarg + "'");
            options.null.keyAt.push_back(v);
            break;
        }
        case Data: options.dataDir = optarg; break;
        case Sound:
            // "detect" is let through by name, before the driver lookup. The text is checked here
            // but kept as text, so that it can be merged with the configuration file's setting
            // later.
            if (std::strcmp(optarg, "detect") != 0 && platform::soundDriverFromOption(optarg) < 0)
                usageError(std::string("unknown sound card '") + optarg + "' (gus, gus-sw, pas, wss, sb, none, detect)");
            options.given.sound = optarg;
            break;
        case NoRefreshSync: options.sound.noRefreshSync = true; break;
        case Wav: options.wavPath = optarg; break;
        case Benchmark: options.benchmark = true; break;
        case Fullscreen:
        case ScreenshotRaw: {
            // The value comes only with an equals sign, as in --fullscreen=no; for the bare option
            // optarg is null, which means yes. Storing an optional keeps "no" apart from "not
            // given", so a no here can still override a yes in the file.
            const std::optional<bool> on = optarg ? host::parseYesNo(optarg) : std::optional<bool>(true);
            if (!on) usageError(std::string("bad value '") + optarg + "' for " + argv[optind - 1] + " (yes or no)");
            (c == Fullscreen ? options.given.fullscreen : options.given.screenshotRaw) = on;
            break;
        }
        case ScreenshotDir: options.given.screenshotDir = optarg; break;
        case WindowScaling:
            if (std::strcmp(optarg, "auto") && std::strcmp(optarg, "cpu") && std::strcmp(optarg, "renderer"))
                usageError(std::string("bad window scaling '") + optarg + "' (auto, cpu or renderer)");
            options.given.windowScaling = optarg;
            break;
        case Config:
            options.configPath = optarg;
            // A file named by hand must exist, so a mistyped name ends the program here. The
            // default file's name does not pass through this test.
            if (!std::filesystem::is_regular_file(optarg))
                usageError(std::string("no configuration file '") + optarg + "'");
            break;
        case PrintConfig: options.printConfig = true; break;
        case ExitAtEnd: options.window.exitAtEnd = true; break;
        case Loop: options.window.loop = true; break;
        case Record:
            options.record.path = optarg;
            if (const std::string problem = host::recordNameProblem(optarg); !problem.empty())
                usageError(std::string("cannot record into '") + optarg + "': " + problem);
            break;
        case RecordSize:
            if (!host::parseRecordSize(optarg, options.record.width, options.record.height))
                usageError(std::string("bad frame size '") + optarg + "' (" + host::RecordSizeRule + ")");
            break;
        case RecordFps:
            if (!host::parseRecordFps(optarg, options.record.fps))
                usageError(std::string("bad frame rate '") + optarg + "' (1 to 240, or native)");
            break;
        case RecordQuality:
            if (!host::parseRecordQuality(optarg, options.record.quality))
                usageError(std::string("bad quality '") + optarg + "' (0 to 51)");
            break;
        // One option for three writers: the recorder, the null host's captures and log, and the
        // WAV file.
        case Force: options.record.force = options.null.replace = options.forceWav = true; break;
        case Quiet: options.record.quiet = true; break;
        case From:
            if (!parsePoint(optarg, options.fromPoint)) badShowPoint(optarg);
            options.from = true;
            break;
        case To:
            if (!parsePoint(optarg, options.limit.to)) badShowPoint(optarg);
            options.limit.hasTo = true;
            break;
        case ListScenes: options.listScenes = true; break;
        case 'h':
        case Help: printHelp(); std::exit(0);
        case 'V':
        case VersionOpt: printVersion(); std::exit(0);
        case ':': usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default: usageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind < argc) usageError(std::string("unexpected argument '") + argv[optind] + "'");
    // The order can be judged only when both points are known; with one of them missing, the other
    // end of the show stands.
    if (options.from && options.limit.hasTo) {
        if (const std::string problem = host::showPointOrderProblem(options.fromPoint, options.limit.to); !problem.empty())
            usageError(problem);
    }
    // A recording brings its own host, while these options belong to the null host, which is not
    // created beside it. Accepting them would mean ignoring them silently.
    if (!options.record.path.empty() &&
        (options.headless || !options.null.frameLog.empty() || !options.null.captures.empty() ||
         !options.null.keyAt.empty()))
        usageError("--record renders on its own; --headless, --capture, --frame-log and --key-at go without it");
    // An fps of 0 and a negative quality stand for "not given", so a quality of 0, the best there
    // is, still counts as given.
    if (options.record.path.empty() && (options.record.fps != 0 || options.record.quality >= 0))
        usageError("--record-fps and --record-quality go with --record");
    // The length is tested first because the pointer steps four characters back from the end. The
    // comparison ignores case, so clip.MKV is caught as well.
    if (options.record.quality >= 0 && options.record.path.size() >= 4 &&
        strcasecmp(options.record.path.c_str() + options.record.path.size() - 4, ".mkv") == 0)
        usageError("--record-quality goes with .mp4 (an .mkv is lossless)");
    if (!options.wavPath.empty() && !options.headless)
        usageError("--wav goes with --headless (a recording carries its own audio)");
    if (options.benchmark && !options.headless) usageError("--benchmark goes with --headless");
    if (options.listScenes &&
        (!options.record.path.empty() || options.headless || options.from || options.limit.hasTo ||
         !options.wavPath.empty() || !options.null.frameLog.empty() || !options.null.captures.empty()))
        usageError("--list-scenes runs on its own (--data and --sound go with it)");
    return options;
}

// The time starts out as zero, so a clock that cannot be read gives 0 and not a random number.
double clockSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double cpuSeconds() { return clockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// The CPU time of the calling thread: the show's own, without the threads
// beside it (the music's level scan).
double threadCpuSeconds() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }

// --benchmark: counts the refreshes and notes when the first one (the title's)
// was reached; everything else goes to the host it wraps.
class BenchmarkHost final : public host::ForwardingHost {
public:
    using Clock = std::chrono::steady_clock;
    explicit BenchmarkHost(platform::Host& inner) : ForwardingHost(inner) {}

    void retrace(const platform::ScanOut& shown) override
    {
        // Taken before the refresh is passed on, so the time the inner host spends on it is not
        // counted as start-up.
        if (refreshes == 0) {
            firstWall = Clock::now();
            firstCpu = cpuSeconds();
        }
        ++refreshes;
        inner_.retrace(shown);
    }

    uint64_t refreshes = 0;
    Clock::time_point firstWall{};
    double firstCpu = 0;
};

// Must be called on the thread that ran the show, since threadCpuSeconds measures its caller.
// `start` comes from the top of main, so the wall time covers start-up and the hosts' finish as
// well as the show.
void printBenchmark(const BenchmarkHost& counted, BenchmarkHost::Clock::time_point start)
{
    const auto end = BenchmarkHost::Clock::now();
    const double wall = std::chrono::duration<double>(end - start).count();
    const double cpu = cpuSeconds();
    // One refresh of mode 13h lasts 1796/125875 s (70.086 Hz).
    const double shown = static_cast<double>(counted.refreshes) * 1796.0 / 125875.0;
#ifdef _WIN32
    const double peakMb = static_cast<double>(host::peakMemoryBytes()) / (1024.0 * 1024.0);
#else
    // Linux gives ru_maxrss in KiB, so one division makes MiB; the Windows figure is in bytes and
    // takes two.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
#endif
    // Without a refresh firstWall was never set and the difference would mean nothing, so 0 is
    // printed.
    const double firstMs =
        counted.refreshes ? std::chrono::duration<double, std::milli>(counted.firstWall - start).count() : 0.0;
    // For example, 7009 refreshes are 100.0 s of show; run in 4 s of wall time they print as 25.0x
    // real time. The test for a wall time above zero keeps the division defined.
    std::fprintf(stderr,
                 "benchmark: %llu refreshes (%.1f s of show)\n"
                 "benchmark: wall %.3f s, CPU %.3f s, %.1fx real time\n"
                 "benchmark: the show's own thread: CPU %.3f s\n"
                 "benchmark: first refresh %.1f ms after main, %.1f ms of CPU since exec\n"
                 "benchmark: peak memory %.1f MB\n",
                 static_cast<unsigned long long>(counted.refreshes), shown, wall, cpu, wall > 0 ? shown / wall : 0.0,
                 threadCpuSeconds(), firstMs, counted.firstCpu * 1000.0, peakMb);
}

// The show's own message about a missing archive goes to standard output, as it
// always did; this says where it looked and how to point elsewhere.
void reportMissingArchive()
{
    // By now the current folder is the data folder, so the bare name is tested where the show
    // looked for it.
    std::string reason = data::describeUnreadable("dadado");
    if (reason.empty()) reason = "its directory cannot be read";
    // Given null, getcwd allocates the text itself. It is freed below, where the null of a failure
    // may be passed too; the message then shows "." as the folder.
    char* here = getcwd(nullptr, 0);
    // The show's message has no line end; on a terminal this starts a line.
    std::fprintf(stderr,
                 "%sdadado: cannot open the archive %s/dadado: %s (--data DIR names the folder that holds "
                 "dadado and module.xm)\n",
                 isatty(1) && isatty(2) ? "\n" : "", here ? here : ".", reason.c_str());
    std::free(here);
}

// --list-scenes: the whole show in lockstep with no output and no sound, the
// show's own console texts kept off standard output, then the table there.
int listScenes(Options& options)
{
    // A negative driver means no card was chosen, and the run then goes without sound. A card that
    // was chosen is kept.
    if (options.sound.forcedDriver < 0) options.sound.forcedDriver = platform::SoundDriverNone;
    platform::soundkitSetSettings(options.sound);
    host::NullHostOptions quiet;
    quiet.clock = host::RefreshClock::Mode::Lockstep;
    core::SceneRun run;
    // `run` is captured by reference and filled inside, because the watch lives only as long as
    // the callback. The watch wraps the host it is handed, so it notes each refresh before passing
    // it on.
    const int status = host::runUnattended(quiet, [&run](platform::Host& ending) {
        SceneWatch watch(ending);
        // Text buffered up to here belongs on the real output; left in the buffer, it would be
        // written to /dev/null after the switch.
        std::fflush(stdout);
        const int savedOut = dup(STDOUT_FILENO);
        const int nowhere = open("/dev/null", O_WRONLY);
        // Descriptor 1 itself is switched, so the show's output needs no change. This is done only
        // with a saved copy in hand: without one there would be no way back for the table.
        if (savedOut >= 0 && nowhere >= 0) dup2(nowhere, STDOUT_FILENO);
        if (nowhere >= 0) close(nowhere);
        platform::pcSetHost(&watch);
        const int shown = core::runShow();
        watch.finish();
        // The watch is destroyed when this callback ends, so the platform has to let go of it
        // first.
        platform::pcSetHost(nullptr);
        // The show's last text may still be in the buffer. It must be flushed before descriptor 1
        // is put back, or it would appear above the table.
        std::fflush(stdout);
        if (savedOut >= 0) {
            dup2(savedOut, STDOUT_FILENO);
            close(savedOut);
        }
        run = watch.run;
        return shown;
    });
    // Status 1 alone does not say what failed; the archive not being open narrows it down. The
    // table is printed only for a show that returned 0.
    if (status == 1 && !data::archiveIsOpen()) reportMissingArchive();
    if (status != 0) return status;
    // The module's sync commands, read again for the table's cue column.
    const std::vector<uint8_t> module = moduleBytes();
    platform::XmSyncTable sync;
    // Sync commands that cannot be read do not stop the list: the table is then made with a null
    // pointer in their place.
    const bool hasSync = sync.read(module) == platform::XmReadResult::Ok;
    std::fputs(core::formatSceneList(run, hasSync ? &sync : nullptr).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Taken before anything else, so that the benchmark's times include the start-up.
    const auto startWall = BenchmarkHost::Clock::now();
    // Comes before any file is opened: a file opened while descriptor 0, 1 or 2 is closed would
    // get that number, and messages would end up in it.
    data::openClosedStandardDescriptors();
    data::checkStandardOutputAtExit("dadado");
#ifdef _WIN32
    // Comes before the options are parsed, because that step may already print the help or an
    // error and exit.
    const host::WindowsStart windowsStart = host::windowsStart();
#endif
    Options options = parseOptions(argc, argv);
    // --loop starts the program over from here.
    const std::string startDir = [] {
        // Read before any change of folder. If it cannot be read the text stays empty: names are
        // then taken from ".", and --loop cannot start the show again.
        char* cwd = getcwd(nullptr, 0);
        const std::string dir = cwd ? cwd : "";
        std::free(cwd);
        return dir;
    }();

    // The window's defaults: the configuration file, then the command line.
    // Runs without a window leave the file alone.
    const host::Environment env = [](const char* name) -> const char* { return std::getenv(name); };
    // Stays at its defaults when the file is not read, so applySettings can run the same way for
    // each kind of host.
    host::UserConfig config;
    const std::string configFile = options.configPath.empty() ? host::configPath(env) : options.configPath;
    // --print-config reads the file even beside --headless or --record. Problems in it are
    // warnings on stderr and do not stop the program.
    if (options.printConfig || (options.record.path.empty() && !options.headless)) {
        std::vector<std::string> warnings;
        config = host::loadUserConfig(configFile, env, warnings);
        for (const std::string& w : warnings) std::fprintf(stderr, "dadado: %s\n", w.c_str());
    }

    // Files the user names (a recording, screenshots) belong where the user is,
    // not in the data folder.
    const std::string here = startDir.empty() ? std::string(".") : startDir;
    // Done before the folder changes below. Started in /work, clip.mp4 becomes /work/clip.mp4; a
    // name that begins with a slash is kept.
    if (!options.record.path.empty() && options.record.path[0] != '/')
        options.record.path = here + "/" + options.record.path;
    const auto settings = host::applySettings(options.given, config, env, here, options.window, options.sound);
    // Leaves before the folder is changed, a file is created or a host is opened, so asking for
    // the settings has no side effects on the show's files.
    if (options.printConfig) {
        std::printf("# The settings in force (from %s, the command line and the defaults)\n%s",
                    configFile.empty() ? "no configuration file" : configFile.c_str(),
                    host::formatSettings(settings).c_str());
        return 0;
    }
    // Resolved against the current folder, so this has to run before either change of folder
    // below. An empty name means the output was not asked for and must stay empty, as later tests
    // rely on it.
    auto absolute = [](std::string& path) {
        if (!path.empty()) path = std::filesystem::absolute(path).string();
    };
    absolute(options.null.frameLog);
    absolute(options.null.captureDir);
    absolute(options.wavPath);
#ifdef _WIN32
    // Started from Explorer, the data is the exe's own: the default archive and
    // music come in its folder.
    if (std::string folderError;
        options.dataDir.empty() && !windowsStart.fromConsole && !host::changeToExeFolder(folderError)) {
        std::fprintf(stderr, "dadado: %s\n", folderError.c_str());
        return 1;
    }
#endif
    // From here on the bare names of the archive and module.xm mean the files in this folder. A
    // relative DIR counts from where the program was started.
    if (!options.dataDir.empty() && chdir(options.dataDir.c_str()) != 0) {
        std::fprintf(stderr, "dadado: cannot change to %s: %s\n", options.dataDir.c_str(), std::strerror(errno));
        return 1;
    }

    // Placed after the change of folder, as it reads the same files, and before the sound settings
    // are handed over, as it does that itself with its own choice of driver.
    if (options.listScenes) return listScenes(options);
    platform::soundkitSetSettings(options.sound);
#ifdef DADADO_DEFAULT_MUSIC_LEVEL
    // The default music's level was measured as it was built.
    platform::soundKnowFileLevel(default_music::Size, default_music::Hash, default_music::Library,
                                 default_music::Level);
#endif

    // The host: a recording, the null host, or the window when a display opens.
    std::string error;
    // Static, so that its destructor still removes the unfinished file when the
    // sound system ends the program through its error routine.
    static host::WavWriter wav;
    // The file is opened before the null host is built from options.null, so the sink is already
    // in place there. The earlier check that --wav goes with --headless means no other host has to
    // know of it.
    if (!options.wavPath.empty()) {
        if (!wav.open(options.wavPath, 48000, error, options.forceWav)) {
            std::fprintf(stderr, "dadado: %s\n", error.c_str());
            return 1;
        }
        options.null.audioSink = &wav;
    }
    std::unique_ptr<host::RecorderModule> recorder;
    std::unique_ptr<host::NullHost> nullHost;
    std::unique_ptr<platform::Host> window;
    // One of the three pointers above owns the real host, and `chosen` points at the outermost
    // layer without owning it. The wrappers below are declared later and hold the layer inside
    // them, so they are destroyed first, as they must be.
    platform::Host* chosen = nullptr;
    if (!options.record.path.empty()) {
        // The index is the timeline's length, so the table has one entry past the counted events,
        // and that entry marks the end.
        const core::TimelineEvent& end = core::Timeline[core::TimelineLength];
        options.record.endKey = uint32_t{end.order} * 64 + end.row;
        // The smallest key wins. With the show's end at 3200, a --to of 12:32 (800) and a module
        // that ends at 2623, the recording's end is 800. A --to given as a time has no key and
        // goes into endRefresh instead.
        if (options.limit.hasTo && !options.limit.to.isTime)
            options.record.endKey = std::min(options.record.endKey, options.limit.to.musicKey());
        if (options.limit.hasTo && options.limit.to.isTime) options.record.endRefresh = options.limit.to.refresh;
        // A module that ends before the show does ends the recording there.
        if (const uint32_t moduleEnd = moduleEndKey(); moduleEnd > 0)
            options.record.endKey = std::min(options.record.endKey, moduleEnd);
        // The end key and refresh must be in the options by now, since they are handed over here.
        recorder = host::RecorderModule::open(options.record, error);
        if (!recorder) {
            std::fprintf(stderr, "dadado: %s\n", error.c_str());
            return 1;
        }
        // The host belongs to the recorder, which therefore has to live until the show is over.
        chosen = &recorder->host();
    } else if (options.headless) {
        // Overrides whatever clock the options began with: without a window there is no display to
        // keep pace with.
        options.null.clock = host::RefreshClock::Mode::Lockstep;
        nullHost = std::make_unique<host::NullHost>(options.null);
        if (!nullHost->open(error)) {
            std::fprintf(stderr, "dadado: %s\n", error.c_str());
            return 1;
        }
        chosen = nullHost.get();
    } else {
        window = host::openWindowModule(options.window, error);
        if (!window) {
            std::fprintf(stderr,
                         "dadado: no display for a window (%s): --record FILE.mp4 makes a video of the "
                         "show, --headless runs it without output\n",
                         error.c_str());
            return 1;
        }
        chosen = window.get();
    }
    std::unique_ptr<host::FastForward> from;
    // The innermost wrapper, right around the real host, so the layers added below also see the
    // refreshes of the run ahead.
    if (options.from) {
        from = std::make_unique<host::FastForward>(*chosen, options.fromPoint);
        chosen = from.get();
    }
    // In a window a module that loops plays on until a key, as it always did;
    // elsewhere nobody is there to press one.
    options.limit.endWithMusic = !window;
    // Always in the chain, even without --to, because the end of the music may have to stop the
    // show as well. It sits outside the run ahead, so it is asked first.
    host::RunLimit limit(*chosen, options.limit);
    chosen = &limit;
    // A recording gets a chapter for each scene.
    std::unique_ptr<SceneWatch> chapters;
    // Wrapped around the limit, so the scenes are noted before the limit sees the refresh; the
    // chapters travel inward through the other layers to the recorder.
    if (recorder) {
        chapters = std::make_unique<SceneWatch>(*chosen, true);
        chosen = chapters.get();
    }

    std::unique_ptr<BenchmarkHost> counted;
    // The outermost layer, so it counts each refresh the show makes, including those that --from
    // runs through without output.
    if (options.benchmark) {
        counted = std::make_unique<BenchmarkHost>(*chosen);
        chosen = counted.get();
    }

    // Set last, when the chain is complete: the show talks to the outermost layer, and a wrapper
    // added after this would be left out.
    platform::pcSetHost(chosen);
    int status = core::runShow();
    // Every host takes a second call calmly, should the show have made one.
    chosen->finish();
    // Asked after finish, and only for a show that returned 0, so a failed show is not started
    // again and again.
    if (status == 0 && chosen->showAgain()) {
        // The whole program once more, from a fresh start, so that the show
        // runs exactly as the first time; the window goes first.
        platform::pcSetHost(nullptr);
        // Destroyed by hand, because a successful execv replaces the program without running any
        // destructor.
        window.reset();
        // Going back to the first folder lets relative names in the same arguments, such as that
        // of --data, mean the same as before. execv returns only when it failed, so reaching the
        // next line is the failure.
        if (!startDir.empty() && chdir(startDir.c_str()) == 0) execv("/proc/self/exe", argv);
        std::fprintf(stderr, "dadado: cannot start the show again: %s\n", std::strerror(errno));
        return 1;
    }
    // The hosts are local to main and are about to go, so the platform must not keep a pointer to
    // them.
    platform::pcSetHost(nullptr);
    if (status == 1 && !data::archiveIsOpen()) reportMissingArchive();
    // Nothing shown from a --from past the end is a failure, whatever the host.
    if (from && !from->reached() && status == 0) status = 1;
    // Closing can fail too, and such a failure must reach the exit status. An earlier status other
    // than 0 is kept, since it tells of the first thing that went wrong.
    if (wav.isOpen() && !wav.close(error)) {
        std::fprintf(stderr, "dadado: %s\n", error.c_str());
        return status ? status : 1;
    }
    // The null host gathers its write errors instead of ending the show, so they have to be asked
    // for here.
    if (nullHost && !nullHost->writeError().empty()) {
        std::fprintf(stderr, "dadado: %s\n", nullHost->writeError().c_str());
        return status ? status : 1;
    }
    // A recording can fail although the show itself ran to its end; the status must say so.
    if (recorder && !recorder->succeeded() && status == 0) status = 1;
    // Printed last, so the time for closing the WAV file is included. A failed write has already
    // returned above and prints no figures.
    if (counted) printBenchmark(*counted, startWall);
    return status;
}
