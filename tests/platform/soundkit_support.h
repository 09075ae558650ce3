// What the sound kit's tests share: a host that keeps the audio it is handed,
// a scratch directory, running a piece of code in a child process, and the
// module with sync commands, a break, a jump and a loop.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host.h"
#include "xm_fixture.h"

namespace kit_test {

class AudioHost final : public platform::Host {
public:
    bool audioOutput = true;
    bool wants = true;
    bool tail = false;  // the music plays on, fading, after it is stopped
    int rate = 48000;
    std::vector<int16_t> samples;
    std::vector<size_t> framesPerCall;
    uint32_t shown = 0;
    int32_t shownPosition = -1;
    int32_t shownRow = -1;

    void setVideoMode(int) override {}
    void retrace(const platform::ScanOut& s) override
    {
        shown = s.refresh + 1;
        shownPosition = s.musicPosition;
        shownRow = s.musicRow;
    }
    bool hasAudioOutput() const override { return audioOutput; }
    bool wantsAudio() const override { return wants; }
    bool wantsAudioTail() const override { return tail; }
    int audioRate() const override { return rate; }
    void audio(const int16_t* stereo, size_t frames) override
    {
        framesPerCall.push_back(frames);
        samples.insert(samples.end(), stereo, stereo + 2 * frames);
    }
    bool nextKey(int&) override { return false; }
};

class ScratchDir {
public:
    ScratchDir()
    {
        char name[] = "/tmp/dadado-kit-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(file(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file(name);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct ChildResult {
    int status = -1;  // exit status, -1 when the child did not exit normally
    std::string out;  // what it wrote to standard output
};

// Runs `body` in a child with standard input from /dev/null (no terminal) and
// standard output caught; the child ends with status 0 if `body` returns.
inline ChildResult runInChild(const std::function<void()>& body, const std::filesystem::path& cwd = {})
{
    std::fflush(stdout);
    char name[] = "/tmp/dadado-kit-out-XXXXXX";
    const int fd = mkstemp(name);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, STDOUT_FILENO);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(100);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    ChildResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(name, std::ios::binary);
    result.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(name);
    return result;
}

using xm_fixture::Event;
using xm_fixture::fx;

// Two channels. Order 0 breaks into row 4 of order 1 (so that pattern's row 0
// never plays), order 1 jumps over order 2 to order 3, whose rows 1 to 3 loop
// twice more; then the song starts again. Tempo changes on the way: a burst at
// 255 BPM and speed 1 puts two rows into one refresh; 127 BPM gives ticks of a
// fractional sample length.
inline xm_fixture::Module syncModule()
{
    xm_fixture::Module m;
    m.channels = 2;
    m.speed = 3;
    m.bpm = 125;
    m.orders = {0, 1, 2, 3};
    m.patterns.resize(4);
    m.patterns[0] = {16,
                     {
                         {0, 0, 49, 1, 0, fx('W'), 0x01},
                         {0, 1, 56, 1, 0, 0, 0},
                         {4, 0, 0, 0, 0, fx('W'), 0x03},
                         {4, 1, 0, 0, 0, fx('W'), 0x02},
                         {5, 1, 0, 0, 0, fx('F'), 0xFF},
                         {6, 1, 0, 0, 0, fx('F'), 0x01},
                         {7, 0, 0, 0, 0, fx('W'), 0x06},
                         {8, 0, 0, 0, 0, fx('W'), 0x07},
                         {9, 0, 0, 0, 0, fx('F'), 0x7D},
                         {9, 1, 0, 0, 0, fx('F'), 0x03},
                         {10, 0, 0, 0, 0, fx('D'), 0x04},
                     }};
    m.patterns[1] = {16,
                     {
                         {0, 0, 0, 0, 0, fx('W'), 0x09},
                         {4, 1, 0, 0, 0, fx('W'), 0x04},
                         {6, 0, 0, 0, 0, fx('F'), 0x7F},
                         {10, 1, 0, 0, 0, fx('B'), 0x03},
                     }};
    m.patterns[2] = {8, {{0, 0, 0, 0, 0, fx('W'), 0x0A}}};
    m.patterns[3] = {8,
                     {
                         {1, 0, 0, 0, 0, fx('E'), 0x60},
                         {2, 1, 0, 0, 0, fx('W'), 0x05},
                         {3, 0, 0, 0, 0, fx('E'), 0x62},
                         {7, 0, 0, 0, 0, fx('F'), 0x7D},
                     }};
    return m;
}

// The W commands the module description holds at (pattern, row), in channel order.
inline std::vector<uint8_t> syncValuesAt(const xm_fixture::Module& m, int pattern, int row)
{
    std::vector<uint8_t> values;
    if (pattern < 0 || pattern >= static_cast<int>(m.patterns.size())) return values;
    for (int channel = 0; channel < m.channels; ++channel)
        for (const Event& e : m.patterns[pattern].events)
            if (e.row == row && e.channel == channel && e.effect == fx('W')) values.push_back(e.parameter);
    return values;
}

}  // namespace kit_test
