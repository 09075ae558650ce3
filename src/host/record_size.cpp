// --record-size, read before anything decides whether the recorder is needed.
#include <cerrno>
#include <cstdlib>

#include "host/recorder.h"

namespace host {

// "1440x1080" gives 1440 and 1080; on false neither output is touched.
bool parseRecordSize(const char* text, int& width, int& height)
{
    if (!text) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so one reset and one check cover both
    // numbers.
    errno = 0;
    const long w = std::strtol(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) return false;
    const char* rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (end == rest || *end != '\0' || errno != 0) return false;
    if (w < 16 || h < 16 || w > 8192 || h > 8192 || w % 2 || h % 2) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace host
