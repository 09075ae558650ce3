/*
 * Reads a starting point given as text and holds back a wrapped host's output until the show gets
 * there. parseShowPoint turns the text into a ShowPoint, which FastForward copies and tests at
 * each retrace until reachedBy first holds. From then on retraces and sound pass to the inner
 * host. Sound handed over before the retrace that reaches the point is dropped.
 */
#include "host/fast_forward.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/host.h"
#include "platform/pc.h"

namespace host {
namespace {

bool parseBounded(const char* text, const char** end, long max, int32_t& value)
{
    // strtol would skip leading blanks and take a sign, so the first character must be a digit.
    // This also keeps v from being negative, which leaves only the upper bound to test.
    if (*text < '0' || *text > '9') return false;
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(text, &stop, 10);
    if (errno || v > max) return false;
    value = static_cast<int32_t>(v);
    *end = stop;
    return true;
}

// Digits only, at most `digits` of them; the value and where they end.
bool parseDigits(const char* text, int digits, uint64_t& value, const char** end)
{
    value = 0;
    int n = 0;
    for (; *text >= '0' && *text <= '9'; ++text, ++n) {
        // Six digits cap the minutes at 999999, which keeps the later product with the refresh
        // rate's numerator inside 64 bits.
        if (n == digits) return false;
        value = value * 10 + static_cast<uint64_t>(*text - '0');
    }
    *end = text;
    return n > 0;
}

// "S[.fff]s" or "M:SS[.fff]s" in microseconds.
bool parseTime(const char* text, uint64_t& microseconds)
{
    const char* at = text;
    uint64_t first = 0;
    if (!parseDigits(at, 6, first, &at)) return false;
    uint64_t minutes = 0;
    uint64_t seconds = first;
    if (*at == ':') {
        const char* start = at + 1;
        if (!parseDigits(start, 2, seconds, &at) || at - start != 2 || seconds > 59) return false;
        minutes = first;
    }
    uint64_t fraction = 0;
    if (*at == '.') {
        const char* start = at + 1;
        if (!parseDigits(start, 6, fraction, &at)) return false;
        // Pads the fraction to six digits: .5 is read as 5 and becomes 500000 microseconds.
        for (auto n = at - start; n < 6; ++n) fraction *= 10;
    }
    if (at[0] != 's' || at[1] != '\0') return false;
    microseconds = (minutes * 60 + seconds) * 1000000 + fraction;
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
    // Written only once the whole text has passed, so a refused text leaves the caller's values
    // alone.
    position = p;
    row = r;
    return true;
}

bool parseShowPoint(const char* text, ShowPoint& point)
{
    if (!text) return false;
    ShowPoint parsed;
    parsed.text = text;
    uint64_t microseconds = 0;
    if (parseTime(text, microseconds)) {
        // Refresh n starts at n * 1796 / 125875 s: the first at or after the time.
        const uint64_t scaled = microseconds * platform::RefreshRateNumerator;
        const uint64_t per = uint64_t{platform::RefreshRateDenominator} * 1000000;
        // Adding per - 1 rounds up: 83.5s falls at 5852.2 refreshes and gives 5853, while 0s stays
        // 0.
        const uint64_t refresh = (scaled + per - 1) / per;
        if (refresh > 0xFFFFFFFFull) return false;
        parsed.isTime = true;
        parsed.refresh = static_cast<uint32_t>(refresh);
    } else if (!parseMusicPosition(text, parsed.position, parsed.row)) {
        return false;
    }
    point = parsed;
    return true;
}

bool ShowPoint::reachedBy(const platform::ScanOut& shown) const
{
    if (isTime) return shown.refresh >= refresh;
    // Events count from 0, so event 3 has started once the count is 4.
    if (event >= 0) return eventsStarted && *eventsStarted > static_cast<uint32_t>(event);
    // A negative position is ruled out before the cast, which would turn it into a huge unsigned
    // value.
    return shown.musicPosition >= 0 && platform::musicKey(static_cast<uint32_t>(shown.musicPosition),
                                                          static_cast<uint32_t>(shown.musicRow)) >= musicKey();
}

FastForward::FastForward(platform::Host& inner, int32_t position, int32_t row) : ForwardingHost(inner)
{
    point_.position = position;
    point_.row = row;
}

FastForward::FastForward(platform::Host& inner, const ShowPoint& point) : ForwardingHost(inner), point_(point) {}

void FastForward::retrace(const platform::ScanOut& shown)
{
    if (!reached_) {
        // Once set it stays set, so a later jump back in the music does not silence the output
        // again. The refresh that reaches the point is itself passed on.
        reached_ = point_.reachedBy(shown);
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
    if (!reached_) {
        if (point_.event >= 0)
            std::fprintf(stderr,
                         "dadado: the show ended before the scene %s (--list-scenes shows which scenes "
                         "the module reaches)\n",
                         point_.text.c_str());
        else if (point_.isTime) std::fprintf(stderr, "dadado: the show ended before %s\n", point_.text.c_str());
        else
            std::fprintf(stderr, "dadado: the show ended before position %d:%02d\n", static_cast<int>(point_.position),
                         static_cast<int>(point_.row));
    }
    inner_.finish();
}

}  // namespace host
