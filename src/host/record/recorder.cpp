#include "host/record/recorder.h"

#include "host/record/encoder_plan.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "host/scaler.h"
#include "host/window/text_render.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "system/terminal.h"

namespace host {
namespace {

constexpr AVRational FrameDuration{static_cast<int>(platform::RefreshRateDenominator),
                                   static_cast<int>(platform::RefreshRateNumerator)};
constexpr AVRational FrameRate{static_cast<int>(platform::RefreshRateNumerator),
                               static_cast<int>(platform::RefreshRateDenominator)};

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The cores this process may run on (taskset, a container's share).
unsigned usableCores()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

bool endsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

}  // namespace

std::string ffmpegLibraryVersions()
{
    auto version = [](const char* name, unsigned v) {
        return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(v)) + "." +
               std::to_string(AV_VERSION_MINOR(v)) + "." + std::to_string(AV_VERSION_MICRO(v));
    };
    return std::string("FFmpeg ") + av_version_info() + " (" + version("libavformat", avformat_version()) + ", " +
           version("libavcodec", avcodec_version()) + ", " + version("libavutil", avutil_version()) + ", " +
           version("libswresample", swresample_version()) + ")";
}

// The files the recorder writes and everything it asks of FFmpeg for them.
// These encoders and muxers are all it uses (a build of FFmpeg for it needs
// exactly these, and libswresample):
//   muxers   mp4, webm, matroska
//   video    libx264 (.mp4), libvpx-vp9 (.webm), zmbv (.mkv at 320x200 or a
//            whole multiple), ffv1 (.mkv at other sizes)
//   audio    aac (.mp4), libopus (.webm), flac (.mkv)
// Every setting of those encoders is made in configureVideo and openAudio.
enum class Coding { H264, Vp9, Zmbv, Ffv1 };

struct Container {
    const char* ending;
    const char* muxer;
    bool indexFirst;  // the index moved to the front when the file is done
    const char* audioEncoder;
    AVSampleFormat sampleFormat;  // what the audio encoder takes
    int audioBitRate;             // 0: lossless
};
const Container Mp4{".mp4", "mp4", true, "aac", AV_SAMPLE_FMT_FLTP, 256000};
const Container Webm{".webm", "webm", false, "libopus", AV_SAMPLE_FMT_FLT, 192000};
const Container Mkv{".mkv", "matroska", false, "flac", AV_SAMPLE_FMT_S16, 0};

const char* encoderName(Coding coding)
{
    switch (coding) {
    case Coding::H264: return "libx264";
    case Coding::Vp9: return "libvpx-vp9";
    case Coding::Zmbv: return "zmbv";
    case Coding::Ffv1: return "ffv1";
    }
    return "";
}

// What a picture handed to the encoder is made of.
enum class PictureKind { Yuv420, Indexed, Bgr0 };
PictureKind pictureKind(Coding coding)
{
    switch (coding) {
    case Coding::H264:
    case Coding::Vp9: return PictureKind::Yuv420;
    case Coding::Zmbv: return PictureKind::Indexed;
    case Coding::Ffv1: break;
    }
    return PictureKind::Bgr0;
}

// The monitor showed the whole picture at 4:3, whatever the frame's size:
// the shape of one pixel of it.
AVRational fourThreePixel(int width, int height)
{
    AVRational r{4 * height, 3 * width};
    av_reduce(&r.num, &r.den, r.num, r.den, 1 << 30);
    return r;
}

// The encoders and the muxer.
class VideoFile {
public:
    ~VideoFile() { close(); }

