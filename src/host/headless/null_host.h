// The host with no window: lockstep (as fast as the CPU allows) or real time,
// with optional frame log, PNG captures and scripted key presses.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/gentle.h"
#include "host/headless/scan_hash.h"
#include "platform/host.h"
#include "system/output_file.h"

namespace host {

// The hash of one scan-out: the 64000 screen bytes, then the 768 DAC bytes.
uint64_t scanOutHash(const platform::ScanOut& shown);

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void write(const int16_t* stereo, size_t frames) = 0;
};

struct NullHostOptions {
    RefreshClock::Mode clock = RefreshClock::Mode::Lockstep;
    std::string frameLog;         // empty: none
    std::set<uint32_t> captures;  // refreshes to write as PNG
    std::string captureDir = ".";
    bool replace = false;            // --force: the log and captures may replace files
    std::vector<uint32_t> keyAt;     // refreshes at which a key arrives
    bool audioOutput = true;         // a headless run always finds a card
    AudioSink* audioSink = nullptr;  // where the samples go, if anywhere
    bool gentle = false;             // captures show the gentle view (the frame log stays the show's)
};

class NullHost final : public platform::Host {
public:
    explicit NullHost(NullHostOptions options);
    ~NullHost() override;

    // False with a message when an output named in the options cannot be
    // opened. The capture folder is made if it is not there.
    bool open(std::string& error);
    // The first error met while writing (a capture or the frame log that could
    // not be written); the frame log is complete only after finish.
    const std::string& writeError() const { return writeError_; }

    void setVideoMode(int) override {}
    void retrace(const platform::ScanOut& shown) override;
    bool hasAudioOutput() const override { return options_.audioOutput; }
    bool wantsAudio() const override { return options_.audioSink != nullptr; }
    void audio(const int16_t* stereo, size_t frames) override;
    bool nextKey(int& key) override;
    // A WAV file gets the music's fading tail; a frame log alone does not.
    bool wantsAudioTail() const override { return options_.audioSink != nullptr; }
    void finish() override;

    uint32_t refreshesSeen() const { return refreshes_; }

private:
    // The frame log's lines for the refreshes hashed so far.
    void writeLogLines();

    NullHostOptions options_;
    RefreshClock clock_;
    sys::OutputFile log_;
    sys::Folder captureFolder_;
    ScanOutHasher hasher_;
    uint32_t refreshes_ = 0;
    size_t nextKey_ = 0;
    std::string writeError_;
    std::unique_ptr<GentleView> gentle_;
};

// The show in lockstep on a null host made from `options`, with nobody
// pressing keys: a module that ends or loops ends the run. `run` gets the
// host to run the show on and returns the show's status. A write error of the
// null host is reported and makes a run that succeeded fail.
int runUnattended(const NullHostOptions& options, const std::function<int(platform::Host&)>& run);

}  // namespace host
