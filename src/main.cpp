// dadado: the options, the settings, the folders, the host stack, the show and
// its exit status, in that order.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/scene_list.h"
#include "core/startup.h"
#include "data/archive.h"
#include "host/headless/benchmark_host.h"
#include "host/host_modules.h"
#include "host/host_stack.h"
#include "host/options.h"
#include "host/program_start.h"
#include "host/record/ffmpeg_versions.h"
#include "host/scene_watch.h"
#include "host/settings.h"
#include "host/user_config.h"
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
        if (module == host::RecorderModuleName && host::moduleInstalled(module))
            versions = host::ffmpegVersionsUnloaded();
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

// The command line, or the help, the version or a wrong option's message and
// the end of the program.
Options parseCommandLine(int argc, char** argv)
{
    host::ParsedOptions parsed = host::parseOptions({argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)});
    switch (parsed.outcome) {
    case host::ParsedOptions::Outcome::Help: std::fputs(host::helpText().c_str(), stdout); std::exit(0);
    case host::ParsedOptions::Outcome::Version: printVersion(); std::exit(0);
    case host::ParsedOptions::Outcome::Wrong: sys::report("dadado", parsed.message); std::exit(2);
    case host::ParsedOptions::Outcome::Run: break;
    }
    return std::move(parsed.options);
}

// The show's own message about a missing archive goes to standard output, as it
// always did; this says where it looked and how to point elsewhere.
std::string missingArchiveText()
{
    std::string reason = sys::describeUnreadable("dadado");
    if (reason.empty()) reason = "its directory cannot be read";
    char* here = getcwd(nullptr, 0);
    const std::string text = std::string("cannot open the archive ") + sys::printable(here ? here : ".", 4000) +
                             "/dadado: " + sys::printable(reason, 4000) +
                             " (--data DIR names the folder that holds dadado and module.xm)";
    std::free(here);
    return text;
}

void reportMissingArchive()
{
    // The show's message has no line end; on a terminal this starts a line.
    std::fprintf(stderr, "%sdadado: %s\n", sys::isTerminal(1) && sys::isTerminal(2) ? "\n" : "",
                 missingArchiveText().c_str());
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

// The folder the program was started in; --loop starts the program over
// from there, and the files the user names belong there.
std::string startFolder()
{
    char* cwd = getcwd(nullptr, 0);
    const std::string dir = cwd ? cwd : "";
    std::free(cwd);
    return dir;
}

// How the window is left, kept for the next run in the state file.
struct WindowMemory {
    std::string stateFile;
    host::WindowState leftAt;
    void keep() const
    {
        std::string error;
        if (leftAt.known && !stateFile.empty() && !host::saveWindowState(stateFile, leftAt, error))
            sys::report("dadado", "cannot keep the window's state: " + error);
    }
};

// --list-audio-devices: SDL's names, one a line.
int listAudioDevices()
{
    std::string error;
    const auto devices = host::moduleAudioDevices(error);
    if (!devices) {
        sys::report("dadado", "no audio output (" + error + ")");
        return 1;
    }
    if (devices->empty()) sys::report("dadado", "SDL lists no audio output device by name");
    for (const std::string& name : *devices) std::printf("%s\n", name.c_str());
    return 0;
}

// A device named on the command line must be there; one the configuration
// file names may be unplugged today, and the default device plays instead.
int checkAudioDevice(const Options& options)
{
    if (!options.given.audioDevice || options.given.audioDevice->empty()) return -1;
    std::string error;
    const auto devices = host::moduleAudioDevices(error);
    const std::string& asked = *options.given.audioDevice;
    if (!devices || std::find(devices->begin(), devices->end(), asked) != devices->end()) return -1;
    std::string names;
    for (const std::string& name : *devices)
        names += (names.empty() ? "\"" : ", \"") + sys::printable(name, 200) + "\"";
    sys::report("dadado", "no audio device '" + sys::printable(asked, 200) + "' (" +
                              (names.empty() ? std::string("SDL lists none by name") : "the devices: " + names) +
                              ") (try --list-audio-devices)");
    return 2;
}

// The window's and the sound's settings: the configuration file (which runs
// without a window leave alone), then the command line, then how the window
// was left last time. With --print-config they are printed and the program
// ends, as it does for --list-audio-devices and a device that is not there:
// the status to end with, else -1.
int takeSettings(Options& options, const std::string& here, WindowMemory& memory)
{
    const host::Environment env = [](const char* name) -> const char* { return std::getenv(name); };
    if (options.listAudioDevices) return listAudioDevices();
    host::UserConfig config;
    host::RememberedWindow remembered;
    const std::string configFile = options.configPath.empty() ? host::configPath(env) : options.configPath;
    memory.stateFile = host::statePath(env);
    const bool windowRun = host::runMode(options) == host::RunMode::Window;
    if (options.printConfig || (options.record.path.empty() && !options.headless)) {
        std::vector<std::string> warnings;
        config = host::loadUserConfig(configFile, env, warnings);
        for (const std::string& w : warnings) sys::report("dadado", w);
    }
    if (options.printConfig || windowRun) {
        std::string warning;
        remembered = host::loadWindowState(memory.stateFile, warning);
        if (!warning.empty()) sys::report("dadado", warning);
    }
    const auto settings = host::applySettings(options.given, config, remembered, env, here, options.window,
                                              options.sound, options.view);
    if (!options.printConfig) {
        options.window.leftAt = &memory.leftAt;
        return windowRun ? checkAudioDevice(options) : -1;
    }
    std::error_code ec;
    const bool haveFile = !configFile.empty() && std::filesystem::is_regular_file(configFile, ec);
    const std::string shown = sys::printable(configFile, 4000);
    const std::string source = haveFile             ? "from " + shown + ", the command line, "
                               : configFile.empty() ? std::string("no configuration file: the command line, ")
                                                    : "no configuration file at " + shown + ": the command line, ";
    const std::string state = memory.stateFile.empty() ? std::string("no state file")
                                                       : sys::printable(memory.stateFile, 4000);
    std::printf("# The settings in force (%sthe window as it was left (%s) and the defaults)\n%s", source.c_str(),
                state.c_str(), host::formatSettings(settings).c_str());
    return 0;
}

// Two outputs of one run never name one file, by the same path or through
// links: one would overwrite the other. Refused before anything is written.
void refuseSharedOutputs(const std::vector<std::pair<const char*, std::string>>& outputs)
{
    namespace fs = std::filesystem;
    const auto where = [](const std::string& path) {
        std::error_code ec;
        fs::path named = path;
        // A link to a file not made yet names where that file will be.
        for (int hops = 0; hops < 40 && fs::is_symlink(named, ec); ++hops) {
            const fs::path target = fs::read_symlink(named, ec);
            if (ec) break;
            named = target.is_absolute() ? target : named.parent_path() / target;
        }
        const fs::path resolved = fs::weakly_canonical(named, ec);
        return ec ? fs::path(path).lexically_normal() : resolved;
    };
    for (size_t i = 0; i < outputs.size(); ++i)
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            const std::string& a = outputs[i].second;
            const std::string& b = outputs[j].second;
            if (a.empty() || b.empty()) continue;
            std::error_code ec;
            if (where(a) == where(b) || fs::equivalent(a, b, ec)) {
                sys::report("dadado", std::string(outputs[i].first) + " and " + outputs[j].first +
                                          " name the same file, " + a + " (try --help)");
                std::exit(2);
            }
        }
}

