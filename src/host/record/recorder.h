// The video recorder: the show rendered headless, in lockstep, into a video
// file. One video frame per refresh at the native 125875/1796 Hz (or, at a
// common rate such as 60 fps, the refresh a monitor would be showing at each
// frame's instant), the audio sample-exact per refresh.
//   .mp4   H.264 (yuv420p) + AAC 48 kHz, index at the front (faststart)
//   .webm  VP9 (yuv420p) + Opus 48 kHz
//   .mkv   lossless + FLAC: ZMBV (the screen's indices and palette, blocks
//          coded against the frame before) at 320x200 and whole multiples,
//          FFV1 (RGB, each frame on its own) at other sizes
// Every file is marked 4:3, the shape of the monitor's picture.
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

#include "host/record/record_progress.h"
#include "platform/host.h"
#include "system/output_file.h"

struct AVFrame;
struct AVPacket;

namespace host {

struct RecorderOptions {
    std::string path;
    int width = 1440;
    int height = 1080;
    bool force = false;  // replace an existing file
    bool quiet = false;  // no progress line
    // Frames per second of the file; 0 keeps one frame per refresh.
    int fps = 0;
    // The H.264 constant rate factor of an .mp4, 0 (lossless) to 51; -1 for the
    // default. An .mkv is lossless and takes none.
    int quality = -1;
    // The music key (position * 64 + row) where the show ends, for the
    // progress percentage; 0 leaves the percentage out.
    uint32_t endKey = 0;
    // The refresh where the show ends, where that is known as a refresh
    // (--to TIME); 0 for none. With both, the bar counts towards the nearer.
    uint32_t endRefresh = 0;
    // How long the closing text screen stays after the show, as a window
    // shows it until a key; 0 for not at all.
    uint32_t closingTextMilliseconds = 5000;
};

// --record-closing-text: seconds, up to three decimals, 0 to 600; false
// otherwise.
bool parseClosingTextSeconds(const char* text, uint32_t& milliseconds);

// The frame sizes a recording takes: what video sites take, up to 3840 wide
// and 2160 high (4:3 up to 2880x2160), both sides even.
inline constexpr int RecordSideMinimum = 16;
inline constexpr int RecordWidthLimit = 3840;
inline constexpr int RecordHeightLimit = 2160;
// The rule in words, for messages.
inline constexpr const char* RecordSizeRule = "WxH, even sides from 16x16 up to 3840x2160; 4:3 up to 2880x2160";
// "WxH" by that rule; false otherwise.
bool parseRecordSize(const char* text, int& width, int& height);
// --record-fps: a whole number of frames per second, 1 to 240, or "native".
bool parseRecordFps(const char* text, int& fps);
// --record-quality: a constant rate factor, 0 to 51.
bool parseRecordQuality(const char* text, int& quality);

// The default scale of a GIF: 640x400.
inline constexpr int DefaultGifScale = 2;
// The largest: 2560x1600.
inline constexpr int GifScaleLimit = 8;
// The whole factor of 320x200 that `width` x `height` names, or 0 when it is
// none that a GIF takes.
int gifScaleOf(int width, int height);

inline constexpr int DefaultRecordQuality = 18;
// VP9's constant quality level of a .webm by default (its scale runs to 63).
inline constexpr int DefaultWebmQuality = 32;

// How far a recording is, 0 to 1, for its progress bar: by the music key
// towards `endKey` (from `startKey`, where its music began) and by refreshes
// towards `endRefresh` (from `firstRefresh`), whichever is further; -1 when
// neither end is known.
double recordingDone(const RecorderOptions& options, int64_t startKey, int32_t position, int32_t row,
                     int64_t firstRefresh, uint32_t refresh);

class VideoFile;

// "FFmpeg 5.1.9 (libavformat 59.27.100, libavcodec ..., libavutil ...,
// libswresample ...)": the libraries the recorder is linked with.
std::string ffmpegLibraryVersions();

class Recorder final : public platform::Host {
public:
    // Checks the options, refuses to replace an existing file without `force`,
    // and opens the encoders on a temporary file. Null with `error` set when
    // that fails.
    static std::unique_ptr<Recorder> open(const RecorderOptions& options, std::string& error);
    ~Recorder() override;