    // fps 0: the native refresh rate. The muxer writes `stream` where one is
    // given (the file at `path`), else opens `path` itself.
    bool open(const std::string& path, std::FILE* stream, const Container& container, Coding coding, int width,
              int height, int fps, int quality, std::string& error);
    // A picture in the encoder's size and pixel format.
    AVFrame* allocPicture() const;
    // One frame of width x height RGB24 into such a picture. Touches nothing
    // else, so several threads may convert at once.
    void convert(const uint8_t* rgb, AVFrame* picture) const;
    // An indexed picture of `sourceWidth` x `sourceHeight` (the screen, at a
    // whole factor of the file's size, or the text screen) and the DAC as the
    // palette, into an indexed picture of the file's size.
    void convertIndexed(const uint8_t* screen, int sourceWidth, int sourceHeight, const uint8_t* dac,
                        AVFrame* picture) const;
    // YUV 4:2:0 pictures (mp4, webm), which the scaler makes directly;
    // indexed ones (whole multiples), the screen repeated and its palette.
    PictureKind kind() const { return kind_; }
    bool writeVideo(AVFrame* picture, int64_t index, std::string& error);
    // FFV1 codes every frame on its own: several threads code frames at
    // once, each with an encoder of its own, and the packets are what the one
    // encoder would have made of the same frames.
    bool codesFramesApart() const { return coding_ == Coding::Ffv1; }
    // An encoder of the file's own settings for one thread; null with `error`.
    AVCodecContext* openFrameEncoder(std::string& error) const;
    // Frame `index` coded by such an encoder into `packet`.
    static bool encodeFrame(AVCodecContext* encoder, AVFrame* picture, int64_t index, AVPacket* packet,
                            std::string& error);
    // A packet so made, into the file in its turn.
    bool writeVideoPacket(AVPacket* packet, std::string& error);
    // Interleaved stereo, 16-bit.
    bool writeAudio(const int16_t* stereo, size_t frames, std::string& error);
    // Chapters, each from its start to the next one's (the last to `end`), in
    // refreshes; given before finish().
    void setChapters(const std::vector<std::pair<std::string, uint64_t>>& chapters, uint64_t end);
    bool finish(std::string& error);
    void close();

private:
    bool openVideo(int width, int height, int fps, int quality, std::string& error);
    // The encoder's settings, for openVideo and each frame thread's own.
    static void configureVideo(Coding coding, AVCodecContext* video, AVDictionary** options, int fps, int quality);
    bool openAudio(std::string& error);
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error);
    // A coded packet of `codec` into `stream`, in the file's time base.
    bool writePacket(AVPacket* packet, const AVCodecContext* codec, AVStream* stream, std::string& error);
    bool encodeAudioFrames(bool flush, std::string& error);
    // Closes what the muxer writes to; false when that failed.
    bool closeOutput();

    AVFormatContext* format_ = nullptr;
    // The muxer writes through a stream of the caller's (format_->pb is ours).
    bool streamGiven_ = false;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    Container container_ = Mkv;
    Coding coding_ = Coding::Ffv1;
    PictureKind kind_ = PictureKind::Bgr0;
    SwrContext* toSamples_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    int64_t audioPts_ = 0;
    bool headerWritten_ = false;
    std::vector<uint8_t*> planes_;
};

namespace {

int writeStream(void* stream, uint8_t* bytes, int size)
{
    errno = 0;
    if (std::fwrite(bytes, 1, static_cast<size_t>(size), static_cast<std::FILE*>(stream)) != static_cast<size_t>(size))
        return AVERROR(errno ? errno : EIO);
    return size;
}

int64_t seekStream(void* opaque, int64_t offset, int whence)
{
    auto* stream = static_cast<std::FILE*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        std::fflush(stream);
        struct stat st {};
        if (fstat(fileno(stream), &st) != 0) return AVERROR(errno);
        return st.st_size;
    }
    if (fseeko(stream, offset, whence) != 0) return AVERROR(errno);
    return ftello(stream);
}

}  // namespace

bool VideoFile::open(const std::string& path, std::FILE* stream, const Container& container, Coding coding, int width,
                     int height, int fps, int quality, std::string& error)
{
    container_ = container;
    coding_ = coding;
    kind_ = pictureKind(coding);
    int rc = avformat_alloc_output_context2(&format_, nullptr, container.muxer, path.c_str());
    if (rc < 0 || !format_) {
        error = "no muxer: " + avError(rc);
        return false;
    }
    if (!openVideo(width, height, fps, quality, error) || !openAudio(error)) return false;
    packet_ = av_packet_alloc();
    if (stream) {
        constexpr int BufferSize = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
        format_->pb = buffer ? avio_alloc_context(buffer, BufferSize, 1, stream, nullptr, writeStream, seekStream)
                             : nullptr;
        if (!format_->pb) {
            av_free(buffer);
            error = "out of memory";
            return false;
        }
        streamGiven_ = true;
    } else if ((rc = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
        error = "cannot write " + path + ": " + avError(rc);
        return false;
    }
    AVDictionary* options = nullptr;
    if (container_.indexFirst) av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = "cannot start the file: " + avError(rc);
        return false;
    }
    headerWritten_ = true;
    return true;
}

bool VideoFile::openVideo(int width, int height, int fps, int quality, std::string& error)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName(coding_));
    if (!codec) {
        error = std::string("no ") + encoderName(coding_) + " encoder in this FFmpeg";
        return false;
    }
    videoStream_ = avformat_new_stream(format_, nullptr);
    video_ = avcodec_alloc_context3(codec);
    video_->width = width;
    video_->height = height;
    const AVRational rate = fps > 0 ? AVRational{fps, 1} : FrameRate;
    const AVRational duration = fps > 0 ? AVRational{1, fps} : FrameDuration;
    video_->time_base = duration;
    video_->framerate = rate;
    video_->sample_aspect_ratio = fourThreePixel(width, height);
    AVDictionary* options = nullptr;
    configureVideo(coding_, video_, &options, fps, quality);
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int rc = avcodec_open2(video_, codec, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = std::string("cannot open the video encoder: ") + avError(rc);
        return false;
    }
    avcodec_parameters_from_context(videoStream_->codecpar, video_);
    videoStream_->time_base = duration;
    videoStream_->avg_frame_rate = rate;
    videoStream_->r_frame_rate = rate;
    videoStream_->sample_aspect_ratio = video_->sample_aspect_ratio;
    return true;
}