// Files the user names (a recording, logs, screenshots) belong where the user
// is, not in the data folder; then into the data folder. False with the
// message said when that folder cannot be entered.
bool enterDataFolder(Options& options, const host::ProgramStart& programStart, const std::string& here)
{
    if (!options.record.path.empty() && !std::filesystem::path(options.record.path).is_absolute())
        options.record.path = (std::filesystem::path(here) / options.record.path).string();
    for (std::string* path : {&options.null.frameLog, &options.null.captureDir, &options.wavPath})
        if (!path->empty()) *path = std::filesystem::absolute(*path).string();
    refuseSharedOutputs(
        {{"--record", options.record.path}, {"--frame-log", options.null.frameLog}, {"--wav", options.wavPath}});
    if (std::string folderError; options.dataDir.empty() && !host::enterProgramFolder(programStart, folderError)) {
        sys::report("dadado", folderError);
        return false;
    }
    if (!options.dataDir.empty() && chdir(options.dataDir.c_str()) != 0) {
        sys::report("dadado", "cannot change to " + options.dataDir + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// What the options ask of the sound kit.
void setUpSound(const Options& options)
{
    platform::soundkitSetSettings(options.sound);
#ifdef DADADO_DEFAULT_MUSIC_LEVEL
    // The default music's level was measured as it was built.
    platform::soundKnowFileLevel(default_music::Size, default_music::Hash, default_music::Library,
                                 default_music::Level);
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    const auto startWall = host::BenchmarkHost::Clock::now();
    sys::openClosedStandardDescriptors();
    sys::checkStandardOutputAtExit("dadado");
    sys::endOutOfMemoryCalmly("dadado");
    const host::ProgramStart programStart = host::startProgram();

    sys::setActivity("reading the options");
    Options options = parseCommandLine(argc, argv);
    const std::string startDir = startFolder();
    const std::string here = startDir.empty() ? std::string(".") : startDir;
    static WindowMemory memory;
    if (const int status = takeSettings(options, here, memory); status >= 0) return status;
    if (!enterDataFolder(options, programStart, here)) return 1;
    if (options.listScenes) return listScenes(options);
    setUpSound(options);

    options.limit.titleRefreshes = core::TitleRefreshes;
    std::string error;
    sys::setActivity("opening the outputs");
    const std::unique_ptr<host::HostStack> hosts = host::HostStack::build(options, error);
    if (!hosts) {
        sys::report("dadado", error);
        return 1;
    }
    platform::pcSetHost(&hosts->top());
    sys::setActivity("playing the show");
    const int status = core::runShow();
    // A window's viewer sees no stderr: the window says it too.
    if (status == 1 && !data::archiveIsOpen()) hosts->top().explain(missingArchiveText().c_str());
    sys::setActivity("finishing the outputs");
    hosts->finish();
    platform::pcSetHost(nullptr);
    if (status == 0 && hosts->showAgainClosingWindow()) {
        // The whole program once more, from a fresh start, so that the show
        // runs exactly as the first time.
        memory.keep();
        return host::startAgain(startDir, argv);
    }
    hosts->closeWindow();
    memory.keep();
    if (status == 1 && !data::archiveIsOpen()) reportMissingArchive();
    return hosts->exitStatus(status, startWall);
}
