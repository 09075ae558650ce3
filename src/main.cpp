// dadado: host options, the choice of host, and the show.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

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
#include "host/fast_forward.h"
#include "host/forwarding_host.h"
#include "host/headless/benchmark_host.h"
#include "host/headless/null_host.h"
#include "host/headless/output_tap.h"
#include "host/headless/wav_writer.h"
#include "host/host_modules.h"
#include "host/options.h"
#include "host/program_start.h"
#include "host/record/ffmpeg_versions.h"
#include "host/record/recorder.h"
#include "host/run_limit.h"
#include "host/scene_watch.h"
#include "host/settings.h"
#include "host/user_config.h"
#include "host/window/window_host.h"
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"
#include "platform/soundkit/xm_player.h"
#include "platform/soundkit/xm_sync.h"
#include "system/input_file.h"
#include "system/terminal.h"
#ifdef DADADO_DEFAULT_MUSIC_LEVEL
#include "default_music_level.h"
#endif

namespace {

constexpr const char* Version = DADADO_VERSION;

using Options = host::Options;

// The program's version and the versions of the libraries it runs on, as
// loaded: the window and recorder modules are asked for theirs.
void printVersion()
{
    std::printf("dadado %s\n", Version);
    std::printf("libxmp %s\n", platform::xmLibraryVersion());
    const std::pair<const char*, const char*> modules[] = {{"SDL", host::WindowModuleName},
                                                          {"FFmpeg", host::RecorderModuleName}};
    for (const auto& [library, module] : modules) {
        std::string error;
        std::string versions;
        if (module == host::RecorderModuleName && host::moduleInstalled(module)) versions = host::ffmpegVersionsUnloaded();
        if (versions.empty()) versions = host::moduleLibraryVersions(module, error);
        if (versions.empty()) std::printf("%s: not available (%s)\n", library, error.c_str());
        else std::printf("%s\n", versions.c_str());
    }
    std::printf("Licence: MIT. The default pictures and music are the project's own.\n");
}

// module.xm as the kit reads it (up to its 64 MiB); empty when it cannot be
// read. Only a plain file: a FIFO or a device could keep a read waiting.
std::vector<uint8_t> moduleBytes()
{
    std::vector<uint8_t> bytes;
    std::error_code ec;
    if (!std::filesystem::is_regular_file("module.xm", ec)) return bytes;
    if (std::FILE* file = std::fopen("module.xm", "rb")) {
        uint8_t chunk[65536];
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
    const std::vector<uint8_t> bytes = moduleBytes();
    platform::XmPlayer player;
    if (bytes.empty() || player.load(bytes) != platform::XmLoadResult::Ok) return 0;
    const std::vector<platform::XmRow> rows = player.playedRows();
    return rows.empty() ? 0 : uint32_t{rows.back().position} * 64 + rows.back().row;
}

// The command line, or the help, the version or a wrong option's message and
// the end of the program.
Options parseCommandLine(int argc, char** argv)
{
    host::ParsedOptions parsed = host::parseOptions({argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)});
    switch (parsed.outcome) {
    case host::ParsedOptions::Outcome::Help: std::fputs(host::helpText().c_str(), stdout); std::exit(0);
    case host::ParsedOptions::Outcome::Version: printVersion(); std::exit(0);
    case host::ParsedOptions::Outcome::Wrong:
        std::fprintf(stderr, "dadado: %s\n", parsed.message.c_str());
        std::exit(2);
    case host::ParsedOptions::Outcome::Run: break;
    }
    return std::move(parsed.options);
}

// The show's own message about a missing archive goes to standard output, as it
// always did; this says where it looked and how to point elsewhere.
void reportMissingArchive()
{
    std::string reason = sys::describeUnreadable("dadado");
    if (reason.empty()) reason = "its directory cannot be read";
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
    if (options.sound.forcedDriver < 0) options.sound.forcedDriver = platform::SoundDriverNone;
    platform::soundkitSetSettings(options.sound);
    host::NullHostOptions quiet;
    quiet.clock = host::RefreshClock::Mode::Lockstep;
    core::SceneRun run;
    const int status = host::runUnattended(quiet, [&run](platform::Host& ending) {
        host::SceneWatch watch(ending);
        std::fflush(stdout);
        const int savedOut = dup(STDOUT_FILENO);
        const int nowhere = open("/dev/null", O_WRONLY);
        if (savedOut >= 0 && nowhere >= 0) dup2(nowhere, STDOUT_FILENO);
        if (nowhere >= 0) close(nowhere);
        platform::pcSetHost(&watch);
        const int shown = core::runShow();
        watch.finish();
        platform::pcSetHost(nullptr);
        std::fflush(stdout);
        if (savedOut >= 0) {
            dup2(savedOut, STDOUT_FILENO);
            close(savedOut);
        }
        run = watch.run;
        return shown;
    });
    if (status == 1 && !data::archiveIsOpen()) reportMissingArchive();
    if (status != 0) return status;
    // The module's sync commands, read again for the table's cue column.
    const std::vector<uint8_t> module = moduleBytes();
    platform::XmSyncTable sync;
    const bool hasSync = sync.read(module) == platform::XmReadResult::Ok;
    std::fputs(core::formatSceneList(run, hasSync ? &sync : nullptr).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const auto startWall = host::BenchmarkHost::Clock::now();
    sys::openClosedStandardDescriptors();
    sys::checkStandardOutputAtExit("dadado");
    const host::ProgramStart programStart = host::startProgram();
    Options options = parseCommandLine(argc, argv);
    // --loop starts the program over from here.
    const std::string startDir = [] {
        char* cwd = getcwd(nullptr, 0);
        const std::string dir = cwd ? cwd : "";
        std::free(cwd);
        return dir;
    }();

    // The window's defaults: the configuration file, then the command line.
    // Runs without a window leave the file alone.
    const host::Environment env = [](const char* name) -> const char* { return std::getenv(name); };
    host::UserConfig config;
    const std::string configFile = options.configPath.empty() ? host::configPath(env) : options.configPath;
    if (options.printConfig || (options.record.path.empty() && !options.headless)) {
        std::vector<std::string> warnings;
        config = host::loadUserConfig(configFile, env, warnings);
        for (const std::string& w : warnings) std::fprintf(stderr, "dadado: %s\n", w.c_str());
    }

    // Files the user names (a recording, screenshots) belong where the user is,
    // not in the data folder.
    const std::string here = startDir.empty() ? std::string(".") : startDir;
    if (!options.record.path.empty() && options.record.path[0] != '/')
        options.record.path = here + "/" + options.record.path;
    const auto settings = host::applySettings(options.given, config, env, here, options.window, options.sound);
    if (options.printConfig) {
        std::printf("# The settings in force (from %s, the command line and the defaults)\n%s",
                    configFile.empty() ? "no configuration file" : configFile.c_str(),
                    host::formatSettings(settings).c_str());
        return 0;
    }
    auto absolute = [](std::string& path) {
        if (!path.empty()) path = std::filesystem::absolute(path).string();
    };
    absolute(options.null.frameLog);
    absolute(options.null.captureDir);
    absolute(options.wavPath);
    if (std::string folderError; options.dataDir.empty() && !host::enterProgramFolder(programStart, folderError)) {
        std::fprintf(stderr, "dadado: %s\n", folderError.c_str());
        return 1;
    }
    if (!options.dataDir.empty() && chdir(options.dataDir.c_str()) != 0) {
        std::fprintf(stderr, "dadado: cannot change to %s: %s\n", options.dataDir.c_str(), std::strerror(errno));
        return 1;
    }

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
    std::unique_ptr<host::OutputTap> tap;
    platform::Host* chosen = nullptr;
    if (!options.record.path.empty()) {
        const core::TimelineEvent& end = core::Timeline[core::TimelineLength];
        options.record.endKey = uint32_t{end.order} * 64 + end.row;
        if (options.limit.hasTo && !options.limit.to.isTime)
            options.record.endKey = std::min(options.record.endKey, options.limit.to.musicKey());
        if (options.limit.hasTo && options.limit.to.isTime) options.record.endRefresh = options.limit.to.refresh;
        // A module that ends before the show does ends the recording there.
        if (const uint32_t moduleEnd = moduleEndKey(); moduleEnd > 0)
            options.record.endKey = std::min(options.record.endKey, moduleEnd);
        recorder = host::RecorderModule::open(options.record, error);
        if (!recorder) {
            std::fprintf(stderr, "dadado: %s\n", error.c_str());
            return 1;
        }
        chosen = &recorder->host();
    } else if (options.headless) {
        options.null.clock = host::RefreshClock::Mode::Lockstep;
        nullHost = std::make_unique<host::NullHost>(options.null);
        if (!nullHost->open(error)) {
            std::fprintf(stderr, "dadado: %s\n", error.c_str());
            return 1;
        }
        chosen = nullHost.get();
    } else {
        // The headless outputs, when asked for, are opened first, so that one
        // that cannot be written is said before a window opens.
        if (!options.null.frameLog.empty() || !options.null.captures.empty() || !options.null.keyAt.empty()) {
            options.null.clock = host::RefreshClock::Mode::Lockstep;
            nullHost = std::make_unique<host::NullHost>(options.null);
            if (!nullHost->open(error)) {
                std::fprintf(stderr, "dadado: %s\n", error.c_str());
                return 1;
            }
        }
        window = host::openWindowModule(options.window, error);
        if (!window) {
            std::fprintf(stderr,
                         "dadado: no display for a window (%s): --record FILE.mp4 makes a video of the "
                         "show, --headless runs it without output\n",
                         error.c_str());
            return 1;
        }
        chosen = window.get();
        if (nullHost) {
            tap = std::make_unique<host::OutputTap>(*chosen, *nullHost);
            chosen = tap.get();
        }
    }
    std::unique_ptr<host::FastForward> from;
    if (options.from) {
        from = std::make_unique<host::FastForward>(*chosen, options.fromPoint);
        chosen = from.get();
    }
    // In a window a module that loops plays on until a key, as it always did;
    // elsewhere nobody is there to press one.
    options.limit.endWithMusic = !window;
    host::RunLimit limit(*chosen, options.limit);
    chosen = &limit;
    // A recording gets a chapter for each scene.
    std::unique_ptr<host::SceneWatch> chapters;
    if (recorder) {
        chapters = std::make_unique<host::SceneWatch>(*chosen, true);
        chosen = chapters.get();
    }

    std::unique_ptr<host::BenchmarkHost> counted;
    if (options.benchmark) {
        counted = std::make_unique<host::BenchmarkHost>(*chosen);
        chosen = counted.get();
    }

    platform::pcSetHost(chosen);
    int status = core::runShow();
    // Every host takes a second call calmly, should the show have made one.
    chosen->finish();
    if (status == 0 && chosen->showAgain()) {
        // The whole program once more, from a fresh start, so that the show
        // runs exactly as the first time; the window goes first.
        platform::pcSetHost(nullptr);
        window.reset();
        if (!startDir.empty() && chdir(startDir.c_str()) == 0) execv("/proc/self/exe", argv);
        std::fprintf(stderr, "dadado: cannot start the show again: %s\n", std::strerror(errno));
        return 1;
    }
    platform::pcSetHost(nullptr);
    if (status == 1 && !data::archiveIsOpen()) reportMissingArchive();
    // Nothing shown from a --from past the end is a failure, whatever the host.
    if (from && !from->reached() && status == 0) status = 1;
    if (wav.isOpen() && !wav.close(error)) {
        std::fprintf(stderr, "dadado: %s\n", error.c_str());
        return status ? status : 1;
    }
    if (nullHost && !nullHost->writeError().empty()) {
        std::fprintf(stderr, "dadado: %s\n", nullHost->writeError().c_str());
        return status ? status : 1;
    }
    if (recorder && !recorder->succeeded() && status == 0) status = 1;
    if (counted) host::printBenchmark(*counted, startWall);
    return status;
}
