#include "host/fast_forward.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace host {
namespace {

bool parseBounded(const char* text, const char** end, long max, int32_t& value)
{
    if (*text < '0' || *text > '9') return false;
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(text, &stop, 10);
    if (errno || v > max) return false;
    value = static_cast<int32_t>(v);
    *end = stop;
    return true;
}

}  // namespace

bool parseMusicPosition(const char* text, int32_t& position, int32_t& row)
{
    if (!text) return false;
    const char* end = nullptr;
    int32_t p = 0;
    int32_t r = 0;
    if (!parseBounded(text, &end, 255, p)) return false;
    if (*end == ':') {
        if (!parseBounded(end + 1, &end, 63, r)) return false;
    }
    if (*end != '\0') return false;
    position = p;
    row = r;
    return true;
}

FastForward::FastForward(platform::Host& inner, int32_t position, int32_t row)
    : inner_(inner), targetKey_(static_cast<uint32_t>(position) * 64 + static_cast<uint32_t>(row)),
      position_(position), row_(row)
{
}

void FastForward::retrace(const platform::ScanOut& shown)
{
    if (!reached_) {
        // The key the timeline compares: position * 64 + row.
        reached_ = shown.musicPosition >= 0 &&
                   static_cast<uint32_t>(shown.musicPosition) * 64 + static_cast<uint32_t>(shown.musicRow) >= targetKey_;
        if (!reached_) return;
    }
    inner_.retrace(shown);
}

void FastForward::audio(const int16_t* stereo, size_t frames)
{
    if (reached_) inner_.audio(stereo, frames);
}

void FastForward::finish()
{
    if (finished_) return;
    finished_ = true;
    if (!reached_)
        std::fprintf(stderr, "dadado: the show ended before position %d:%02d\n", static_cast<int>(position_),
                     static_cast<int>(row_));
    inner_.finish();
}

}  // namespace host
