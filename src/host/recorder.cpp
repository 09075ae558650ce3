/*
 * Turns the refreshes and samples of a running show into a video file. The show's thread calls
 * retrace and audio, which copy their data into jobs; one worker thread takes the jobs in order,
 * scales the frames, and encodes and writes everything through VideoFile. The queue between them
 * is guarded by mutex_, while the frame and sample counts stay with the show's thread and keep
 * sound and picture in step. Recorder::open creates a guarded temporary file before the worker
 * starts. finish must be called to drain the queue, complete the file and rename it; without that
 * the destructor deletes the temporary.
 */
#include "host/recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/pc.h"

namespace host {
namespace {

// One refresh in seconds serves as the video time base, so a frame's timestamp is simply its index
// and no rounding builds up: at 125875/1796 Hz, frame 125875 starts at exactly 1796 s.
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

// Only the characters of `s` are folded, so the suffix must be given in lower case: "SHOW.MP4"
// ends with ".mp4".
bool endsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

// The temporary file of the recording in progress. The program can end without
// unwinding (the sound kit's error routine calls exit, a terminal sends
// SIGINT), so removal is also wired to atexit and to the usual signals; the
// path sits in a plain array the signal handler can read.
char activeTempPath[4096];
bool cleanupInstalled = false;
struct sigaction previousActions[4];
constexpr int CleanupSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Emptying the path makes a second call do nothing, so the exit handler can stay registered after
// a recording has ended.
void removeActiveTemp()
{
    if (activeTempPath[0]) unlink(activeTempPath);
    activeTempPath[0] = '\0';
}

void onFatalSignal(int sig)
{
    if (activeTempPath[0]) unlink(activeTempPath);
    // The signal is blocked while its handler runs, so the raised one arrives on return and, with
    // the default action back, ends the process as that signal normally would. unlink, signal and
    // raise may all be called from a handler.
    signal(sig, SIG_DFL);
    raise(sig);
}

void guardTemp(const std::string& path)
{
    // An atexit handler cannot be taken back, so it is registered once for the process.
    if (!cleanupInstalled) {
        std::atexit(removeActiveTemp);
        cleanupInstalled = true;
    }
    // The path is stored before the handlers go in, so a signal that arrives right after sigaction
    // already finds it.
    std::snprintf(activeTempPath, sizeof activeTempPath, "%s", path.c_str());
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 4; ++i) sigaction(CleanupSignals[i], &action, &previousActions[i]);
}

// Undoes guardTemp, which must have run first, as the saved signal actions come from there. With
// `remove` false the file already has its final name and only the path is forgotten.
void releaseTemp(bool remove)
{
    if (remove) removeActiveTemp();
    activeTempPath[0] = '\0';
    for (int i = 0; i < 4; ++i) sigaction(CleanupSignals[i], &previousActions[i], nullptr);
}

// Gives the finished file its name; without `replace` an existing file is never
// overwritten, not even one that appeared while the show ran.
bool moveIntoPlace(const std::string& from, const std::string& to, bool replace, std::string& error)
{
    if (replace) {
        if (std::rename(from.c_str(), to.c_str()) == 0) return true;
        error = std::strerror(errno);
        return false;
    }
    // link checks for the target and creates it in one step, failing with EEXIST, where a rename
    // would silently replace it. For a moment the file has both names, then the temporary one
    // goes.
    if (link(from.c_str(), to.c_str()) == 0) {
        unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) {
        error = "it exists (use --force to replace it)";
        return false;
    }
    // A file system without hard links: check, then rename.
    struct stat st {};
    if (stat(to.c_str(), &st) == 0) {
        error = "it exists (use --force to replace it)";
        return false;
    }
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

// RGB24 to BT.709 limited-range YUV 4:2:0, chroma from the mean of each 2x2
// block, in 16.16 fixed point. (Even sides only, as the recorder demands.)
void rgbToYuv420(const uint8_t* rgb, int width, int height, uint8_t* const planes[], const int strides[])
{
    // The factors are scaled by 65536 and already include the reduction to limited range. White
    // gives 56284 * 255 + 32768 = 14385188, which >> 16 is 219, plus 16 makes 235; black gives 16.
    constexpr int32_t YR = 11966, YG = 40254, YB = 4064;
    constexpr int32_t UR = -6596, UG = -22189, UB = 28785;
    constexpr int32_t VR = 28785, VG = -26145, VB = -2640;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; y += 2) {
        const uint8_t* top = rgb + static_cast<size_t>(y) * rowBytes;
        const uint8_t* bottom = top + rowBytes;
        uint8_t* y0 = planes[0] + static_cast<ptrdiff_t>(y) * strides[0];
        uint8_t* y1 = y0 + strides[0];
        uint8_t* u = planes[1] + static_cast<ptrdiff_t>(y / 2) * strides[1];
        uint8_t* v = planes[2] + static_cast<ptrdiff_t>(y / 2) * strides[2];
        for (int x = 0; x < width; x += 2) {
            const uint8_t* a = top + x * 3;
            const uint8_t* b = bottom + x * 3;
            y0[x] = static_cast<uint8_t>(((YR * a[0] + YG * a[1] + YB * a[2] + 32768) >> 16) + 16);
            y0[x + 1] = static_cast<uint8_t>(((YR * a[3] + YG * a[4] + YB * a[5] + 32768) >> 16) + 16);
            y1[x] = static_cast<uint8_t>(((YR * b[0] + YG * b[1] + YB * b[2] + 32768) >> 16) + 16);
            y1[x + 1] = static_cast<uint8_t>(((YR * b[3] + YG * b[4] + YB * b[5] + 32768) >> 16) + 16);
            const int32_t r = a[0] + a[3] + b[0] + b[3];
            const int32_t g = a[1] + a[4] + b[1] + b[4];
            const int32_t bl = a[2] + a[5] + b[2] + b[5];
            // The sums cover four pixels, so the shift is 18 instead of 16 and divides by four as
            // well. 128 << 18 centres the value and keeps it positive before the shift; 1 << 17
            // rounds. The chroma factors of each plane add up to zero, so any grey gives 128,
            // while pure red gives V = 112 + 128 = 240.
            u[x / 2] = static_cast<uint8_t>((UR * r + UG * g + UB * bl + (128 << 18) + (1 << 17)) >> 18);
            v[x / 2] = static_cast<uint8_t>((VR * r + VG * g + VB * bl + (128 << 18) + (1 << 17)) >> 18);
        }
    }
}

}  // namespace