void VideoFile::configureVideo(Coding coding, AVCodecContext* video, AVDictionary** options, int fps, int quality)
{
    // About a second between key frames keeps seeking in players snappy.
    const int second = fps > 0 ? fps : 70;
    switch (coding) {
    case Coding::H264:
    case Coding::Vp9:
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->colorspace = AVCOL_SPC_BT709;
        video->color_primaries = AVCOL_PRI_BT709;
        video->color_trc = AVCOL_TRC_BT709;
        video->color_range = AVCOL_RANGE_MPEG;
        video->gop_size = second;
        if (coding == Coding::H264) {
            av_dict_set(options, "preset", "superfast", 0);
            av_dict_set(options, "crf", std::to_string(quality).c_str(), 0);
            // Left to itself x264 starts one and a half threads a core, each
            // with frames of its own in hand: on a machine with many cores a
            // large recording took gigabytes. As many as the memory bound allows.
            const EncoderPlan plan = planEncoders(false, video->width, video->height, usableCores(), availableMemory());
            video->thread_count = static_cast<int>(plan.threads);
            if (plan.lookahead > 0)
                av_dict_set(options, "x264-params", ("rc-lookahead=" + std::to_string(plan.lookahead)).c_str(), 0);
        } else {
            // VP9 at the realtime deadline holds a frame or two a thread: the
            // plan's threads for H.264 fit it too.
            video->thread_count = static_cast<int>(
                planEncoders(false, video->width, video->height, usableCores(), availableMemory()).threads);
            // Constant quality with no rate cap. The "good" deadline took four
            // times the show's length at 1080 lines on many cores; the
            // realtime one at its fastest speed, rows coded in parallel, runs
            // at one and a half times real time, at three quarters of the
            // .mp4's size.
            video->bit_rate = 0;
            av_dict_set(options, "crf", std::to_string(quality).c_str(), 0);
            av_dict_set(options, "deadline", "realtime", 0);
            av_dict_set(options, "cpu-used", "8", 0);
            av_dict_set(options, "row-mt", "1", 0);
            av_dict_set(options, "tile-columns", "2", 0);
        }
        break;
    case Coding::Zmbv:
        // The screen's own indices and palette, each block coded against
        // the frame before: a key frame a second. zlib's level 6 takes 2%
        // more than its 9 and a fifth less time.
        video->pix_fmt = AV_PIX_FMT_PAL8;
        video->gop_size = second;
        video->compression_level = 6;
        break;
    case Coding::Ffv1:
        // Every frame coded on its own, by the recorder's threads. The range
        // coder takes a quarter less than the Golomb-Rice one at 1440x1080
        // for a third more time; the large context model saves 1% more for
        // another seventh, and is left out.
        video->pix_fmt = AV_PIX_FMT_BGR0;
        video->gop_size = 1;
        video->thread_count = 1;
        av_dict_set(options, "level", "3", 0);
        av_dict_set(options, "coder", "range_def", 0);
        av_dict_set(options, "slices", "16", 0);
        av_dict_set(options, "slicecrc", "1", 0);
        break;
    }
}

AVCodecContext* VideoFile::openFrameEncoder(std::string& error) const
{
    AVCodecContext* encoder = avcodec_alloc_context3(video_->codec);
    if (!encoder) {
        error = "out of memory";
        return nullptr;
    }
    encoder->width = video_->width;
    encoder->height = video_->height;
    encoder->time_base = video_->time_base;
    encoder->framerate = video_->framerate;
    encoder->sample_aspect_ratio = video_->sample_aspect_ratio;
    encoder->flags = video_->flags;
    AVDictionary* options = nullptr;
    configureVideo(coding_, encoder, &options, 0, 0);
    const int rc = avcodec_open2(encoder, video_->codec, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = std::string("cannot open the video encoder: ") + avError(rc);
        avcodec_free_context(&encoder);
    }
    return encoder;
}

bool VideoFile::encodeFrame(AVCodecContext* encoder, AVFrame* picture, int64_t index, AVPacket* packet,
                            std::string& error)
{
    picture->pts = index;
    int rc = avcodec_send_frame(encoder, picture);
    if (rc >= 0) rc = avcodec_receive_packet(encoder, packet);
    if (rc < 0) {
        error = "encoding failed: " + avError(rc);
        return false;
    }
    return true;
}

bool VideoFile::writeVideoPacket(AVPacket* packet, std::string& error)
{
    return writePacket(packet, video_, videoStream_, error);
}

AVFrame* VideoFile::allocPicture() const
{
    AVFrame* picture = av_frame_alloc();
    if (!picture) return nullptr;
    picture->format = video_->pix_fmt;
    picture->width = video_->width;
    picture->height = video_->height;
    if (av_frame_get_buffer(picture, 0) < 0) av_frame_free(&picture);
    return picture;
}

