// dadado in WebAssembly. In the page the show runs on the browser's host, from
// the start or from a point the page names; `--survey` (in a worker beside the
// page) runs it with no output to find where its scenes start; under Node,
// `--headless` runs it in lockstep on the null host, with the same frame log
// as the native program.
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "core/scenes.h"
#include "core/startup.h"
#include "host/fast_forward.h"
#include "host/option_checks.h"
#include "host/forwarding_host.h"
#include "host/gentle.h"
#include "host/headless/null_host.h"
#include "host/record/gif_recorder.h"
#include "host/run_limit.h"
#include "host/scene_marks.h"
#include "host/web/web_host.h"
#include "host/web/web_seek.h"
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"
#include "system/terminal.h"

// Implemented by the page's survey worker (web/seek_host.js).
extern "C" {
void dadado_web_scene(const char* name, uint32_t refresh);
void dadado_web_survey_end(uint32_t refreshes, int level);
void dadado_web_clip_progress(uint32_t refresh);
void dadado_web_clip_bytes(const uint8_t* bytes, size_t size);
}

namespace {

[[noreturn]] void usageError(const std::string& message)
{
    sys::report("dadado", message);
    std::fprintf(
        stderr,
        "usage: dadado [--from POINT | --from-refresh N | --scene NAME] [--gentle]  (in the page)\n"
        "       dadado --survey                                        (beside the page)\n"
        "       dadado --clip FILE.gif|page [--from POINT] [--to POINT] [--gentle] [--level N]  (beside the page)\n"
        "       dadado --headless [--frame-log FILE] [--force] [--key-at N]... [--data DIR]\n");
    std::exit(2);
}

// What is wrong with a link's time (?t=) or scene (?scene=), in the words the
// page shows on its start screen; empty when it will do.
std::string linkTimeProblem(const char* text)
{
    host::ShowPoint point;
    if (host::parseShowPoint(text, point)) return {};
    return std::string("bad time or music position '") + text + "' (" + host::showPointProblem(text) + ")";
}

std::string linkSceneProblem(const char* text)
{
    if (host::findScene(host::showScenes(), text)) return {};
    return std::string("the show has no scene called '") + text + "' (the scenes: " + core::sceneNameList() + ")";
}

// A link's mistake is the user's, not the page's: the reason alone, no usage
// of the page's own options.
[[noreturn]] void linkError(const std::string& message)
{
    std::fprintf(stderr, "dadado: %s\n", message.c_str());
    std::exit(2);
}

// The null host, yielding at every retrace as the page does, so that a Node
// run goes through the same unwinding and rewinding of the show's stack.
class YieldingHost final : public host::ForwardingHost {
public:
    explicit YieldingHost(platform::Host& inner) : ForwardingHost(inner) {}
    void retrace(const platform::ScanOut& shown) override
    {
        inner_.retrace(shown);
        host::webWait(shown.refresh);
    }
};

// The show on `outer`, which wraps the hosts below it: from the start to the
// end of the program.
int runOn(platform::Host& outer)
{
    platform::pcSetHost(&outer);
    const int status = core::runShow();
    outer.finish();
    platform::pcSetHost(nullptr);
    return status;
}

int runHeadless(int argc, char** argv)
{
    host::NullHostOptions options;
    options.clock = host::RefreshClock::Mode::Lockstep;
    std::string dataDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--headless") continue;
        if (arg == "--force") {
            options.replace = true;
            continue;
        }
        if ((arg == "--frame-log" || arg == "--key-at" || arg == "--data") && !hasValue)
            usageError("option '" + arg + "' needs a value");
        if (arg == "--frame-log") {
            options.frameLog = argv[++i];
        } else if (arg == "--data") {
            dataDir = argv[++i];
        } else if (arg == "--key-at") {
            const char* text = argv[++i];
            char* end = nullptr;
            errno = 0;
            const unsigned long v = std::strtoul(text, &end, 10);
            if (errno || end == text || *end || text[0] == '-' || v > 0xFFFFFFFFul)
                usageError(std::string("bad refresh '") + text + "'");
            options.keyAt.push_back(static_cast<uint32_t>(v));
        } else {
            usageError("unknown option '" + arg + "'");
        }
    }
    // The log belongs where the user is, not in the data folder.
    if (!options.frameLog.empty() && options.frameLog[0] != '/') {
        if (char* cwd = getcwd(nullptr, 0)) {
            options.frameLog = std::string(cwd) + "/" + options.frameLog;
            std::free(cwd);
        }
    }
    if (!dataDir.empty() && chdir(dataDir.c_str()) != 0) {
        sys::report("dadado", "cannot change to " + dataDir + ": " + std::strerror(errno));
        return 1;
    }
    return host::runUnattended(options, [](platform::Host& limited) {
        YieldingHost yielding(limited);
        return runOn(yielding);
    });
}