// The encoders and the muxer.
class VideoFile {
public:
    ~VideoFile() { close(); }

    bool open(const std::string& path, bool mp4, int width, int height, std::string& error);
    // One frame of width x height RGB24.
    bool writeVideo(const uint8_t* rgb, int64_t index, std::string& error);
    // Interleaved stereo, 16-bit.
    bool writeAudio(const int16_t* stereo, size_t frames, std::string& error);
    bool finish(std::string& error);
    void close();

private:
    bool openVideo(bool mp4, int width, int height, std::string& error);
    bool openAudio(bool mp4, std::string& error);
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error);
    bool encodeAudioFrames(bool flush, std::string& error);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    // True for an .mp4: writeVideo then converts to YUV 4:2:0 instead of reordering the RGB bytes.
    bool yuv_ = false;
    SwrContext* toSamples_ = nullptr;
    // Holds converted samples until a whole encoder frame is there.
    AVAudioFifo* fifo_ = nullptr;
    // Samples sent to the encoder so far, which is also the next audio frame's timestamp in units
    // of 1/48000 s.
    int64_t audioPts_ = 0;
    bool headerWritten_ = false;
    std::vector<uint8_t*> planes_;
};

// A step that fails just returns; whatever was built until then is freed by close, which the
// destructor calls.
bool VideoFile::open(const std::string& path, bool mp4, int width, int height, std::string& error)
{
    // The muxer is named outright because the temporary path ends in a process number, from which
    // no format could be guessed.
    int rc = avformat_alloc_output_context2(&format_, nullptr, mp4 ? "mp4" : "matroska", path.c_str());
    if (rc < 0 || !format_) {
        error = "no muxer: " + avError(rc);
        return false;
    }
    // Both streams must exist with their codec parameters filled in before the header is written.
    // The output is opened only after the encoders, so a missing encoder is reported before
    // anything is written.
    if (!openVideo(mp4, width, height, error) || !openAudio(mp4, error)) return false;
    packet_ = av_packet_alloc();
    if ((rc = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
        error = "cannot write " + path + ": " + avError(rc);
        return false;
    }
    AVDictionary* options = nullptr;
    if (mp4) av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = "cannot start the file: " + avError(rc);
        return false;
    }
    headerWritten_ = true;
    return true;
}