bool VideoFile::openAudio(std::string& error)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(container_.audioEncoder);
    if (!codec) {
        error = std::string("no ") + container_.audioEncoder + " encoder in this FFmpeg";
        return false;
    }

    audioStream_ = avformat_new_stream(format_, nullptr);
    audio_ = avcodec_alloc_context3(codec);
    audio_->sample_rate = Recorder::SampleRate;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&audio_->ch_layout, &stereo);
    audio_->sample_fmt = container_.sampleFormat;
    audio_->time_base = AVRational{1, Recorder::SampleRate};
    if (container_.audioBitRate > 0) audio_->bit_rate = container_.audioBitRate;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(audio_, codec, nullptr);
    if (rc < 0) {
        error = std::string("cannot open the audio encoder: ") + avError(rc);
        return false;
    }
    avcodec_parameters_from_context(audioStream_->codecpar, audio_);
    audioStream_->time_base = audio_->time_base;

    rc = swr_alloc_set_opts2(&toSamples_, &audio_->ch_layout, audio_->sample_fmt, Recorder::SampleRate,
                             &audio_->ch_layout, AV_SAMPLE_FMT_S16, Recorder::SampleRate, 0, nullptr);
    if (rc < 0 || swr_init(toSamples_) < 0) {
        error = "no sample converter";
        return false;
    }
    fifo_ = av_audio_fifo_alloc(audio_->sample_fmt, 2, 4096);
    sound_ = av_frame_alloc();
    sound_->format = audio_->sample_fmt;
    av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
    sound_->sample_rate = Recorder::SampleRate;
    sound_->nb_samples = audio_->frame_size > 0 ? audio_->frame_size : 4096;
    if (!fifo_ || av_frame_get_buffer(sound_, 0) < 0) {
        error = "out of memory";
        return false;
    }
    planes_.assign(2, nullptr);
    return true;
}

bool VideoFile::encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error)
{
    int rc = avcodec_send_frame(codec, frame);
    if (rc < 0) {
        error = "encoding failed: " + avError(rc);
        return false;
    }
    for (;;) {
        rc = avcodec_receive_packet(codec, packet_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            error = "encoding failed: " + avError(rc);
            return false;
        }
        if (!writePacket(packet_, codec, stream, error)) return false;
    }
}

bool VideoFile::writePacket(AVPacket* packet, const AVCodecContext* codec, AVStream* stream, std::string& error)
{
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    const int rc = av_interleaved_write_frame(format_, packet);
    if (rc < 0) {
        error = "writing failed: " + avError(rc);
        return false;
    }
    return true;
}

void VideoFile::convert(const uint8_t* rgb, AVFrame* picture) const
{
    const int width = video_->width;
    const int height = video_->height;
    if (kind_ == PictureKind::Yuv420) {
        rgbToYuv420(rgb, width, height, picture->data, picture->linesize);
        return;
    }
    // B, G, R, 0 per pixel: a plain reshuffle, so the file keeps the exact colours.
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = rgb + static_cast<size_t>(y) * width * 3;
        uint8_t* q = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
        for (int x = 0; x < width; ++x, p += 3, q += 4) {
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 0;
        }
    }
}

void VideoFile::convertIndexed(const uint8_t* screen, int sourceWidth, int sourceHeight, const uint8_t* dac,
                               AVFrame* picture) const
{
    // Each pixel the nearest of the source: the screen at a whole multiple
    // repeats every pixel; the 720x400 text screen loses a column of some
    // cells (at 640x400 the ninth, as the VGA's 8-dot mode showed it).
    const int width = video_->width;
    const int height = video_->height;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = screen + static_cast<size_t>(y * sourceHeight / height) * sourceWidth;
        uint8_t* q = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
        for (int x = 0; x < width; ++x) q[x] = row[x * sourceWidth / width];
    }
    uint8_t rgb[768];
    dacToRgb(dac, rgb);
    auto* palette = reinterpret_cast<uint32_t*>(picture->data[1]);
    for (int i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
}

bool VideoFile::writeVideo(AVFrame* picture, int64_t index, std::string& error)
{
    picture->pts = index;
    return encode(video_, videoStream_, picture, error);
}

bool VideoFile::writeAudio(const int16_t* stereo, size_t frames, std::string& error)
{
    while (frames > 0) {
        const int chunk = static_cast<int>(std::min<size_t>(frames, 4096));
        uint8_t* converted[2] = {nullptr, nullptr};
        if (av_samples_alloc(converted, nullptr, 2, chunk, audio_->sample_fmt, 0) < 0) {
            error = "out of memory";
            return false;
        }
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(stereo)};
        const int got = swr_convert(toSamples_, converted, chunk, in, chunk);
        const bool ok = got == chunk && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted), got) == got;
        av_freep(&converted[0]);
        if (!ok) {
            error = "audio conversion failed";
            return false;
        }
        stereo += static_cast<size_t>(chunk) * 2;
        frames -= static_cast<size_t>(chunk);
    }
    return encodeAudioFrames(false, error);
}