    void setVideoMode(int mode) override;
    // The text screen after the show: the closing text the file ends on.
    void showText(const platform::TextScreen& text) override;
    void retrace(const platform::ScanOut& shown) override;
    bool hasAudioOutput() const override { return true; }
    int audioRate() const override { return SampleRate; }
    void audio(const int16_t* stereo, size_t frames) override;
    bool nextKey(int&) override { return false; }
    // The music fades out after the show instead of stopping mid-note.
    bool wantsAudioTail() const override { return true; }
    // Ends the progress bar's line, so the report that follows stands on its own.
    void musicEnded(int32_t position, int32_t row) override;
    // Marks a chapter from the next recorded refresh on.
    void chapter(const char* title) override;
    // Flushes the encoders, closes the file and gives it its name.
    void finish() override;

    // After finish(): whether the file is complete and in place.
    bool succeeded() const { return succeeded_; }
    // Video frames handed to the encoder; at the native rate one per refresh.
    uint64_t framesWritten() const { return frames_; }
    uint64_t samplesWritten() const { return samples_; }

    static constexpr int SampleRate = 48000;
    static constexpr uint64_t Slack = 2;  // samples

private:
    explicit Recorder(const RecorderOptions& options);
    // Audio up to the start of refresh n, in samples.
    static uint64_t samplesBefore(uint64_t refresh);
    // Video frames whose instant falls before the start of refresh n.
    uint64_t framesBefore(uint64_t refresh) const;
    void padAudioTo(uint64_t samples);
    // The closing text's refreshes, as the window draws that screen.
    void holdClosingText();
    void fail(const std::string& message);

    // The work after the show hands over a refresh runs on threads of its own
    // while the show goes on: a few converters scale frames to the file's size
    // and pixel format, each frame whole, several at once (for an .mkv, one a
    // core, each coding its frames too); one encoder takes frames (or their
    // packets) and samples strictly in the order the show handed them over.
    struct Job {
        bool video = false;
        bool text = false;           // the 720x400 text screen, not mode 13h
        std::vector<uint8_t> frame;  // screen, then DAC
        std::vector<int16_t> samples;
        int64_t index = 0;
        AVFrame* picture = nullptr;  // the converted frame
        AVPacket* packet = nullptr;  // or the frame coded, where frames are coded apart
        bool converted = false;
        ~Job();
    };
    void post(std::unique_ptr<Job> job);
    void convert();
    void encode();
    AVFrame* takePicture();
    void returnPicture(AVFrame* picture);
    // Waits for the threads to finish what they hold (or to drop it, with
    // `discard`), then ends them.
    void stopWorker(bool discard);
    bool workerFailed();
    void workerFail(const std::string& error);

    RecorderOptions options_;
    sys::OutputFile out_;  // declared before file_, so that it outlives it
    std::unique_ptr<VideoFile> file_;
    std::thread encoder_;
    std::vector<std::thread> converters_;
    std::mutex mutex_;
    std::condition_variable wake_;       // a job to encode, or one converted
    std::condition_variable toConvert_;  // a frame to convert
    std::condition_variable room_;
    std::deque<std::unique_ptr<Job>> jobs_;
    std::deque<Job*> unconverted_;
    std::vector<AVFrame*> freePictures_;
    size_t queuedFrames_ = 0;
    size_t frameLimit_ = 6;
    bool stopping_ = false;
    bool discard_ = false;
    std::string workerError_;
    std::atomic<bool> workerFailed_{false};
    uint64_t refreshes_ = 0;
    uint64_t frames_ = 0;
    uint64_t samples_ = 0;
    bool failed_ = false;
    bool finished_ = false;
    bool succeeded_ = false;
    RecordProgress progress_{options_};
    struct Chapter {
        std::string title;
        uint64_t start;  // recorded refreshes before it
    };
    std::vector<Chapter> chapters_;
    int mode_ = -1;
    bool textAfterShow_ = false;
    platform::TextScreen text_;
};

}  // namespace host