bool VideoFile::openVideo(bool mp4, int width, int height, std::string& error)
{
    const AVCodec* codec = mp4 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (!codec) {
        error = mp4 ? "no H.264 encoder (libx264) in this FFmpeg" : "no FFV1 encoder in this FFmpeg";
        return false;
    }
    videoStream_ = avformat_new_stream(format_, nullptr);
    video_ = avcodec_alloc_context3(codec);
    video_->width = width;
    video_->height = height;
    video_->time_base = FrameDuration;
    video_->framerate = FrameRate;
    video_->sample_aspect_ratio = AVRational{1, 1};
    // 0 lets libavcodec choose the number of threads.
    video_->thread_count = 0;
    AVDictionary* options = nullptr;
    if (mp4) {
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        // These tags tell players how to turn the picture back into RGB and must match the factors
        // and range in rgbToYuv420; change them together or the colours shift.
        video_->colorspace = AVCOL_SPC_BT709;
        video_->color_primaries = AVCOL_PRI_BT709;
        video_->color_trc = AVCOL_TRC_BT709;
        video_->color_range = AVCOL_RANGE_MPEG;
        // About a second between key frames keeps seeking in players snappy.
        video_->gop_size = 70;
        av_dict_set(&options, "preset", "superfast", 0);
        av_dict_set(&options, "crf", "18", 0);
    } else {
        video_->pix_fmt = AV_PIX_FMT_BGR0;
        // Each FFV1 frame is a key frame and decodes without its neighbours. Level 3 brings
        // slices, which threads can code side by side, and slicecrc stores a checksum with each
        // slice.
        video_->gop_size = 1;
        av_dict_set(&options, "level", "3", 0);
        av_dict_set(&options, "slices", "16", 0);
        av_dict_set(&options, "slicecrc", "1", 0);
    }
    // Such containers keep the codec's headers once, outside the packets. The flag has to be set
    // before avcodec_open2, which produces those headers; avcodec_parameters_from_context then
    // carries them to the stream.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int rc = avcodec_open2(video_, codec, &options);
    av_dict_free(&options);
    if (rc < 0) {
        error = std::string("cannot open the video encoder: ") + avError(rc);
        return false;
    }
    avcodec_parameters_from_context(videoStream_->codecpar, video_);
    videoStream_->time_base = FrameDuration;
    videoStream_->avg_frame_rate = FrameRate;
    videoStream_->r_frame_rate = FrameRate;

    picture_ = av_frame_alloc();
    picture_->format = video_->pix_fmt;
    picture_->width = width;
    picture_->height = height;
    if (av_frame_get_buffer(picture_, 0) < 0) {
        error = "out of memory";
        return false;
    }
    if (mp4) {
        yuv_ = true;
    }
    return true;
}

