/*
 * Renders the show into a GIF, refresh by refresh. Each retrace adds the frames whose instant
 * falls within it, then flushes the encoder's bytes to a sink or an output file; finish() closes
 * the stream and commits the file. The first failure sticks: later refreshes add no frames, and
 * finish() then ends without success.
 */
#include "host/record/gif_recorder.h"

#include <stdio.h>

#include <cinttypes>
#include <cstdio>

#include "platform/pc.h"
#include "system/terminal.h"

namespace host {

uint64_t gifFrameRefresh(uint64_t frame)
{
    // Frame k shows at k * 2/100 s; refresh n starts at n * 1796/125875 s.
    return frame * GifFrameTicks * platform::RefreshRateNumerator /
           (uint64_t{GifWriter::TicksPerSecond} * platform::RefreshRateDenominator);
}

namespace {

// The scale of a GIF of that size, or 0 with `error` set.
int gifScale(const RecorderOptions& options, std::string& error)
{
    const int scale = gifScaleOf(options.width, options.height);
    if (scale == 0)
        error = options.path + ": a GIF takes 320x200 or a whole multiple of it up to " +
                std::to_string(GifScaleLimit * platform::ScreenWidth) + "x" +
                std::to_string(GifScaleLimit * platform::ScreenHeight) + ", not " + std::to_string(options.width) +
                "x" + std::to_string(options.height);
    return scale;
}

}  // namespace

std::unique_ptr<GifRecorder> GifRecorder::toSink(const RecorderOptions& options, ByteSink sink, std::string& error)
{
    const int scale = gifScale(options, error);
    if (scale == 0) return nullptr;
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<GifRecorder> recorder(new GifRecorder(options, scale));
    recorder->sink_ = std::move(sink);
    return recorder;
}

std::unique_ptr<GifRecorder> GifRecorder::open(const RecorderOptions& options, std::string& error)
{
    const int scale = gifScale(options, error);
    if (scale == 0) return nullptr;
    std::unique_ptr<GifRecorder> recorder(new GifRecorder(options, scale));
    if (!recorder->out_.open(options.path, options.force, error)) {
        // Keeps the destructor from discarding a file that was never opened.
        recorder->finished_ = true;
        return nullptr;
    }
    return recorder;
}

GifRecorder::~GifRecorder()
{
    // A recorder dropped before finish() leaves no file behind. With a sink, out_ was never
    // opened.
    if (!finished_ && !sink_) out_.discard();
}

bool GifRecorder::flush()
{
    const std::vector<uint8_t> bytes = gif_.takeBytes();
    if (bytes.empty()) return true;
    if (sink_) {
        if (sink_(bytes.data(), bytes.size())) return true;
        fail("the bytes were not taken");
        return false;
    }
    if (out_.write(bytes.data(), bytes.size())) return true;
    std::string error;
    if (out_.commit(error)) error = "writing failed";  // commit reports the failure kept
    fail(error);
    return false;
}

void GifRecorder::fail(const std::string& message)
{
    // Only the first failure is reported and acted on.
    if (failed_) return;
    failed_ = true;
    std::fprintf(stderr, "%sdadado: recording %s failed: %s\n", progress_.breakLine(), options_.path.c_str(),
                 message.c_str());
    if (!sink_) out_.discard();
}

void GifRecorder::retrace(const platform::ScanOut& shown)
{
    progress_.noteRefresh(shown);
    if (finished_ || failed_) return;
    if (refreshes_ == 0) progress_.start();
    // Every frame whose instant falls within this refresh shows it.
    while (gifFrameRefresh(frames_) == refreshes_) {
        gif_.addFrame(shown.screen, shown.dac, GifFrameTicks);
        ++frames_;
    }
    // Goes up by exactly one a call: were a refresh passed over, a frame due in it would never
    // match the equality above, and no frame would follow.
    ++refreshes_;
    if (!flush()) return;
    progress_.show(refreshes_, false);
}

void GifRecorder::finish()
{
    if (finished_) return;
    // Frame 0 belongs to refresh 0, so no frames means that no refresh was recorded.
    if (!failed_ && frames_ == 0) fail("the show ended before its first frame");
    if (failed_) {
        finished_ = true;
        return;
    }
    // Before the last flush, so that the bytes which end the GIF go out before the commit.
    gif_.finish();
    std::string error;
    if (!flush()) {
        finished_ = true;
        return;
    }
    if (!sink_ && !out_.commit(error)) {
        fail(error);
        finished_ = true;
        return;
    }
    finished_ = true;
    if (!options_.quiet) {
        progress_.show(refreshes_, true);
        std::fprintf(stderr,
                     "%sdadado: recorded %s (%" PRIu64 " frames of 2/100 s, %" PRIu64 " stored, %" PRIu64 " bytes)\n",
                     sys::isTerminal(2) ? "\n" : "", options_.path.c_str(), frames_, gif_.framesStored(),
                     gif_.bytesMade());
    }
    // Reached only once the sink has taken all the bytes or the file is committed.
    succeeded_ = true;
}

}  // namespace host
