// --record-size, --record-fps and --record-quality, read before anything decides whether the recorder is needed.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/record/recorder.h"
#include "platform/host.h"

namespace host {

// Takes sizes such as 640x400, with x in either case; width and height are written only when the
// whole text passes.
bool parseRecordSize(const char* text, int& width, int& height)
{
    if (!text) return false;
    char* end = nullptr;
    errno = 0;
    const long w = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) return false;
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    // errno was cleared once before both conversions, so an overflow in either side is caught
    // here.
    if (end == rest || *end != '\0' || errno != 0) return false;
    if (w < RecordSideMinimum || h < RecordSideMinimum || w > RecordWidthLimit || h > RecordHeightLimit || w % 2 ||
        h % 2)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

namespace {

// A whole number written in plain digits, from lo to hi.
bool parseWholeInRange(const char* text, long lo, long hi, int& value)
{
    // strtol would skip leading blanks and take a sign; asking for a digit first refuses "+30".
    if (!text || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || v < lo || v > hi) return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

bool parseRecordFps(const char* text, int& fps)
{
    // Native is stored as 0, which a typed 0 cannot give since the range starts at 1.
    if (text && std::strcmp(text, "native") == 0) {
        fps = 0;
        return true;
    }
    return parseWholeInRange(text, 1, 240, fps);
}

bool parseRecordQuality(const char* text, int& quality) { return parseWholeInRange(text, 0, 51, quality); }

bool parseClosingTextSeconds(const char* text, uint32_t& milliseconds)
{
    uint32_t whole = 0;
    const char* at = text;
    int digits = 0;
    for (; *at >= '0' && *at <= '9'; ++at, ++digits) {
        // At most three digits, leading zeros included, so whole stays below 1000 and cannot
        // overflow.
        if (digits == 3) return false;
        whole = whole * 10 + static_cast<uint32_t>(*at - '0');
    }
    if (digits == 0) return false;
    uint32_t fraction = 0;
    if (*at == '.') {
        int places = 0;
        for (++at; *at >= '0' && *at <= '9'; ++at, ++places) {
            if (places == 3) return false;
            fraction = fraction * 10 + static_cast<uint32_t>(*at - '0');
        }
        if (places == 0) return false;
        // Pads the fraction to thousandths: 2.5 reads 5, becomes 500, and yields 2500
        // milliseconds.
        for (; places < 3; ++places) fraction *= 10;
    }
    // 600 and 600.000 pass, 600.001 does not.
    if (*at != '\0' || whole > 600 || (whole == 600 && fraction > 0)) return false;
    milliseconds = whole * 1000 + fraction;
    return true;
}

// Gives the whole factor by which a frame enlarges the screen, or 0 where the sides share none or
// it exceeds the limit: 640x400 from a 320x200 screen gives 2.
int gifScaleOf(int width, int height)
{
    if (width <= 0 || width % platform::ScreenWidth) return 0;
    const int scale = width / platform::ScreenWidth;
    if (height != scale * platform::ScreenHeight || scale > GifScaleLimit) return 0;
    return scale;
}

}  // namespace host