bool VideoFile::openAudio(bool mp4, std::string& error)
{
    const AVCodec* codec = avcodec_find_encoder(mp4 ? AV_CODEC_ID_AAC : AV_CODEC_ID_FLAC);
    if (!codec) {
        error = mp4 ? "no AAC encoder in this FFmpeg" : "no FLAC encoder in this FFmpeg";
        return false;
    }
    audioStream_ = avformat_new_stream(format_, nullptr);
    audio_ = avcodec_alloc_context3(codec);
    audio_->sample_rate = Recorder::SampleRate;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&audio_->ch_layout, &stereo);
    // The AAC encoder takes planar floats, the FLAC encoder interleaved 16-bit samples; toSamples_
    // converts the show's samples to whichever is set here.
    audio_->sample_fmt = mp4 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    audio_->time_base = AVRational{1, Recorder::SampleRate};
    if (mp4) audio_->bit_rate = 256000;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(audio_, codec, nullptr);
    if (rc < 0) {
        error = std::string("cannot open the audio encoder: ") + avError(rc);
        return false;
    }
    avcodec_parameters_from_context(audioStream_->codecpar, audio_);
    audioStream_->time_base = audio_->time_base;

    // Rate and layout are equal on both sides, so only the sample format changes and writeAudio
    // can demand exactly as many samples out as it put in.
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
    // frame_size is 0 for an encoder that accepts any length, and 4096 is used then.
    // encodeAudioFrames reads its frame length back from this field.
    sound_->nb_samples = audio_->frame_size > 0 ? audio_->frame_size : 4096;
    if (!fifo_ || av_frame_get_buffer(sound_, 0) < 0) {
        error = "out of memory";
        return false;
    }
    planes_.assign(2, nullptr);
    return true;
}

// Sends one frame and writes every packet that is ready. The encoder may hold frames back, so one
// call can yield no packet or several. A null frame starts the final drain: EAGAIN means it wants
// more input, AVERROR_EOF that nothing is left.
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
        // The muxer may have changed the stream's time base while writing the header, so
        // timestamps are converted rather than assumed to match.
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        // This call takes over the packet's data and leaves packet_ blank for the next round. It
        // may hold packets back to order the two streams by time.
        rc = av_interleaved_write_frame(format_, packet_);
        if (rc < 0) {
            error = "writing failed: " + avError(rc);
            return false;
        }
    }
}

bool VideoFile::writeVideo(const uint8_t* rgb, int64_t index, std::string& error)
{
    // The encoder may still refer to the previous picture's buffer. In that case picture_ gets a
    // buffer of its own here, so the new pixels cannot change a frame that is not coded yet.
    if (av_frame_make_writable(picture_) < 0) {
        error = "out of memory";
        return false;
    }
    const int width = video_->width;
    const int height = video_->height;
    if (yuv_) {
        rgbToYuv420(rgb, width, height, picture_->data, picture_->linesize);
    } else {
        // B, G, R, 0 per pixel: a plain reshuffle, so the file keeps the exact colours.
        for (int y = 0; y < height; ++y) {
            const uint8_t* p = rgb + static_cast<size_t>(y) * width * 3;
            uint8_t* q = picture_->data[0] + static_cast<ptrdiff_t>(y) * picture_->linesize[0];
            for (int x = 0; x < width; ++x, p += 3, q += 4) {
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
                q[3] = 0;
            }
        }
    }
    picture_->pts = index;
    return encode(video_, videoStream_, picture_, error);
}

bool VideoFile::writeAudio(const int16_t* stereo, size_t frames, std::string& error)
{
    while (frames > 0) {
        const int chunk = static_cast<int>(std::min<size_t>(frames, 4096));
        // Planar output fills both pointers, interleaved output only the first. It is one
        // allocation either way, so freeing converted[0] releases it all.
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

// Sends whole encoder frames and leaves the rest in fifo_ for the next call; `flush` sends that
// rest as a shorter last frame. With a frame size of 1024, two calls after 685 samples each send
// nothing, then 1024, and keep 346.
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
        // The full length is restored because the next call takes its frame size from here, even
        // if this frame was a short one.
        sound_->nb_samples = frameSize;
        if (!ok) return false;
    }
    return true;
}

