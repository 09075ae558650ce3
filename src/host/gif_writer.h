// Animated GIF89a files of the 320x200 screen, in the DAC's colours exactly
// as the captures show them, scaled up by a whole factor. The picture is an
// indexed one already, so each frame keeps the show's own 256 colours: the
// first frame's palette is the file's, a frame whose palette differs carries
// its own. A frame that changes nothing lengthens the one before it, and a
// frame stores only the rectangle of pixels whose colour changed.
//
// Plain C++ with no system calls: the recorder, the window's clips and the
// page all make their GIFs with it, and each writes the bytes its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

class GifWriter {
public:
    // `scale` 1 to 8; 2 gives 640x400. The bytes are taken as they are made
    // (takeBytes).
    explicit GifWriter(int scale);

    static constexpr int ScaleLimit = 8;
    // GIF delays count hundredths of a second.
    static constexpr int TicksPerSecond = 100;

    int width() const;
    int height() const;

    // One frame of `ticks` hundredths of a second: 64000 indices and 768
    // 6-bit DAC values.
    void addFrame(const uint8_t* screen, const uint8_t* dac, uint32_t ticks);
    // Writes the last frame and the trailer. Nothing may be added after it.
    void finish();

    // The file's bytes made since the last call, moved out.
    std::vector<uint8_t> takeBytes();
    // The frames stored in the file so far (merged ones count once).
    uint64_t framesStored() const { return stored_; }
    uint64_t bytesMade() const { return made_; }

private:
    void writeHeader(const uint8_t* rgb768);
    void writePending();
    void put(uint8_t b) { bytes_.push_back(b); }
    void put16(unsigned v)
    {
        put(static_cast<uint8_t>(v & 0xff));
        put(static_cast<uint8_t>(v >> 8));
    }

    int scale_;
    bool started_ = false;
    bool finished_ = false;
    std::vector<uint8_t> bytes_;
    uint64_t made_ = 0;
    uint64_t stored_ = 0;
    uint8_t global_[768] = {};
    // What a viewer shows after the frames written so far, one 0xRRGGBB a
    // screen pixel: the rectangle of a new frame is where this differs.
    std::vector<uint32_t> shown_;
    // The frame waiting for its length: its descriptor and data, made already.
    std::vector<uint8_t> pending_;
    uint32_t pendingTicks_ = 0;
    std::vector<uint8_t> indices_;  // scratch: the rectangle, scaled
};

// The LZW coding of GIF image data: `indices` (8-bit, each below 256) into
// sub-blocks of at most 255 bytes, the minimum code size byte first and the
// empty block last.
void gifLzw(const uint8_t* indices, size_t count, std::vector<uint8_t>& out);

}  // namespace host
