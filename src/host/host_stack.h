// The hosts a run stands on, one wrapping the next, built in one place in a
// fixed order (see host_stack.cpp), and what their outputs make of the exit
// status once the show is over.
#pragma once

#include <memory>
#include <string>

#include "host/headless/benchmark_host.h"
#include "host/options.h"
#include "platform/host.h"

namespace host {

class HostStack {
public:
    // Null with `error` set when an output cannot be opened or there is no
    // display for a window. `options` gets what the hosts need to know (the
    // clock, the recorder's end, the audio sink).
    static std::unique_ptr<HostStack> build(Options& options, std::string& error);
    ~HostStack();

    // The outermost host: the one the show runs on.
    platform::Host& top() { return *top_; }

    // After the show: every host finishes (a second call is calm).
    void finish();
    // Whether the window asks for the whole program again (--loop); the
    // window is closed first.
    bool showAgainClosingWindow();
    // Closes the window, if there is one (it then says how it was left).
    void closeWindow();
    // The show's status as the outputs leave it: an output that could not be
    // written, a recording that failed or a --from never reached makes a run
    // that succeeded fail. Prints what went wrong, and --benchmark's report.
    int exitStatus(int status, BenchmarkHost::Clock::time_point startWall);

private:
    struct Parts;
    explicit HostStack(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
    platform::Host* top_ = nullptr;
};

}  // namespace host
