// --record FILE.gif: the show rendered in lockstep into an animated GIF, one
// frame each 2/100 s showing the refresh on screen at that instant (GIF
// delays count hundredths; viewers play shorter ones slower). Frames that
// change nothing are merged, each stores only what changed (gif_writer.h).
// Made for clips: --from SCENE --to SCENE picks one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "system/output_file.h"
#include "host/gif_writer.h"
#include "host/record/record_progress.h"
#include "host/record/recorder.h"
#include "platform/host.h"

namespace host {

// Hundredths of a second per GIF frame.
inline constexpr int GifFrameTicks = 2;
// Which refresh is on screen at GIF frame k's instant (k * 2/100 s).
uint64_t gifFrameRefresh(uint64_t frame);

class GifRecorder final : public platform::Host {
public:
    // Null with `error` set, as Recorder::open. The frame size must be a
    // whole multiple of 320x200.
    static std::unique_ptr<GifRecorder> open(const RecorderOptions& options, std::string& error);
    // The file's bytes handed to `sink` as they are made, in place of a
    // file (the page takes them from its worker); `options.path` names the
    // clip in messages. The sink says whether it took them.
    using ByteSink = std::function<bool(const uint8_t* bytes, size_t size)>;
    static std::unique_ptr<GifRecorder> toSink(const RecorderOptions& options, ByteSink sink, std::string& error);
    ~GifRecorder() override;

    void setVideoMode(int) override {}
    void retrace(const platform::ScanOut& shown) override;
    // The music plays (its sync commands drive the show), unheard.
    bool hasAudioOutput() const override { return true; }
    bool wantsAudio() const override { return false; }
    void audio(const int16_t*, size_t) override {}
    bool nextKey(int&) override { return false; }
    void musicEnded(int32_t position, int32_t row) override { progress_.musicEnded(position, row); }
    void finish() override;

    bool succeeded() const { return succeeded_; }
    uint64_t framesWritten() const { return frames_; }

private:
    explicit GifRecorder(const RecorderOptions& options, int scale) : options_(options), gif_(scale) {}
    bool flush();
    void fail(const std::string& message);

    RecorderOptions options_;
    sys::OutputFile out_;
    ByteSink sink_;  // set: the bytes go here, not to out_
    GifWriter gif_;
    RecordProgress progress_{options_};
    uint64_t refreshes_ = 0;
    uint64_t frames_ = 0;  // 2/100 s frames handed to the writer
    bool failed_ = false;
    bool finished_ = false;
    bool succeeded_ = false;
};

}  // namespace host
