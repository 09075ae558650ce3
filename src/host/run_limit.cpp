#include "host/run_limit.h"

#include <cstdio>
#include <string>

#include "platform/pc.h"

namespace host {
namespace {

// "3:07.5s": a refresh as show time, to the tenth of a second.
std::string showTime(uint32_t refresh)
{
    // Tenths of a second, rounded down, from the exact refresh period.
    const uint64_t tenths =
        uint64_t{refresh} * platform::RefreshRateDenominator * 10 / platform::RefreshRateNumerator;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llus", static_cast<unsigned long long>(tenths / 600),
                  static_cast<unsigned long long>(tenths / 10 % 60), static_cast<unsigned long long>(tenths % 10));
    return text;
}

}  // namespace

void RunLimit::retrace(const platform::ScanOut& shown)
{
    inner_.retrace(shown);
    last_ = shown;
    shownAny_ = true;
    if (options_.hasTo && options_.to.reachedBy(shown)) ending_ = true;
}

bool RunLimit::nextKey(int& key)
{
    if (inner_.nextKey(key)) {
        keyPressed_ = true;
        return true;
    }
    if (!ending_ || keySent_) return false;
    keySent_ = true;
    key = 27;
    return true;
}

void RunLimit::musicEnded(int32_t position, int32_t row)
{
    inner_.musicEnded(position, row);
    if (!options_.endWithMusic || ending_) return;
    std::fprintf(stderr, "dadado: the module ended after position %d:%02d, before the show did; the show ends here\n",
                 static_cast<int>(position), static_cast<int>(row));
    ending_ = true;
}

void RunLimit::finish()
{
    if (!finished_ && options_.hasTo && !ending_ && !keyPressed_ && shownAny_) {
        // The show's own end came first: say where, or --to looks obeyed.
        std::fprintf(stderr, "dadado: the show ended at position %d:%02d (%s), before --to %s\n",
                     static_cast<int>(last_.musicPosition), static_cast<int>(last_.musicRow),
                     showTime(last_.refresh).c_str(), options_.to.text.c_str());
    }
    finished_ = true;
    inner_.finish();
}

}  // namespace host
