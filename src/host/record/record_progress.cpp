/*
 * Tracks how far a recording has got and writes it to stderr as a status line. noteRefresh stores
 * the first and latest refresh and music place; show passes them to recordingDone for a fraction,
 * then adds the time recorded, the speed and an estimate of what is left. show sets shown_ and
 * uses it to limit redraws, while musicEnded and breakLine read it to tell whether an open bar
 * needs a newline.
 */
#include "host/record/record_progress.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "host/record/recorder.h"
#include "platform/pc.h"

namespace host {

namespace {

// "1:05" or "12:34:56"
std::string clockTime(double seconds)
{
    // Rounding comes before the split into fields, so 59.6 becomes 60 and prints 1:00, never 0:60.
    const auto total = static_cast<long long>(std::max(0.0, seconds) + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

}  // namespace

double recordingDone(const RecorderOptions& options, int64_t startKey, int32_t position, int32_t row,
                     int64_t firstRefresh, uint32_t refresh)
{
    // Minus one means no end is known; until its last call, show then leaves out bar, percentage
    // and time left.
    if (options.endKey == 0 && options.endRefresh == 0) return -1.0;
    // The music key (position * 64 + row) between where the recording's
    // music began and where the show ends.
    double done = 0.0;
    const int64_t start = startKey >= 0 ? std::min<int64_t>(startKey, options.endKey) : 0;
    // The last test keeps the divisor above zero. From key 128 to an end of 640, position 6 row 0
    // is key 384, so done is 256 / 512 = 0.5.
    if (options.endKey > 0 && position >= 0 && options.endKey > start) {
        const int64_t key = platform::musicKey(static_cast<uint32_t>(position), static_cast<uint32_t>(row));
        done = std::clamp(static_cast<double>(key - start) / static_cast<double>(options.endKey - start), 0.0, 1.0);
    }
    // An end given as a refresh is counted in refreshes; the run stops at the
    // nearer of the two.
    const int64_t first = std::max<int64_t>(firstRefresh, 0);
    if (options.endRefresh > first)
        done = std::max(done, std::clamp(static_cast<double>(int64_t{refresh} - first) /
                                             static_cast<double>(options.endRefresh - first),
                                         0.0, 1.0));
    return done;
}

void RecordProgress::noteRefresh(const platform::ScanOut& shown)
{
    lastRefresh_ = shown.refresh;
    // Once the module has ended or gone back, the bar keeps the last place it
    // played rather than where it went back to.
    if (!musicEnded_) {
        lastPosition_ = shown.musicPosition;
        lastRow_ = shown.musicRow;
    }
    if (startKey_ < 0 && shown.musicPosition >= 0)
        startKey_ = platform::musicKey(static_cast<uint32_t>(shown.musicPosition),
                                       static_cast<uint32_t>(shown.musicRow));
    if (firstRefresh_ < 0) firstRefresh_ = shown.refresh;
}

void RecordProgress::musicEnded(int32_t position, int32_t row)
{
    musicEnded_ = true;
    lastPosition_ = position;
    lastRow_ = row;
    if (shown_ && !options_.quiet && isatty(2)) std::fputc('\n', stderr);
}

const char* RecordProgress::breakLine()
{
    // Clearing the flag makes a second call return an empty string and lets the next show draw
    // without waiting.
    const bool need = shown_ && isatty(2);
    shown_ = false;
    return need ? "\n" : "";
}

void RecordProgress::show(uint64_t refreshes, bool last)
{
    if (options_.quiet) return;
    const auto now = std::chrono::steady_clock::now();
    // On a terminal a bar, redrawn four times a second; into a file or a pipe a
    // plain line every ten seconds.
    static const bool terminal = isatty(2) != 0;
    const auto every = terminal ? std::chrono::milliseconds(250) : std::chrono::milliseconds(10000);
    if (!last && shown_ && now - last_ < every) return;
    last_ = now;
    shown_ = true;

    const double wall = std::chrono::duration<double>(now - started_).count();
    const double showSeconds = static_cast<double>(refreshes) * platform::RefreshRateDenominator /
                               platform::RefreshRateNumerator;
    const double done = last ? 1.0
                             : recordingDone(options_, startKey_, lastPosition_, lastRow_, firstRefresh_, lastRefresh_);
    std::string line;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name.
    const std::string name = options_.path.substr(options_.path.find_last_of('/') + 1);
    char text[160];
    if (terminal && done >= 0.0) {
        constexpr int BarWidth = 24;
        // Truncated, so 0.99 fills 23 of the 24 cells and only 1.0 fills the bar.
        const int filled = static_cast<int>(done * BarWidth);
        line = "\r" + name + " [" + std::string(static_cast<size_t>(filled), '#') +
               std::string(static_cast<size_t>(BarWidth - filled), '-') + "]";
        std::snprintf(text, sizeof text, " %3.0f%%", done * 100.0);
        line += text;
    } else {
        line = (terminal ? "\rrecording " : "recording ") + name + ":";
        if (done >= 0.0) {
            std::snprintf(text, sizeof text, " %.0f%%,", done * 100.0);
            line += text;
        }
    }
    line += " recorded " + clockTime(showSeconds);
    if (lastPosition_ >= 0) {
        std::snprintf(text, sizeof text, ", music position %" PRId32 " row %" PRId32, lastPosition_, lastRow_);
        line += text;
    }
    if (wall > 0.1) {
        std::snprintf(text, sizeof text, ", %.1fx real time", showSeconds / wall);
        line += text;
    }
    // Assumes the speed so far holds: a quarter done after 30 seconds gives 30 * 0.75 / 0.25 = 90,
    // shown as 1:30. The 0.01 limit also shuts out the -1 of an unknown end.
    if (!last && done > 0.01 && wall > 1.0) line += ", about " + clockTime(wall * (1.0 - done) / done) + " left";
    // On a terminal the escape clears what a longer earlier line left to the right.
    line += terminal ? "\033[K" : "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace host