// The order matters: the samples left in fifo_ must reach the audio encoder before a null frame
// ends its input, and both encoders must be drained before the trailer closes the file.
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
    // A failed write may show only in pb->error, and closing flushes the last buffered bytes, so
    // both are checked before the file can get its final name.
    if ((format_->pb && format_->pb->error < 0) || avio_closep(&format_->pb) < 0) {
        error = "writing failed";
        return false;
    }
    return true;
}

// Can be called at any stage and more than once, since freed pointers are reset to null. The
// output is closed first because avformat_free_context does not do it; the streams belong to
// format_ and go with it.
void VideoFile::close()
{
    if (format_ && format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
    swr_free(&toSamples_);
    if (fifo_) av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
}

Recorder::Recorder(const RecorderOptions& options)
    : options_(options),
      scaler_(options.width, options.height),
      rgb_(static_cast<size_t>(options.width) * options.height * 3)
{
}

// The worker uses file_, so it is joined before file_ goes. An unfinished recording then closes
// its output and deletes the temporary file.
Recorder::~Recorder()
{
    stopWorker(true);
    if (!finished_) {
        file_.reset();
        releaseTemp(true);
    }
}

std::unique_ptr<Recorder> Recorder::open(const RecorderOptions& options, std::string& error)
{
    const bool mp4 = endsWith(options.path, ".mp4");
    if (!mp4 && !endsWith(options.path, ".mkv")) {
        error = options.path + ": the name must end in .mp4 or .mkv";
        return nullptr;
    }
    if (options.width < 16 || options.height < 16 || options.width % 2 || options.height % 2) {
        error = "the frame size must be even on both sides";
        return nullptr;
    }
    struct stat st {};
    // An early refusal, before a whole show is rendered; moveIntoPlace checks again at the end.
    if (!options.force && stat(options.path.c_str(), &st) == 0) {
        error = options.path + " exists (use --force to replace it)";
        return nullptr;
    }

    std::unique_ptr<Recorder> recorder(new Recorder(options));
    // Next to the final file, so the rename stays on one file system.
    recorder->tempPath_ = options.path + ".partial-" + std::to_string(getpid());
    // O_EXCL makes this fail on an existing file instead of emptying it. The guard is set only
    // afterwards, so cleanup never deletes a file that this call did not create.
    const int fd = ::open(recorder->tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        error = "cannot write " + recorder->tempPath_ + ": " + std::strerror(errno);
        // Keeps the destructor from releasing a guard that was never set.
        recorder->finished_ = true;
        return nullptr;
    }
    ::close(fd);
    guardTemp(recorder->tempPath_);

    av_log_set_level(AV_LOG_ERROR);
    recorder->file_ = std::make_unique<VideoFile>();
    if (!recorder->file_->open(recorder->tempPath_, mp4, options.width, options.height, error)) {
        error = options.path + ": " + error;
        return nullptr;  // the destructor removes the temporary file
    }
    recorder->started_ = std::chrono::steady_clock::now();
    // Started last, because the worker uses file_ without checking it. On the earlier returns
    // there is no thread to join.
    recorder->worker_ = std::thread(&Recorder::work, recorder.get());
    return recorder;
}

void Recorder::setVideoMode(int) {}

// Counts from the start each time instead of adding up rounded lengths, so the error stays below
// one sample. A refresh lasts about 684.87 samples: 1, 2 and 3 refreshes give 684, 1369 and 2054.
uint64_t Recorder::samplesBefore(uint64_t frame)
{
    return frame * SampleRate * platform::RefreshRateDenominator / platform::RefreshRateNumerator;
}

// Blocks the show while six frames are waiting, which holds it to the encoder's pace; a worker
// failure also ends the wait. Audio jobs never wait.
void Recorder::post(Job job)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (job.video) {
        // A few frames in hand keep the encoder busy; more would only hold memory.
        room_.wait(lock, [this] { return queuedFrames_ < 6 || workerFailed_; });
        ++queuedFrames_;
    }
    jobs_.push_back(std::move(job));
    wake_.notify_one();
}

