/*
 * Streams 16-bit stereo samples into a WAV file whose length is unknown until the end. Opening
 * writes a 44-byte header with a data size of zero, writing gathers samples in a buffer that is
 * flushed whenever it fills, and closing goes back to put the real sizes in, or moves the samples
 * up to make room for the longer RF64 header. The first failed write is remembered with its errno
 * and stops further output; closing then reports it. The order is open, write as often as needed,
 * close.
 */
#include "host/headless/wav_writer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace host {
namespace {

constexpr int Channels = 2;
constexpr int BytesPerSample = 2;
// "RIFF", its size and "WAVE" take 12 bytes, the format chunk 8 + 16 and the head of the data
// chunk 8.
constexpr size_t HeaderBytes = 44;
// RF64 puts the 64-bit sizes in a "ds64" chunk right after "WAVE".
constexpr size_t Ds64Bytes = 8 + 28;
// Must stay a multiple of BytesPerSample: with one odd byte left over, write would compute a count
// of 0 and loop forever.
constexpr size_t BufferBytes = size_t{1} << 20;

// Shifts put the low byte first on either kind of machine: 0x1234 becomes 34 12.
void put16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value)
{
    put16(at, static_cast<uint16_t>(value));
    put16(at + 2, static_cast<uint16_t>(value >> 16));
}

// The RIFF size leaves out its own first 8 bytes, so it is 36 + dataBytes; RiffDataLimit is 36
// below the 32-bit maximum to keep that sum from wrapping.
void header(uint8_t* out, int rate, uint32_t dataBytes)
{
    std::memcpy(out, "RIFF", 4);
    put32(out + 4, static_cast<uint32_t>(HeaderBytes - 8) + dataBytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    put16(out + 20, 1);  // PCM
    put16(out + 22, Channels);
    put32(out + 24, static_cast<uint32_t>(rate));
    put32(out + 28, static_cast<uint32_t>(rate * Channels * BytesPerSample));
    put16(out + 32, Channels * BytesPerSample);
    put16(out + 34, 8 * BytesPerSample);
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, dataBytes);
}

void put64(uint8_t* at, uint64_t value)
{
    put32(at, static_cast<uint32_t>(value));
    put32(at + 4, static_cast<uint32_t>(value >> 32));
}

}  // namespace

WavWriter::~WavWriter() = default;  // an unfinished file is removed with out_

bool WavWriter::open(const std::string& path, int rate, std::string& error, bool replace)
{
    if (rate <= 0) {
        error = "invalid audio rate";
        return false;
    }
    path_ = path;
    if (!out_.open(path, replace, error)) return false;
    file_ = out_.stream();
    uint8_t bytes[HeaderBytes];
    header(bytes, rate, 0);
    // A failure here does not make open return false: write then drops its samples and close gives
    // the error.
    failed_ = std::fwrite(bytes, 1, HeaderBytes, file_) != HeaderBytes;
    failure_ = failed_ ? errno : 0;
    frames_ = 0;
    rate_ = rate;
    buffer_.resize(BufferBytes);
    buffered_ = 0;
    return true;
}

bool WavWriter::flush()
{
    if (failed_) return false;
    if (buffered_ > 0 && std::fwrite(buffer_.data(), 1, buffered_, file_) != buffered_) {
        failed_ = true;
        failure_ = errno;
    }
    buffered_ = 0;
    return !failed_;
}

void WavWriter::write(const int16_t* stereo, size_t frames)
{
    if (!file_ || failed_ || frames == 0) return;
    // WAV is little-endian whatever the machine is. Samples gather in a buffer
    // of a megabyte and go to the file in one write each time it fills.
    const size_t samples = frames * Channels;
    // From an empty buffer, 300000 frames are 600000 samples: 524288 fill the buffer, the next
    // turn flushes it, and the remaining 75712 wait there.
    for (size_t done = 0; done < samples;) {
        if (buffered_ == buffer_.size() && !flush()) return;
        const size_t count = std::min(samples - done, (buffer_.size() - buffered_) / BytesPerSample);
        uint8_t* out = buffer_.data() + buffered_;
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(out, stereo + done, count * BytesPerSample);
        else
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
    const uint64_t dataBytes = frames_ * Channels * BytesPerSample;
    // Has to come before either header is written, since makeRf64 reads the samples back from the
    // file.
    bool ok = flush();
    if (ok && dataBytes > riffDataLimit_) {
        ok = makeRf64();
        if (ok)
            std::fprintf(stderr,
                         "dadado: %s holds more than 4 GiB of audio, so it is written as RF64 (WAV with "
                         "64-bit sizes)\n",
                         path_.c_str());
    } else if (ok) {
        uint8_t bytes[HeaderBytes];
        header(bytes, rate_, static_cast<uint32_t>(dataBytes));
        ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(bytes, 1, HeaderBytes, file_) == HeaderBytes;
        if (!ok) failure_ = errno;
    }
    // From here isOpen is false, and a second close fails with its own message.
    file_ = nullptr;
    if (!ok) {
        out_.fail(failure_ ? failure_ : EIO);
        out_.commit(error);
        return false;
    }
    return out_.commit(error);
}

// Source and target overlap, 36 bytes apart, so starting at the front would overwrite samples not
// yet read. With 2.5 MiB of data the blocks start at 1.5 MiB, 0.5 MiB and 0.
bool WavWriter::makeRf64()
{
    // Room for the ds64 chunk: the samples move up by its size, last block
    // first, in the file itself.
    const uint64_t dataBytes = frames_ * Channels * BytesPerSample;
    std::vector<uint8_t> block(1 << 20);
    uint64_t left = dataBytes;
    while (left > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        left -= n;
        const off_t from = static_cast<off_t>(HeaderBytes + left);
        // The second seek also serves C's rule that a stream needs repositioning between a read
        // and a write.
        if (fseeko(file_, from, SEEK_SET) != 0 || std::fread(block.data(), 1, n, file_) != n ||
            fseeko(file_, from + static_cast<off_t>(Ds64Bytes), SEEK_SET) != 0 ||
            std::fwrite(block.data(), 1, n, file_) != n) {
            failure_ = errno ? errno : EIO;
            return false;
        }
    }
    uint8_t bytes[HeaderBytes + Ds64Bytes];
    std::memcpy(bytes, "RF64", 4);
    put32(bytes + 4, 0xFFFFFFFFu);
    std::memcpy(bytes + 8, "WAVE", 4);
    std::memcpy(bytes + 12, "ds64", 4);
    put32(bytes + 16, 28);
    // The 80 header bytes less the first 8, plus the data: 100 frames are 400 bytes, giving 472.
    put64(bytes + 20, HeaderBytes + Ds64Bytes - 8 + dataBytes);  // RIFF size
    put64(bytes + 28, dataBytes);
    put64(bytes + 36, frames_);  // sample count
    put32(bytes + 44, 0);        // no table
    // Then "fmt " and "data" as in the plain header, the data size left to ds64.
    uint8_t plain[HeaderBytes];
    header(plain, rate_, 0xFFFFFFFFu);
    // Skips the 12 bytes up to "WAVE", already written in RF64 form; the other 32 land at 48,
    // right after ds64.
    std::memcpy(bytes + 48, plain + 12, HeaderBytes - 12);
    if (fseeko(file_, 0, SEEK_SET) != 0 || std::fwrite(bytes, 1, sizeof bytes, file_) != sizeof bytes) {
        failure_ = errno ? errno : EIO;
        return false;
    }
    return true;
}

}  // namespace host