bool VideoFile::encodeAudioFrames(bool flush, std::string& error)
{
    const int frameSize = sound_->nb_samples;
    while (av_audio_fifo_size(fifo_) >= frameSize || (flush && av_audio_fifo_size(fifo_) > 0)) {
        if (av_frame_make_writable(sound_) < 0) {
            error = "out of memory";
            return false;
        }
        const int n = std::min(frameSize, av_audio_fifo_size(fifo_));
        sound_->nb_samples = n;
        av_audio_fifo_read(fifo_, reinterpret_cast<void**>(sound_->data), n);
        sound_->pts = audioPts_;
        audioPts_ += n;
        const bool ok = encode(audio_, audioStream_, sound_, error);
        sound_->nb_samples = frameSize;
        if (!ok) return false;
    }
    return true;
}

void VideoFile::setChapters(const std::vector<std::pair<std::string, uint64_t>>& chapters, uint64_t end)
{
    // Both muxers write chapters given after the header: the MP4 in its index
    // at the end, the Matroska file in its trailer.
    for (size_t i = 0; i < chapters.size(); ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter) return;
        chapter->id = static_cast<int64_t>(i + 1);
        chapter->time_base = AVRational{static_cast<int>(platform::RefreshRateDenominator),
                                        static_cast<int>(platform::RefreshRateNumerator)};
        chapter->start = static_cast<int64_t>(chapters[i].second);
        chapter->end = static_cast<int64_t>(i + 1 < chapters.size() ? chapters[i + 1].second : end);
        av_dict_set(&chapter->metadata, "title", chapters[i].first.c_str(), 0);
        if (av_dynarray_add_nofree(&format_->chapters, reinterpret_cast<int*>(&format_->nb_chapters), chapter) < 0) {
            av_dict_free(&chapter->metadata);
            av_free(chapter);
            return;
        }
    }
}

bool VideoFile::finish(std::string& error)
{
    if (!encodeAudioFrames(true, error)) return false;
    if (!encode(video_, videoStream_, nullptr, error) || !encode(audio_, audioStream_, nullptr, error)) return false;
    const int rc = av_write_trailer(format_);
    headerWritten_ = false;
    if (rc < 0) {
        error = "cannot complete the file: " + avError(rc);
        return false;
    }
    if (!closeOutput()) {
        error = "writing failed";
        return false;
    }
    return true;
}

bool VideoFile::closeOutput()
{
    if (!format_ || !format_->pb) return true;
    AVIOContext*& pb = format_->pb;
    if (!streamGiven_) {
        const bool ok = pb->error >= 0;
        return avio_closep(&pb) >= 0 && ok;
    }
    avio_flush(pb);
    const bool ok = pb->error >= 0;
    av_freep(&pb->buffer);
    avio_context_free(&pb);
    return ok;
}

void VideoFile::close()
{
    closeOutput();
    avformat_free_context(format_);
    format_ = nullptr;
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
    swr_free(&toSamples_);
    if (fifo_) av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
}

Recorder::Job::~Job() { av_packet_free(&packet); }

Recorder::Recorder(const RecorderOptions& options) : options_(options) {}

Recorder::~Recorder()
{
    stopWorker(true);
    for (AVFrame*& picture : freePictures_) av_frame_free(&picture);
    if (!finished_) {
        file_.reset();
        out_.discard();
    }
}

