// dadado: host options, the choice of host, and the show.
#include <fcntl.h>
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
#include "system/input_file.h"
#include "system/terminal.h"
#include "host/fast_forward.h"
#include "host/record/ffmpeg_versions.h"
#include "host/forwarding_host.h"
#include "host/host_modules.h"
#include "host/headless/null_host.h"
#include "host/options.h"
#include "host/record/recorder.h"
#include "host/run_limit.h"
#include "host/settings.h"
#include "host/user_config.h"
#include "host/headless/wav_writer.h"
#include "host/window/window_host.h"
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

// Notes the first refresh of each scene as the show runs, and the module's
// end should it come first.
// With `marks`, each scene's start is handed on as a chapter.
class SceneWatch final : public host::ForwardingHost {
public:
    explicit SceneWatch(platform::Host& inner, bool marks = false) : ForwardingHost(inner), marks_(marks)
    {
        run.scenes.resize(core::Scenes.size());
    }

    void retrace(const platform::ScanOut& shown) override
    {
        for (size_t i = 0; i < core::Scenes.size(); ++i) {
            const core::Scene& scene = core::Scenes[i];
            if (run.scenes[i].reached ||
                (scene.firstEvent >= 0 && core::nextEvent <= static_cast<uint32_t>(scene.firstEvent)))
                continue;
            run.scenes[i] = {true, shown.refresh};
            if (marks_) inner_.chapter(scene.name);
        }
        run.lastRefresh = shown.refresh;
        inner_.retrace(shown);
    }
    void musicEnded(int32_t position, int32_t row) override
    {
        if (!run.musicEnded) {
            run.musicEnded = true;
            run.endPosition = position;
            run.endRow = row;
        }
        inner_.musicEnded(position, row);
    }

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
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
#endif
    const double firstMs =
        counted.refreshes ? std::chrono::duration<double, std::milli>(counted.firstWall - start).count() : 0.0;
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
        SceneWatch watch(ending);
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
    const auto startWall = BenchmarkHost::Clock::now();
    sys::openClosedStandardDescriptors();
    sys::checkStandardOutputAtExit("dadado");
#ifdef _WIN32
    const host::WindowsStart windowsStart = host::windowsStart();
#endif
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
#ifdef _WIN32
    // Started from Explorer, the data is the exe's own: the default archive and
    // music come in its folder.
    if (std::string folderError;
        options.dataDir.empty() && !windowsStart.fromConsole && !host::changeToExeFolder(folderError)) {
        std::fprintf(stderr, "dadado: %s\n", folderError.c_str());
        return 1;
    }
#endif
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
    std::unique_ptr<SceneWatch> chapters;
    if (recorder) {
        chapters = std::make_unique<SceneWatch>(*chosen, true);
        chosen = chapters.get();
    }

    std::unique_ptr<BenchmarkHost> counted;
    if (options.benchmark) {
        counted = std::make_unique<BenchmarkHost>(*chosen);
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
    if (counted) printBenchmark(*counted, startWall);
    return status;
}