void Recorder::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // When stopping without discard_, the loop goes on until the queue is empty; with it,
            // the waiting jobs are left for stopWorker to clear.
            if (jobs_.empty() || discard_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            if (job.video) --queuedFrames_;
            room_.notify_one();
        }
        // After a failure the remaining jobs are still taken off the queue but dropped, so nothing
        // more goes into a broken file.
        if (workerFailed_) continue;
        std::string error;
        bool ok = true;
        if (job.video) {
            scaler_.scale(job.frame.data(), job.frame.data() + platform::ScreenBytes, rgb_.data());
            ok = file_->writeVideo(rgb_.data(), job.index, error);
        } else {
            ok = file_->writeAudio(job.samples.data(), job.samples.size() / 2, error);
        }
        if (!ok) {
            std::lock_guard<std::mutex> lock(mutex_);
            // The text is stored before the flag is raised, so whoever sees workerFailed_ and
            // takes the lock finds the message.
            workerError_ = error;
            workerFailed_ = true;
            room_.notify_all();
        }
    }
}

void Recorder::stopWorker(bool discard)
{
    // Nothing to do if the thread was never started or has already been joined, so fail, finish
    // and the destructor can each call this.
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        discard_ = discard;
        wake_.notify_one();
    }
    // The lock is released by now, as the worker needs it to leave its wait. After the join no
    // other thread touches jobs_.
    worker_.join();
    jobs_.clear();
}

// Hands the worker's error to fail on the show's thread. The worker cannot call fail itself, since
// fail joins the worker.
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

// Only the first failure is reported. The worker is stopped before file_ is destroyed, and the
// output is closed before the temporary file is deleted.
void Recorder::fail(const std::string& message)
{
    if (failed_) return;
    stopWorker(true);
    failed_ = true;
    std::fprintf(stderr, "%sdadado: recording %s failed: %s\n", progressShown_ && isatty(2) ? "\n" : "",
                 options_.path.c_str(), message.c_str());
    progressShown_ = false;
    file_.reset();
    releaseTemp(true);
}

void Recorder::padAudioTo(uint64_t samples)
{
    // Refreshes without sound (the title, a silent card) still take their time.
    static const std::vector<int16_t> silence(2 * 4096, 0);
    // Queues silence in pieces of at most 4096 samples: a gap of 10000 becomes 4096, 4096 and
    // 1808.
    while (!failed_ && samples_ < samples) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(samples - samples_, 4096));
        Job job;
        job.samples.assign(silence.begin(), silence.begin() + static_cast<ptrdiff_t>(n * 2));
        post(std::move(job));
        samples_ += n;
    }
}

void Recorder::retrace(const platform::ScanOut& shown)
{
    lastRefresh_ = shown.refresh;
    lastPosition_ = shown.musicPosition;
    lastRow_ = shown.musicRow;
    if (finished_ || workerFailed()) return;
    // The kit counts its samples per refresh with a carry of its own; allow it a
    // sample or two either way so its stream is never cut or padded mid-music.
    const uint64_t due = samplesBefore(frames_);
    // At the fourth frame 2054 samples are due: with 2052 present nothing is added, with 2051
    // three silent ones are.
    if (samples_ + Slack < due) padAudioTo(due);
    if (failed_) return;
    // Speed counts from the first frame on, not from a fast-forward before it.
    if (frames_ == 0) started_ = std::chrono::steady_clock::now();
    Job job;
    job.video = true;
    job.frame.resize(platform::ScreenBytes + platform::DacBytes);
    // The screen and palette are copied because the job is encoded later, while the show goes on
    // drawing.
    std::memcpy(job.frame.data(), shown.screen, platform::ScreenBytes);
    std::memcpy(job.frame.data() + platform::ScreenBytes, shown.dac, platform::DacBytes);
    job.index = static_cast<int64_t>(frames_);
    post(std::move(job));
    ++frames_;
    progress(shown, false);
}

