// The show's audio as a WAV file (16-bit PCM, interleaved stereo). Written to a
// temporary name next to the target and renamed on close, so a run that fails
// leaves no half file under the name asked for.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/null_host.h"

namespace host {

class WavWriter final : public AudioSink {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() override;

    // False with a message when the file cannot be created.
    bool open(const std::string& path, int rate, std::string& error);
    void write(const int16_t* stereo, size_t frames) override;
    // Fills in the sizes and renames the file into place; false with a message
    // when anything on the way failed (the temporary file is then removed).
    bool close(std::string& error);
    bool isOpen() const { return file_ != nullptr; }
    uint64_t framesWritten() const { return frames_; }

private:
    // Writes out what the buffer holds; false once anything failed.
    bool flush();

    std::FILE* file_ = nullptr;
    std::vector<uint8_t> buffer_;
    size_t buffered_ = 0;
    std::string path_;
    std::string tempPath_;
    uint64_t frames_ = 0;
    int rate_ = 0;
    bool failed_ = false;
};

}  // namespace host
