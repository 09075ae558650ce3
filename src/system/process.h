// A program started in the background, left to run while this one goes on,
// and asked now and then whether it has ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sys {

class BackgroundProcess {
public:
    BackgroundProcess() = default;
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    // One still running is left to finish on its own.
    ~BackgroundProcess();

    // Starts `args[0]` with `args` (no shell between), its standard input and
    // output on the null device, its errors on ours. False with `error`.
    bool start(const std::vector<std::string>& args, std::string& error);
    bool running() const { return handle_ != 0; }
    // Whether it has ended since start, without waiting; its exit status
    // (-1 for a signal) in `status`.
    bool ended(int& status);

private:
    intptr_t handle_ = 0;  // a process id, or a Windows process handle
};

// The running program's own executable, for starting it again.
std::string ownExecutable();

}  // namespace sys
