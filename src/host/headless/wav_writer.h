// The show's audio as a WAV file (16-bit PCM, interleaved stereo). Written
// through the program's one output writer (system/output_file.h), so a run that
// fails or is interrupted leaves no half file under the name asked for, and no
// temporary one either. Audio past what a RIFF file's 32-bit sizes
// hold (4 GiB) makes the file RF64, the same layout with 64-bit sizes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/headless/null_host.h"
#include "system/output_file.h"

namespace host {

class WavWriter final : public AudioSink {
public:
    // The most data bytes a plain RIFF file can describe.
    static constexpr uint64_t RiffDataLimit = 0xFFFFFFFFull - 36;

    // `riffDataLimit` is for tests: a small one shows the switch to RF64
    // without writing gigabytes.
    explicit WavWriter(uint64_t riffDataLimit = RiffDataLimit) : riffDataLimit_(riffDataLimit) {}
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() override;

    // False with a message when the file cannot be created. `replace`: an
    // existing file may be replaced (--force).
    bool open(const std::string& path, int rate, std::string& error, bool replace = false);
    void write(const int16_t* stereo, size_t frames) override;
    // Fills in the sizes and renames the file into place; false with a message
    // when anything on the way failed (the temporary file is then removed).
    bool close(std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    // Where the samples go until close renames it into place (tests).
    const std::string& tempPath() const { return out_.tempPath(); }
    uint64_t framesWritten() const { return frames_; }

private:
    // Writes out what the buffer holds; false once anything failed.
    bool flush();
    bool makeRf64();

    sys::OutputFile out_;
    std::FILE* file_ = nullptr;
    std::vector<uint8_t> buffer_;
    size_t buffered_ = 0;
    std::string path_;
    uint64_t frames_ = 0;
    int rate_ = 0;
    bool failed_ = false;
    int failure_ = 0;  // errno of the first failure
    uint64_t riffDataLimit_;
};

}  // namespace host