// --level N: the music's level as the survey of the same files measured it.
void takeLevel(const char* text)
{
    char* end = nullptr;
    const long level = std::strtol(text, &end, 10);
    if (end == text || *end || level <= 0 || level > 1000000) usageError(std::string("bad level '") + text + "'");
    platform::soundKnowLevel(static_cast<int>(level));
}

// The page's own arguments say where the show starts: --from POINT (the forms
// of the native --from), --from-refresh N, or --scene NAME; and --level N, the
// music's level as the survey of the same files measured it, saves measuring
// it again; --gentle shows the picture kept to the three-flashes rule.
int runPage(int argc, char** argv)
{
    std::optional<host::ShowPoint> from;
    bool gentleView = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--gentle") {
            gentleView = true;
            continue;
        }
        if (arg != "--from" && arg != "--from-refresh" && arg != "--scene" && arg != "--level")
            usageError("unknown option '" + arg + "'");
        if (i + 1 >= argc) usageError("option '" + arg + "' needs a value");
        const char* text = argv[++i];
        host::ShowPoint point;
        if (arg == "--level") {
            takeLevel(text);
            continue;
        }
        if (arg == "--from") {
            if (const std::string problem = linkTimeProblem(text); !problem.empty()) linkError(problem);
            host::parseShowPoint(text, point);
        } else if (arg == "--from-refresh") {
            char* end = nullptr;
            errno = 0;
            const unsigned long v = std::strtoul(text, &end, 10);
            if (errno || end == text || *end || text[0] == '-' || v > 0xFFFFFFFFul)
                usageError(std::string("bad refresh '") + text + "'");
            point.isTime = true;
            point.refresh = static_cast<uint32_t>(v);
            point.text = std::string("refresh ") + text;
        } else {
            const auto scenes = host::showScenes();
            const host::SceneStart* scene = host::findScene(scenes, text);
            if (!scene) linkError(linkSceneProblem(text));
            point = host::scenePoint(*scene);
        }
        from = point;
    }
    // The stack is unwound at every wait: what the show's hosts are must
    // outlive any one frame of it.
    static host::WebHost page;
    static std::optional<host::GentleHost> gentle;
    static std::optional<host::FastForward> ahead;
    static std::optional<host::WebSeek> seek;
    platform::Host* chosen = &page;
    if (gentleView) {
        gentle.emplace(page);
        chosen = &*gentle;
    }
    if (from) {
        ahead.emplace(*chosen, *from);
        seek.emplace(*ahead);
        chosen = &*seek;
    }
    int status = runOn(*chosen);
    if (ahead && !ahead->reached() && status == 0) status = 1;
    return status;
}

// No output, nobody pressing keys: the first refresh of each scene with the
// archive and module in the current folder, the show's length, and the level
// the music is mixed at (mixed, and not heard).
int runSurvey()
{
    class Unheard final : public host::AudioSink {
    public:
        void write(const int16_t*, size_t) override {}
    } unheard;
    host::NullHostOptions options;
    options.clock = host::RefreshClock::Mode::Lockstep;
    options.audioSink = &unheard;
    return host::runUnattended(options, [](platform::Host& limited) {
        host::SceneSurvey survey(limited, host::showScenes());
        const int status = runOn(survey);
        for (const host::SceneMark& mark : survey.marks()) dadado_web_scene(mark.name, mark.refresh);
        dadado_web_survey_end(survey.refreshes(), platform::soundMixLevel());
        return status;
    });
}

// The refresh on screen, told to the page now and then while a clip is made,
// the run ahead included.
class ClipProgress final : public host::ForwardingHost {
public:
    explicit ClipProgress(platform::Host& inner) : ForwardingHost(inner) {}
    void retrace(const platform::ScanOut& shown) override
    {
        inner_.retrace(shown);
        if (shown.refresh % 35 == 0) dadado_web_clip_progress(shown.refresh);
    }
};

