// A recording's progress line on stderr: a bar on a terminal, a plain line now
// and then into a file or a pipe. Every kind of recording shows the same one.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/host.h"

namespace host {

struct RecorderOptions;

class RecordProgress {
public:
    explicit RecordProgress(const RecorderOptions& options) : options_(options) {}

    // Where the show is: called at every refresh the recording sees.
    void noteRefresh(const platform::ScanOut& shown);
    // Speed counts from here (the first recorded frame) on.
    void start() { started_ = std::chrono::steady_clock::now(); }
    // The line, with `refreshes` recorded so far; `last` draws it full.
    void show(uint64_t refreshes, bool last);
    // The module has ended: the bar keeps the last place it played, and its
    // line ends so that the report that follows stands on its own.
    void musicEnded(int32_t position, int32_t row);
    // A message after the bar starts on a line of its own: "\n" where one is
    // needed first. The bar is taken as ended.
    const char* breakLine();

private:
    const RecorderOptions& options_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_;
    bool shown_ = false;
    uint32_t lastRefresh_ = 0;
    int32_t lastPosition_ = -1;
    int32_t lastRow_ = -1;
    bool musicEnded_ = false;
    int64_t startKey_ = -1;      // the music key of the first recorded refresh with music
    int64_t firstRefresh_ = -1;  // the first recorded refresh
};

}  // namespace host
