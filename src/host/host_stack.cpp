#include "host/host_stack.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/timeline.h"
#include "host/fast_forward.h"
#include "host/gentle.h"
#include "host/headless/null_host.h"
#include "host/headless/output_tap.h"
#include "host/headless/wav_writer.h"
#include "host/host_modules.h"
#include "host/option_checks.h"
#include "host/record/gif_recorder.h"
#include "host/run_limit.h"
#include "host/scene_watch.h"
#include "platform/host.h"
#include "platform/soundkit/xm_player.h"
#include "system/input_file.h"
#include "system/terminal.h"

namespace host {
namespace {

// What the no-display message offers to record into.
#ifdef _WIN32
constexpr const char* RecordExample = "FILE.mkv";
#else
constexpr const char* RecordExample = "FILE.mp4";
#endif

// Static, so that its destructor still removes the unfinished file when the
// sound system ends the program through its error routine.
WavWriter wav;

// The last music key module.xm plays before it ends or repeats, for the
// recorder's bar; 0 when it cannot be told.
uint32_t moduleEndKey()
{
    std::vector<uint8_t> bytes;
    std::string ignored;
    // As the kit reads it, up to its 64 MiB; a plain file only.
    if (!sys::readWholeFile("module.xm", bytes, 64u << 20, ignored)) return 0;
    platform::XmPlayer player;
    if (bytes.empty() || player.load(bytes) != platform::XmLoadResult::Ok) return 0;
    const std::vector<platform::XmRow> rows = player.playedRows();
    return rows.empty() ? 0 : platform::musicKey(rows.back().position, rows.back().row);
}

}  // namespace

struct HostStack::Parts {
    std::unique_ptr<RecorderModule> recorder;
    std::unique_ptr<GifRecorder> gif;
    std::unique_ptr<NullHost> nullHost;
    std::unique_ptr<platform::Host> window;
    std::unique_ptr<GentleHost> gentle;
    std::unique_ptr<OutputTap> tap;
    std::unique_ptr<FastForward> from;
    std::unique_ptr<RunLimit> limit;
    std::unique_ptr<SceneWatch> chapters;
    std::unique_ptr<BenchmarkHost> counted;
};

HostStack::HostStack(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
HostStack::~HostStack() = default;

std::unique_ptr<HostStack> HostStack::build(Options& options, std::string& error)
{
    auto parts = std::make_unique<Parts>();
    Parts& p = *parts;
    platform::Host* chosen = nullptr;
    if (!options.wavPath.empty()) {
        if (!wav.open(options.wavPath, 48000, error, options.forceWav)) return nullptr;
        options.null.audioSink = &wav;
    }

    // 1. What shows the show: a recording, the null host, or the window. The
    // headless outputs beside a window are opened before it, so that one that
    // cannot be written is said before a window opens.
    const bool outputs = !options.null.frameLog.empty() || !options.null.captures.empty() ||
                         !options.null.keyAt.empty();
    options.null.clock = RefreshClock::Mode::Lockstep;
    // Gentle mode changes only what is shown or recorded: it sits right on
    // the window or the recorder. The captures show it too; the frame log and
    // the sound stay the show's.
    options.null.gentle = options.view.gentle;
    auto gentleOn = [&](platform::Host*& host) {
        if (!options.view.gentle) return;
        p.gentle = std::make_unique<GentleHost>(*host);
        host = p.gentle.get();
    };
    if (!options.record.path.empty()) {
        const core::TimelineEvent& end = core::Timeline[core::TimelineLength];
        options.record.endKey = platform::musicKey(end.order, end.row);
        if (options.limit.hasTo && !options.limit.to.isTime)
            options.record.endKey = std::min(options.record.endKey, options.limit.to.musicKey());
        if (options.limit.hasTo && options.limit.to.isTime) options.record.endRefresh = options.limit.to.refresh;
        // A module that ends before the show does ends the recording there.
        if (const uint32_t moduleEnd = moduleEndKey(); moduleEnd > 0)
            options.record.endKey = std::min(options.record.endKey, moduleEnd);
        if (recordFormatOf(options.record.path) == RecordFormat::Gif) {
            // A GIF needs no FFmpeg: it is written here.
            p.gif = GifRecorder::open(options.record, error);
            if (!p.gif) return nullptr;
            chosen = p.gif.get();
        } else {
            p.recorder = RecorderModule::open(options.record, error);
            if (!p.recorder) return nullptr;
            chosen = &p.recorder->host();
        }
        gentleOn(chosen);
    } else if (options.headless || outputs) {
        p.nullHost = std::make_unique<NullHost>(options.null);
        if (!p.nullHost->open(error)) return nullptr;
        chosen = p.nullHost.get();
    }
    if (options.record.path.empty() && !options.headless) {
        p.window = openWindowModule(options.window, error);
        if (!p.window) {
            error = "no display for a window (" + error + "): --record " + RecordExample +
                    " makes a video of the show, --headless runs it without output";
            return nullptr;
        }
        chosen = p.window.get();
        gentleOn(chosen);
        if (p.nullHost) {
            p.tap = std::make_unique<OutputTap>(*chosen, *p.nullHost);
            chosen = p.tap.get();
        }
    }
    // 2. --from: the run ahead shows nothing, so it stands above what shows.
    if (options.from) {
        p.from = std::make_unique<FastForward>(*chosen, options.fromPoint);
        chosen = p.from.get();
    }
    // 3. --to and the module's end, counted from what is shown. In a window a
    // module that loops plays on until a key, as it always did; elsewhere
    // nobody is there to press one.
    options.limit.endWithMusic = !p.window;
    p.limit = std::make_unique<RunLimit>(*chosen, options.limit);
    chosen = p.limit.get();
    // 4. A recording gets a chapter for each scene it shows.
    if (p.recorder) {
        p.chapters = std::make_unique<SceneWatch>(*chosen, true);
        chosen = p.chapters.get();
    }
    // 5. --benchmark, outermost: it counts every refresh the show makes.
    if (options.benchmark) {
        p.counted = std::make_unique<BenchmarkHost>(*chosen);
        chosen = p.counted.get();
    }
    std::unique_ptr<HostStack> stack(new HostStack(std::move(parts)));
    stack->top_ = chosen;
    return stack;
}

void HostStack::finish() { top_->finish(); }

void HostStack::closeWindow()
{
    if (!parts_->window) return;
    parts_->tap.reset();
    parts_->gentle.reset();
    parts_->window.reset();
}

bool HostStack::showAgainClosingWindow()
{
    if (!top_->showAgain()) return false;
    parts_->tap.reset();
    parts_->gentle.reset();
    parts_->window.reset();
    return true;
}

int HostStack::exitStatus(int status, BenchmarkHost::Clock::time_point startWall)
{
    // Nothing shown from a --from past the end is a failure, whatever the host.
    if (parts_->from && !parts_->from->reached() && status == 0) status = 1;
    std::string error;
    if (wav.isOpen() && !wav.close(error)) {
        sys::report("dadado", error);
        return status ? status : 1;
    }
    if (parts_->nullHost && !parts_->nullHost->writeError().empty()) {
        sys::report("dadado", parts_->nullHost->writeError());
        return status ? status : 1;
    }
    if (parts_->recorder && !parts_->recorder->succeeded() && status == 0) status = 1;
    if (parts_->gif && !parts_->gif->succeeded() && status == 0) status = 1;
    if (parts_->counted) printBenchmark(*parts_->counted, startWall);
    return status;
}

}  // namespace host