std::unique_ptr<Recorder> Recorder::open(const RecorderOptions& options, std::string& error)
{
    const Container* container = nullptr;
    for (const Container* c : {&Mp4, &Webm, &Mkv})
        if (endsWith(options.path, c->ending)) container = c;
    if (!container) {
        error = options.path + ": the name must end in .mp4, .webm or .mkv";
        return nullptr;
    }
    const bool lossless = container == &Mkv;
    // A whole multiple of the screen is coded as the screen is, indices and
    // palette; other sizes are scaled into true colour.
    const bool multiple = options.width % platform::ScreenWidth == 0 &&
                          options.height == options.width / platform::ScreenWidth * platform::ScreenHeight;
    const Coding coding = container == &Mp4    ? Coding::H264
                          : container == &Webm ? Coding::Vp9
                          : multiple           ? Coding::Zmbv
                                               : Coding::Ffv1;
    if (options.width < RecordSideMinimum || options.height < RecordSideMinimum || options.width > RecordWidthLimit ||
        options.height > RecordHeightLimit || options.width % 2 || options.height % 2) {
        error = std::string("bad frame size ") + std::to_string(options.width) + "x" + std::to_string(options.height) +
                " (" + RecordSizeRule + ")";
        return nullptr;
    }
    if (options.fps < 0 || options.fps > 240) {
        error = "the frame rate must be 1 to 240 frames a second";
        return nullptr;
    }
    if (options.quality > 51 || (options.quality >= 0 && lossless)) {
        error = lossless ? "an .mkv is lossless: the quality goes with .mp4 and .webm" : "the quality must be 0 to 51";
        return nullptr;
    }
    std::unique_ptr<Recorder> recorder(new Recorder(options));
    // The muxer writes the temporary file by its name; the output writer
    // made it, and names it at the end.
#ifdef _WIN32
    // Windows removes no file that a handle holds without sharing its removal,
    // and FFmpeg's own opening does not share it: so that Ctrl+C still removes
    // the unfinished file, the muxer writes through the writer's stream.
    constexpr bool throughStream = true;
#else
    constexpr bool throughStream = false;
#endif
    if (!recorder->out_.open(options.path, options.force, error) ||
        (!throughStream && !recorder->out_.closeStream(error))) {
        recorder->finished_ = true;
        return nullptr;
    }

    av_log_set_level(AV_LOG_ERROR);
    recorder->file_ = std::make_unique<VideoFile>();
    const int quality = options.quality >= 0    ? options.quality
                        : coding == Coding::Vp9 ? DefaultWebmQuality
                                                : DefaultRecordQuality;
    if (!recorder->file_->open(recorder->out_.tempPath(), throughStream ? recorder->out_.stream() : nullptr, *container,
                               coding, options.width, options.height, options.fps, quality, error)) {
        error = options.path + ": " + error;
        return nullptr;  // the destructor removes the temporary file
    }
    recorder->progress_.start();
    // Scaling and converting a frame take about as long as the encoder takes
    // for it on all its threads: a few converters keep it fed.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned converters = std::clamp(cores / 4, 1u, 4u);
    // Where the converters code the frames as well, one for each core the
    // recording may use, as far as the memory bound allows.
    if (recorder->file_->codesFramesApart())
        converters = planEncoders(true, options.width, options.height, usableCores(), availableMemory()).parallelFrames;
    // Enough frames in hand that every converter has one and the encoder a few
    // more; more would only hold memory.
    recorder->frameLimit_ = converters * 2 + 4;
    try {
        recorder->encoder_ = std::thread(&Recorder::encode, recorder.get());
        for (unsigned i = 0; i < converters; ++i)
            recorder->converters_.emplace_back(&Recorder::convert, recorder.get());
    } catch (const std::system_error& e) {
        error = options.path + ": no thread for the encoder: " + e.what();
        return nullptr;
    }
    return recorder;
}

void Recorder::setVideoMode(int mode) { mode_ = mode; }

void Recorder::showText(const platform::TextScreen& text)
{
    // The start-up lines come before the first frame and stay out.
    if (mode_ != 0x03 || refreshes_ == 0) return;
    text_ = text;
    textAfterShow_ = true;
}

void Recorder::holdClosingText()
{
    if (!textAfterShow_ || options_.closingTextMilliseconds == 0) return;
    chapter("closing text");
    // The screen with the cursor shown and hidden, as it blinks in the window.
    constexpr size_t TextPixels = size_t{TextScreenWidth} * TextScreenHeight;
    std::vector<uint8_t> screens[2];
    for (int shown = 0; shown < 2; ++shown) {
        screens[shown].resize(TextPixels + platform::DacBytes);
        renderTextScreen(text_, shown == 1, screens[shown].data());
        std::memcpy(screens[shown].data() + TextPixels, textModeDac(), platform::DacBytes);
    }
    // Whole refreshes, the last one taking the rest of the time.
    const uint64_t held = (uint64_t{options_.closingTextMilliseconds} * platform::RefreshRateNumerator +
                           uint64_t{platform::RefreshRateDenominator} * 1000 - 1) /
                          (uint64_t{platform::RefreshRateDenominator} * 1000);
    for (uint64_t r = 0; r < held && !failed_ && !workerFailed(); ++r) {
        const uint64_t due = samplesBefore(refreshes_);
        if (samples_ < due) padAudioTo(due);
        const uint64_t ms = r * platform::RefreshRateDenominator * 1000 / platform::RefreshRateNumerator;
        const std::vector<uint8_t>& screen = screens[(ms / CursorBlinkMilliseconds) % 2 == 0 ? 1 : 0];
        for (const uint64_t end = framesBefore(refreshes_ + 1); frames_ < end; ++frames_) {
            auto job = std::make_unique<Job>();
            job->video = true;
            job->text = true;
            job->frame = screen;
            job->index = static_cast<int64_t>(frames_);
            post(std::move(job));
        }
        ++refreshes_;
        progress_.show(refreshes_, false);
    }
}

uint64_t Recorder::samplesBefore(uint64_t refresh)
{
    return refresh * SampleRate * platform::RefreshRateDenominator / platform::RefreshRateNumerator;
}