void Recorder::audio(const int16_t* stereo, size_t frames)
{
    // Sound from before the first frame is dropped, as the file's time starts with that frame.
    if (finished_ || workerFailed() || frames_ == 0) return;
    // Never more than up to the end of the refresh just shown: audio and video
    // end together.
    const uint64_t limit = samplesBefore(frames_) + Slack;
    if (samples_ >= limit) return;
    frames = static_cast<size_t>(std::min<uint64_t>(frames, limit - samples_));
    Job job;
    job.samples.assign(stereo, stereo + frames * 2);
    post(std::move(job));
    samples_ += frames;
}

void Recorder::progress(const platform::ScanOut& shown, bool last)
{
    if (options_.quiet) return;
    const auto now = std::chrono::steady_clock::now();
    // On a terminal one line, redrawn four times a second; into a file or a
    // pipe a line every ten seconds.
    static const bool terminal = isatty(2) != 0;
    const auto every = terminal ? std::chrono::milliseconds(250) : std::chrono::milliseconds(10000);
    // The first call always prints because progressShown_ is still false, and `last` overrides the
    // interval for the closing line.
    if (!last && progressShown_ && now - lastProgress_ < every) return;
    lastProgress_ = now;
    progressShown_ = true;

    char position[32] = "-";
    if (shown.musicPosition >= 0)
        std::snprintf(position, sizeof position, "%02" PRId32 ":%02" PRId32, shown.musicPosition, shown.musicRow);
    char percent[16] = "";
    if (options_.endKey > 0 && shown.musicPosition >= 0) {
        // Position 12, row 32 is key 800; with an endKey of 1600 that shows 50%. The value is
        // capped at 100.
        const double key = shown.musicPosition * 64.0 + shown.musicRow;
        std::snprintf(percent, sizeof percent, "  %3.0f%%", std::min(100.0, 100.0 * key / options_.endKey));
    }
    const double wall = std::chrono::duration<double>(now - started_).count();
    const double showSeconds = static_cast<double>(frames_) * platform::RefreshRateDenominator /
                               platform::RefreshRateNumerator;
    char speed[32] = "";
    // Left out for the first tenth of a second, when dividing by so short a time would give a
    // meaningless figure. 100 s of show recorded in 20 s reads 5.0x.
    if (wall > 0.1) std::snprintf(speed, sizeof speed, "  %.1fx real time", showSeconds / wall);
    std::fprintf(stderr, "%srecording %s: refresh %" PRIu32 "  position %s%s%s%s", terminal ? "\r" : "",
                 options_.path.c_str(), shown.refresh, position, percent, speed, terminal ? "   " : "\n");
    std::fflush(stderr);
}

void Recorder::finish()
{
    if (finished_) return;
    if (!failed_ && frames_ == 0) fail("the show ended before its first frame");
    if (failed_) {
        finished_ = true;
        return;
    }
    // Fills the sound up to the end of the last frame, while the worker is still there to take the
    // jobs.
    padAudioTo(samplesBefore(frames_));
    stopWorker(false);
    std::string error;
    // Asked only after the join, so an error in the very last jobs is seen too. The file is
    // completed and closed before moveIntoPlace renames it.
    if (!workerFailed() && !file_->finish(error)) fail(error);
    if (!failed_ && !moveIntoPlace(tempPath_, options_.path, options_.force, error))
        fail("cannot name it: " + error);
    finished_ = true;
    if (failed_) return;
    file_.reset();
    // The temporary name no longer exists, so the guard is lifted without deleting anything.
    releaseTemp(false);
    if (!options_.quiet) {
        // progress reads only the refresh and the music position, so the screen and palette can be
        // null.
        const platform::ScanOut last{nullptr, nullptr, lastRefresh_, lastPosition_, lastRow_};
        progress(last, true);
        std::fprintf(stderr, "%sdadado: recorded %s (%" PRIu64 " frames)\n", isatty(2) ? "\n" : "",
                     options_.path.c_str(), frames_);
    }
    // Set last, so it is true only when the file is complete and carries its final name.
    succeeded_ = true;
}

}  // namespace host
