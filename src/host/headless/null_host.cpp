/*
 * Runs the show without a window and records what it is asked to. Each refresh waits for the
 * clock, is hashed for the frame log, goes through the gentle view if that is on, and may be saved
 * as a PNG; key presses come from a list of refresh numbers. Outputs are opened before the run,
 * and finish drains the hasher and commits the log. Write errors do not stop the show: the first
 * is kept and turned into a failing status at the end.
 */
#include "host/headless/null_host.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstring>
#include <filesystem>

#include "data/hash.h"
#include "host/png_writer.h"
#include "host/run_limit.h"
#include "platform/host.h"
#include "system/terminal.h"

namespace host {

// The screen's hash is the starting value for the DAC's, so the two are hashed as one run of
// bytes.
uint64_t scanOutHash(const platform::ScanOut& shown)
{
    return data::fnv1a64(shown.dac, platform::DacBytes, data::fnv1a64(shown.screen, platform::ScreenBytes));
}

// The clock's mode is read from the member, as the parameter has been moved from; options_ must
// therefore stay declared before clock_.
NullHost::NullHost(NullHostOptions options) : options_(std::move(options)), clock_(options_.clock)
{
    // nextKey looks only at the first key not yet given, so they must be in order.
    std::sort(options_.keyAt.begin(), options_.keyAt.end());
}

NullHost::~NullHost() = default;  // an unfinished log is removed with log_

// Writes only the hashes that are ready, so the log may trail the show until finish.
void NullHost::writeLogLines()
{
    // "refresh position row hash", the music's two as "-" before it plays.
    HashedRefresh line{};
    while (hasher_.pop(line)) {
        char text[80];
        char* at = text;
        char* const end = text + sizeof text;
        // 68 characters at most: the checks only tell the compiler so.
        const auto put = [&](char c) {
            if (at != end) *at++ = c;
        };
        at = std::to_chars(at, end, line.refresh).ptr;
        put(' ');
        if (line.musicPosition >= 0) {
            at = std::to_chars(at, end, line.musicPosition).ptr;
            put(' ');
            at = std::to_chars(at, end, line.musicRow).ptr;
        } else {
            put('-');
            put(' ');
            put('-');
        }
        put(' ');
        // Always 16 digits, highest first: a hash of 0xAB ends in "ab" after fourteen zeros.
        for (int shift = 60; shift >= 0; shift -= 4) put("0123456789abcdef"[(line.hash >> shift) & 0xF]);
        put('\n');
        const size_t length = static_cast<size_t>(at - text);
        // A failed write is noted on the log and the loop goes on, so the hasher's queue is still
        // emptied.
        if (std::fwrite(text, 1, length, log_.stream()) != length) log_.fail(errno);
    }
}

bool NullHost::open(std::string& error)
{
    if (!options_.frameLog.empty()) {
        if (!log_.open(options_.frameLog, options_.replace, error)) {
            error = "frame log: " + error;
            return false;
        }
    }
    if (!options_.captures.empty()) {
        // Held open for the run: every capture lands in this folder, whatever
        // becomes of its path meanwhile.
        std::string why;
        if (!captureFolder_.open(options_.captureDir, true, why)) {
            error = "capture folder: " + why;
            return false;
        }
    }
    return true;
}

void NullHost::retrace(const platform::ScanOut& shown)
{
    clock_.waitFor(shown.refresh);
    // A count, one above the number of the refresh just shown; nextKey and finish both rely on
    // that.
    refreshes_ = shown.refresh + 1;
    if (log_.isOpen()) {
        // The show's own picture is hashed, not the gentle one, so the log is the same in either
        // mode.
        hasher_.push(shown);
        writeLogLines();
    }
    // The gentle view follows every refresh, captured or not.
    if (options_.gentle && !options_.captures.empty() && !gentle_) gentle_ = std::make_unique<GentleView>();
    const platform::ScanOut seen = gentle_ ? gentle_->view(shown) : shown;
    if (options_.captures.count(shown.refresh)) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06" PRIu32 ".png", shown.refresh);
        std::string error;
        // The write comes first in the condition, so every capture is tried even after an error;
        // only the first message is kept.
        if (!writeScreenPng(captureFolder_, name, seen.screen, seen.dac, error, options_.replace) &&
            writeError_.empty())
            writeError_ = error;
    }
}

void NullHost::audio(const int16_t* stereo, size_t frames)
{
    if (options_.audioSink) options_.audioSink->write(stereo, frames);
}

bool NullHost::nextKey(int& key)
{
    // A key "arrives at refresh N": it is there once refresh N has been shown.
    if (nextKey_ < options_.keyAt.size() && refreshes_ > options_.keyAt[nextKey_]) {
        // One key a call. With a key at 5, refreshes_ must reach 6, which happens in the retrace
        // of refresh 5; a number listed twice gives two keys.
        ++nextKey_;
        key = ' ';
        return true;
    }
    return false;
}

void NullHost::finish()
{
    // Refreshes asked for that the show never reached.
    const auto late = options_.captures.lower_bound(refreshes_);
    // If the show ended with refresh 99, refreshes_ is 100, and of captures at 50, 100 and 200 the
    // last two are reported.
    if (late != options_.captures.end()) {
        std::string list;
        for (auto it = late; it != options_.captures.end(); ++it) {
            if (!list.empty()) list += ',';
            list += std::to_string(*it);
        }
        if (refreshes_ == 0) std::fprintf(stderr, "dadado: no frame was shown: nothing captured at %s\n", list.c_str());
        else
            std::fprintf(stderr, "dadado: the show ended with refresh %" PRIu32 ": nothing captured at %s\n",
                         refreshes_ - 1, list.c_str());
        options_.captures.erase(late, options_.captures.end());
    }
    if (log_.isOpen()) {
        // The hasher is finished first so that its last lines can still be written before the
        // commit.
        hasher_.finish();
        writeLogLines();
        std::string error;
        if (!log_.commit(error) && writeError_.empty()) writeError_ = "frame log: " + error;
    }
}

int runUnattended(const NullHostOptions& options, const std::function<int(platform::Host&)>& run)
{
    NullHost nullHost(options);
    std::string error;
    if (!nullHost.open(error)) {
        sys::report("dadado", error);
        return 1;
    }
    RunLimitOptions limit;
    limit.endWithMusic = true;
    // Wraps the null host, so the run ends with the music while output and errors still gather in
    // nullHost.
    RunLimit limited(nullHost, limit);
    const int status = run(limited);
    if (!nullHost.writeError().empty()) {
        sys::report("dadado", nullHost.writeError());
        // A failing status from the show is kept; only a 0 is turned into 1.
        return status ? status : 1;
    }
    return status;
}

}  // namespace host