uint64_t Recorder::framesBefore(uint64_t refresh) const
{
    if (options_.fps <= 0) return refresh;
    // Frame k shows at k / fps; it falls before refresh n's start while
    // k * numerator < n * denominator * fps.
    const uint64_t scaled = refresh * platform::RefreshRateDenominator * static_cast<uint64_t>(options_.fps);
    return (scaled + platform::RefreshRateNumerator - 1) / platform::RefreshRateNumerator;
}

void Recorder::post(std::unique_ptr<Job> job)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (job->video) {
        room_.wait(lock, [this] { return queuedFrames_ < frameLimit_ || workerFailed_; });
        ++queuedFrames_;
        unconverted_.push_back(job.get());
        toConvert_.notify_one();
    }
    jobs_.push_back(std::move(job));
    wake_.notify_one();
}

AVFrame* Recorder::takePicture()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!freePictures_.empty()) {
            AVFrame* picture = freePictures_.back();
            freePictures_.pop_back();
            return picture;
        }
    }
    return file_->allocPicture();
}

void Recorder::returnPicture(AVFrame* picture)
{
    if (!picture) return;
    // An encoder that kept a reference to the picture still reads it: that
    // one goes, and a fresh one takes its place later.
    if (!av_frame_is_writable(picture)) {
        av_frame_free(&picture);
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    freePictures_.push_back(picture);
}

void Recorder::convert()
{
    Scaler pictureScaler(options_.width, options_.height);
    std::unique_ptr<Scaler> textScaler;  // made for the closing text
    std::vector<uint8_t> rgb;            // only for pictures the scaler does not make itself
    AVCodecContext* encoder = nullptr;   // this thread's own, where frames are coded apart
    struct Closer {
        AVCodecContext*& encoder;
        ~Closer() { avcodec_free_context(&encoder); }
    } closer{encoder};
    if (file_->codesFramesApart()) {
        std::string error;
        encoder = file_->openFrameEncoder(error);
        if (!encoder) workerFail(error);
    }
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            toConvert_.wait(lock, [this] { return stopping_ || !unconverted_.empty(); });
            if (unconverted_.empty() || discard_) return;
            job = unconverted_.front();
            unconverted_.pop_front();
        }
        if (!workerFailed_) {
            job->picture = takePicture();
            if (job->picture) {
                if (job->text && !textScaler)
                    textScaler = std::make_unique<Scaler>(options_.width, options_.height, TextScreenWidth,
                                                          TextScreenHeight);
                Scaler& scaler = job->text ? *textScaler : pictureScaler;
                const uint8_t* screen = job->frame.data();
                const uint8_t* dac = screen + job->frame.size() - platform::DacBytes;
                if (file_->kind() == PictureKind::Yuv420) {
                    scaler.scaleYuv420(screen, dac, job->picture->data, job->picture->linesize);
                } else if (file_->kind() == PictureKind::Indexed) {
                    file_->convertIndexed(screen, job->text ? TextScreenWidth : platform::ScreenWidth,
                                          job->text ? TextScreenHeight : platform::ScreenHeight, dac, job->picture);
                } else if constexpr (std::endian::native == std::endian::little) {
                    // 0x00RRGGBB in little-endian order is B, G, R, 0: the picture's own layout.
                    scaler.scaleXrgb(screen, dac, reinterpret_cast<uint32_t*>(job->picture->data[0]),
                                     static_cast<size_t>(job->picture->linesize[0]));
                } else {
                    rgb.resize(static_cast<size_t>(options_.width) * options_.height * 3);
                    scaler.scale(screen, dac, rgb.data());
                    file_->convert(rgb.data(), job->picture);
                }
                if (encoder && !workerFailed_) {
                    std::string error;
                    job->packet = av_packet_alloc();
                    if (!job->packet) workerFail("out of memory");
                    else if (!VideoFile::encodeFrame(encoder, job->picture, job->index, job->packet, error))
                        workerFail(error);
                    returnPicture(job->picture);
                    job->picture = nullptr;
                }
            } else {
                workerFail("out of memory");
            }
        }
        std::lock_guard<std::mutex> lock(mutex_);
        job->converted = true;
        wake_.notify_all();
    }
}

void Recorder::encode()
{
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] {
                return discard_ || (!jobs_.empty() && (!jobs_.front()->video || jobs_.front()->converted)) ||
                       (stopping_ && jobs_.empty());
            });
            if (discard_ || jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            if (job->video) --queuedFrames_;
            room_.notify_one();
        }
        if (workerFailed_) {
            returnPicture(job->picture);
            continue;
        }
        std::string error;
        bool ok = true;
        if (job->packet) ok = file_->writeVideoPacket(job->packet, error);
        else if (job->video) ok = file_->writeVideo(job->picture, job->index, error);
        else ok = file_->writeAudio(job->samples.data(), job->samples.size() / 2, error);
        returnPicture(job->picture);
        if (!ok) workerFail(error);
    }
}

void Recorder::workerFail(const std::string& error)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (workerFailed_) return;
    workerError_ = error;
    workerFailed_ = true;
    room_.notify_all();
}