// --clip FILE.gif [--from POINT] [--to POINT]: the hosts of the native
// `--record FILE.gif --from POINT --to POINT`, in the same order and with the
// same points: the GIF at its default size, the run ahead to --from, the end
// at --to or where the module ends; --gentle as the native --gentle, right on
// the recorder. The file is replaced if it is there;
// `--clip page` hands the bytes to the page as they are made instead (a
// clip of a long stretch runs to hundreds of megabytes, which the program's
// memory need not hold).
int runClip(int argc, char** argv)
{
    host::RecorderOptions record;
    record.width = host::DefaultGifScale * platform::ScreenWidth;
    record.height = host::DefaultGifScale * platform::ScreenHeight;
    record.force = true;
    record.quiet = true;
    host::RunLimitOptions limit;
    limit.endWithMusic = true;
    limit.titleRefreshes = core::TitleRefreshes;
    std::optional<host::ShowPoint> from;
    bool gentleView = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--gentle") {
            gentleView = true;
            continue;
        }
        if (arg != "--clip" && arg != "--from" && arg != "--to" && arg != "--level")
            usageError("unknown option '" + arg + "'");
        if (i + 1 >= argc) usageError("option '" + arg + "' needs a value");
        const char* text = argv[++i];
        if (arg == "--clip") {
            record.path = text;
            if (record.path != "page" && host::recordFormatOf(record.path) != host::RecordFormat::Gif)
                usageError(std::string("a clip is a .gif, not '") + text + "'");
        } else if (arg == "--level") {
            takeLevel(text);
        } else {
            host::ShowPoint point;
            if (!host::parseShowPointOrScene(text, point)) linkError(host::showPointOrSceneProblem(text));
            if (arg == "--from") {
                from = point;
            } else {
                limit.hasTo = true;
                limit.to = point;
            }
        }
    }
    if (from && limit.hasTo) {
        if (const std::string problem = host::showPointOrderProblem(*from, limit.to); !problem.empty())
            linkError(problem);
    }
    if (limit.hasTo && limit.to.isTime) record.endRefresh = limit.to.refresh;
    std::string error;
    const bool toPage = record.path == "page";
    if (toPage) record.path = "the clip";
    const auto toWorker = [](const uint8_t* bytes, size_t size) {
        dadado_web_clip_bytes(bytes, size);
        return true;
    };
    const std::unique_ptr<host::GifRecorder> gif = toPage ? host::GifRecorder::toSink(record, toWorker, error)
                                                          : host::GifRecorder::open(record, error);
    if (!gif) linkError(error);
    std::optional<host::GentleHost> gentle;
    std::optional<host::FastForward> ahead;
    platform::Host* chosen = gif.get();
    if (gentleView) chosen = &gentle.emplace(*chosen);
    if (from) chosen = &ahead.emplace(*chosen, *from);
    host::RunLimit limited(*chosen, limit);
    ClipProgress told(limited);
    int status = runOn(told);
    if (ahead && !ahead->reached() && status == 0) status = 1;
    if (!gif->succeeded() && status == 0) status = 1;
    return status;
}

}  // namespace

// The page's check of its address before the show starts: the text at
// /tmp/link is a link's time (kind 0) or scene (kind 1). The reason it will
// not do, or null when it will.
extern "C" EMSCRIPTEN_KEEPALIVE const char* dadado_web_link_problem(int kind)
{
    static std::string problem;
    std::string text;
    if (std::FILE* file = std::fopen("/tmp/link", "rb")) {
        char chunk[256];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < 4096;)
            text.append(chunk, got);
        std::fclose(file);
    }
    problem = kind == 0 ? linkTimeProblem(text.c_str()) : linkSceneProblem(text.c_str());
    return problem.empty() ? nullptr : problem.c_str();
}

// Once the stack has been unwound, a value returned from main reaches no one:
// the status leaves through exit().
int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--headless") == 0) std::exit(runHeadless(argc, argv));
    if (argc == 2 && std::strcmp(argv[1], "--survey") == 0) std::exit(runSurvey());
    if (argc > 1 && std::strcmp(argv[1], "--clip") == 0) std::exit(runClip(argc, argv));
    std::exit(runPage(argc, argv));
}
