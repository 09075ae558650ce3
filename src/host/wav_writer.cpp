/*
 * Writes 16-bit stereo samples to a WAV file that appears under its own name only once it is
 * complete. open starts a temporary file with a header giving no data, write gathers samples in a
 * buffer that flush empties, and close puts in the real sizes and renames the file. A failed write
 * is remembered in failed_ rather than reported, so the caller learns of it from close. Without
 * close, the destructor throws the temporary file away.
 */
#include "host/wav_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace host {
namespace {

constexpr int Channels = 2;
constexpr int BytesPerSample = 2;
constexpr size_t HeaderBytes = 44;
// The RIFF sizes are 32 bits: stop before they would wrap.
constexpr uint64_t MaxDataBytes = 0xFFFFFFFFull - (HeaderBytes - 8);
constexpr size_t BufferBytes = size_t{1} << 20;

void put16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    // The low half goes first: 0x12345678 is stored as 78 56 34 12.
    put16(at, static_cast<uint16_t>(value));
    put16(at + 2, static_cast<uint16_t>(value >> 16));
}

void header(uint8_t* out, int rate, uint32_t dataBytes)
{
    std::memcpy(out, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file, so 400 bytes of samples give 436.
    put32(out + 4, static_cast<uint32_t>(HeaderBytes - 8) + dataBytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    put16(out + 20, 1);  // PCM
    put16(out + 22, Channels);
    put32(out + 24, static_cast<uint32_t>(rate));
    // Bytes per second: a rate of 44100 gives 44100 * 2 * 2 = 176400.
    put32(out + 28, static_cast<uint32_t>(rate * Channels * BytesPerSample));
    put16(out + 32, Channels * BytesPerSample);
    put16(out + 34, 8 * BytesPerSample);
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, dataBytes);
}

}  // namespace

WavWriter::~WavWriter()
{
    if (file_) {
        std::fclose(file_);
        std::error_code ec;
        std::filesystem::remove(tempPath_, ec);
    }
}

bool WavWriter::open(const std::string& path, int rate, std::string& error)
{
    if (rate <= 0) {
        error = "invalid audio rate";
        return false;
    }
    path_ = path;
    tempPath_ = path + ".tmp";
    file_ = std::fopen(tempPath_.c_str(), "wb");
    if (!file_) {
        error = "cannot write " + path;
        return false;
    }
    uint8_t bytes[HeaderBytes];
    // The length is not known yet; this header holds the place so that the samples start at byte
    // 44.
    header(bytes, rate, 0);
    failed_ = std::fwrite(bytes, 1, HeaderBytes, file_) != HeaderBytes;
    frames_ = 0;
    rate_ = rate;
    buffer_.resize(BufferBytes);
    buffered_ = 0;
    return true;
}

bool WavWriter::flush()
{
    if (failed_) return false;
    if (buffered_ > 0 && std::fwrite(buffer_.data(), 1, buffered_, file_) != buffered_) failed_ = true;
    buffered_ = 0;
    return !failed_;
}

void WavWriter::write(const int16_t* stereo, size_t frames)
{
    if (!file_ || failed_ || frames == 0) return;
    // The whole block is checked before any of it is buffered, at four bytes a frame, so a block
    // that would pass the limit adds nothing.
    if ((frames_ + frames) * Channels * BytesPerSample > MaxDataBytes) {
        failed_ = true;
        return;
    }
    // WAV is little-endian whatever the machine is. Samples gather in a buffer
    // of a megabyte and go to the file in one write each time it fills.
    const size_t samples = frames * Channels;
    for (size_t done = 0; done < samples;) {
        // The buffer's size is even and each sample takes two bytes, so it fills exactly, and
        // after this test there is room for at least one sample.
        if (buffered_ == buffer_.size() && !flush()) return;
        const size_t count = std::min(samples - done, (buffer_.size() - buffered_) / BytesPerSample);
        uint8_t* out = buffer_.data() + buffered_;
        for (size_t i = 0; i < count; ++i) put16(out + 2 * i, static_cast<uint16_t>(stereo[done + i]));
        buffered_ += count * BytesPerSample;
        done += count;
    }
    frames_ += frames;
}

bool WavWriter::close(std::string& error)
{
    if (!file_) {
        error = "no audio file open";
        return false;
    }
    uint8_t bytes[HeaderBytes];
    header(bytes, rate_, static_cast<uint32_t>(frames_ * Channels * BytesPerSample));
    // The flush must come before the seek, or the last samples would land on the start of the
    // file.
    bool ok = flush() && !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 &&
              std::fwrite(bytes, 1, HeaderBytes, file_) == HeaderBytes;
    // fclose stands first so that it runs even after a failure. Its result counts because the last
    // bytes may only be written out then.
    ok = std::fclose(file_) == 0 && ok;
    // Cleared so that the destructor does not close the file a second time.
    file_ = nullptr;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(tempPath_, path_, ec);
        ok = !ec;
    }
    if (!ok) {
        std::filesystem::remove(tempPath_, ec);
        error = "cannot write " + path_;
    }
    return ok;
}

}  // namespace host
