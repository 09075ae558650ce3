#include "host/run_limit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/pc.h"

namespace host {
namespace {

// "3:07.5s": a refresh as show time, to the tenth of a second.
std::string showTime(uint32_t refresh)
{
    // Tenths of a second, rounded down, from the exact refresh period.
    const uint64_t tenths = uint64_t{refresh} * platform::RefreshRateDenominator * 10 / platform::RefreshRateNumerator;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llus", static_cast<unsigned long long>(tenths / 600),
                  static_cast<unsigned long long>(tenths / 10 % 60), static_cast<unsigned long long>(tenths % 10));
    return text;
}

}  // namespace

void RunLimit::retrace(const platform::ScanOut& shown)
{
    const bool toScene = options_.hasTo && options_.to.event >= 0;
    if (toScene && !holding_ && options_.to.reachedBy(shown)) {
        holding_ = true;
        ending_ = true;
        return;
    }
    if (holding_) {
        platform::ScanOut still{held_.data(), held_.data() + platform::ScreenBytes, shown.refresh - 1,
                                shown.musicPosition, shown.musicRow};
        inner_.retrace(still);
        last_ = still;
        if (!heldAudio_.empty()) inner_.audio(heldAudio_.data(), heldAudio_.size() / 2);
        heldAudio_.clear();
        return;
    }
    inner_.retrace(shown);
    last_ = shown;
    shownAny_ = true;
    if (toScene) {
        held_.resize(platform::ScreenBytes + platform::DacBytes);
        std::memcpy(held_.data(), shown.screen, platform::ScreenBytes);
        std::memcpy(held_.data() + platform::ScreenBytes, shown.dac, platform::DacBytes);
    } else if (options_.hasTo && options_.to.reachedBy(shown)) {
        ending_ = true;
    }
}

void RunLimit::audio(const int16_t* stereo, size_t frames)
{
    if (holding_) heldAudio_.insert(heldAudio_.end(), stereo, stereo + frames * 2);
    else inner_.audio(stereo, frames);
}

void RunLimit::chapter(const char* title)
{
    // The scene --to names begins past the end.
    if (options_.hasTo && options_.to.event >= 0 && options_.to.reachedBy(last_)) return;
    inner_.chapter(title);
}

bool RunLimit::nextKey(int& key)
{
    if (inner_.nextKey(key)) {
        keyPressed_ = true;
        return true;
    }
    if (!ending_ || keySent_) return false;
    keySent_ = true;
    // The show reads keys only once the music runs: a --to within the title
    // ends on the title's last refresh instead.
    if (options_.hasTo && options_.to.isTime && options_.to.refresh + 1 < options_.titleRefreshes)
        std::fprintf(stderr,
                     "dadado: the show reads no key during the title: --to %s ends it at %s, the title's last "
                     "refresh\n",
                     options_.to.text.c_str(), showTime(options_.titleRefreshes - 1).c_str());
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
