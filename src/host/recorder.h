// The video recorder: the show rendered headless, in lockstep, into a video
// file. One video frame per refresh at the native 125875/1796 Hz, the audio
// sample-exact per refresh.
//   .mp4  H.264 (yuv420p) + AAC 48 kHz, index at the front (faststart)
//   .mkv  FFV1 (lossless RGB) + FLAC
// The file is written under a temporary name and renamed only when the
// recording finished; a failed or interrupted recording leaves no file behind.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/scaler.h"
#include "platform/host.h"

namespace host {

struct RecorderOptions {
    std::string path;
    int width = 1440;
    int height = 1080;
    bool force = false;     // replace an existing file
    bool quiet = false;     // no progress line
    // The music key (position * 64 + row) where the show ends, for the
    // progress percentage; 0 leaves the percentage out.
    uint32_t endKey = 0;
};

// "WxH" with both sides even and within reason; false otherwise.
bool parseRecordSize(const char* text, int& width, int& height);

class VideoFile;

class Recorder final : public platform::Host {
public:
    // Checks the options, refuses to replace an existing file without `force`,
    // and opens the encoders on a temporary file. Null with `error` set when
    // that fails.
    static std::unique_ptr<Recorder> open(const RecorderOptions& options, std::string& error);
    ~Recorder() override;

    void setVideoMode(int mode) override;
    void retrace(const platform::ScanOut& shown) override;
    bool hasAudioOutput() const override { return true; }
    int audioRate() const override { return SampleRate; }
    void audio(const int16_t* stereo, size_t frames) override;
    bool nextKey(int&) override { return false; }
    // The music fades out after the show instead of stopping mid-note.
    bool wantsAudioTail() const override { return true; }
    // Flushes the encoders, closes the file and gives it its name.
    void finish() override;

    // After finish(): whether the file is complete and in place.
    bool succeeded() const { return succeeded_; }
    uint64_t framesWritten() const { return frames_; }
    uint64_t samplesWritten() const { return samples_; }

    static constexpr int SampleRate = 48000;
    static constexpr uint64_t Slack = 2;  // samples

private:
    explicit Recorder(const RecorderOptions& options);
    // Audio up to the start of video frame n, in samples.
    static uint64_t samplesBefore(uint64_t frame);
    void padAudioTo(uint64_t samples);
    void fail(const std::string& message);
    void progress(const platform::ScanOut& shown, bool last);

    // Scaling and encoding run on a thread of their own, in the order the show
    // hands over frames and samples, while the show goes on to the next refresh.
    struct Job {
        bool video = false;
        std::vector<uint8_t> frame;      // screen, then DAC
        std::vector<int16_t> samples;
        int64_t index = 0;
    };
    void post(Job job);
    void work();
    // Waits for the thread to finish what it holds (or to drop it, with
    // `discard`), then ends it.
    void stopWorker(bool discard);
    bool workerFailed();

    RecorderOptions options_;
    std::string tempPath_;
    std::unique_ptr<VideoFile> file_;
    Scaler scaler_;
    std::vector<uint8_t> rgb_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable room_;
    std::deque<Job> jobs_;
    size_t queuedFrames_ = 0;
    bool stopping_ = false;
    bool discard_ = false;
    std::string workerError_;
    std::atomic<bool> workerFailed_{false};
    uint64_t frames_ = 0;
    uint64_t samples_ = 0;
    bool failed_ = false;
    bool finished_ = false;
    bool succeeded_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastProgress_;
    bool progressShown_ = false;
    uint32_t lastRefresh_ = 0;
    int32_t lastPosition_ = -1;
    int32_t lastRow_ = -1;
};

}  // namespace host