void Recorder::stopWorker(bool discard)
{
    if (!encoder_.joinable() && converters_.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        discard_ = discard;
        wake_.notify_all();
        toConvert_.notify_all();
    }
    for (std::thread& converter : converters_) converter.join();
    converters_.clear();
    if (encoder_.joinable()) encoder_.join();
    for (auto& job : jobs_) returnPicture(job->picture);
    jobs_.clear();
    unconverted_.clear();
}

bool Recorder::workerFailed()
{
    if (!workerFailed_ || failed_) return failed_;
    std::string error;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        error = workerError_;
    }
    fail(error);
    return true;
}

void Recorder::fail(const std::string& message)
{
    if (failed_) return;
    stopWorker(true);
    failed_ = true;
    std::fprintf(stderr, "%sdadado: recording %s failed: %s\n", progress_.breakLine(),
                 sys::printable(options_.path, 4000).c_str(), sys::printable(message, 4000).c_str());
    file_.reset();
    out_.discard();
}

void Recorder::padAudioTo(uint64_t samples)
{
    // Refreshes without sound (the title, a silent card) still take their time.
    constexpr uint64_t Chunk = 4096;
    while (!failed_ && samples_ < samples) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(samples - samples_, Chunk));
        auto job = std::make_unique<Job>();
        job->samples.assign(n * 2, 0);
        post(std::move(job));
        samples_ += n;
    }
}

void Recorder::retrace(const platform::ScanOut& shown)
{
    progress_.noteRefresh(shown);
    if (finished_ || workerFailed()) return;
    // The kit counts its samples per refresh with a carry of its own; allow it a
    // sample or two either way so its stream is never cut or padded mid-music.
    const uint64_t due = samplesBefore(refreshes_);
    if (samples_ + Slack < due) padAudioTo(due);
    if (failed_) return;
    // Speed counts from the first frame on, not from a fast-forward before it.
    if (refreshes_ == 0) progress_.start();
    // The frames whose instant falls within this refresh show it: one each
    // refresh at the native rate; at 60 fps five of every six refreshes.
    const uint64_t end = framesBefore(refreshes_ + 1);
    for (; frames_ < end; ++frames_) {
        auto job = std::make_unique<Job>();
        job->video = true;
        job->frame.resize(platform::ScreenBytes + platform::DacBytes);
        std::memcpy(job->frame.data(), shown.screen, platform::ScreenBytes);
        std::memcpy(job->frame.data() + platform::ScreenBytes, shown.dac, platform::DacBytes);
        job->index = static_cast<int64_t>(frames_);
        post(std::move(job));
    }
    ++refreshes_;
    progress_.show(refreshes_, false);
}

void Recorder::audio(const int16_t* stereo, size_t frames)
{
    if (finished_ || workerFailed() || refreshes_ == 0) return;
    // Never more than up to the end of the refresh just shown: audio and video
    // end together.
    const uint64_t limit = samplesBefore(refreshes_) + Slack;
    if (samples_ >= limit) return;
    frames = static_cast<size_t>(std::min<uint64_t>(frames, limit - samples_));
    auto job = std::make_unique<Job>();
    job->samples.assign(stereo, stereo + frames * 2);
    post(std::move(job));
    samples_ += frames;
}

void Recorder::chapter(const char* title)
{
    // Chapters that began before the first recorded refresh (a --from run
    // up to it) leave only the last, which the file starts in.
    if (!chapters_.empty() && chapters_.back().start == refreshes_) chapters_.pop_back();
    chapters_.push_back({title ? title : "", refreshes_});
}

void Recorder::musicEnded(int32_t position, int32_t row) { progress_.musicEnded(position, row); }

void Recorder::finish()
{
    if (finished_) return;
    if (!failed_ && refreshes_ == 0) fail("the show ended before its first frame");
    if (!failed_) holdClosingText();
    if (failed_) {
        finished_ = true;
        return;
    }
    padAudioTo(samplesBefore(refreshes_));
    stopWorker(false);
    std::string error;
    std::vector<std::pair<std::string, uint64_t>> chapters;
    for (const Chapter& c : chapters_)
        if (c.start < refreshes_) chapters.emplace_back(c.title, c.start);
    if (!workerFailed()) file_->setChapters(chapters, refreshes_);
    if (!workerFailed() && !file_->finish(error)) fail(error);
    // The muxer closes the file before it is named.
    file_.reset();
    if (!failed_ && !out_.commit(error)) fail(error);
    finished_ = true;
    if (failed_) return;
    if (!options_.quiet) {
        progress_.show(refreshes_, true);
        std::fprintf(stderr, "%sdadado: recorded %s (%" PRIu64 " frames)\n", isatty(2) ? "\n" : "",
                     sys::printable(options_.path, 4000).c_str(), frames_);
    }
    succeeded_ = true;
}

}  // namespace host
