#include "host/gentle.h"

#include <algorithm>
#include <cstring>

namespace host {

FlashRule gentleRule()
{
    FlashRule rule;
    rule.area = 0.2F;
    return rule;
}

GentleView::GentleView() : meter_(gentleRule()) {}

platform::ScanOut GentleView::view(const platform::ScanOut& shown)
{
    ++refreshes_;
    platform::ScanOut out = shown;
    out.screen = screen_.data();
    out.dac = shown_.data();
    if (refreshes_ == 1 || !meter_.measure(shown.screen, shown.dac).breaks) {
        std::memcpy(shown_.data(), shown.dac, platform::DacBytes);
        std::memcpy(screen_.data(), shown.screen, platform::ScreenBytes);
        meter_.add(shown.screen, shown_.data());
        ++unchanged_;
        return out;
    }
    // The pixels that would flash too often keep their last index; the
    // colours take the largest step from those shown last towards the show's
    // that keeps the rule, in 1/64ths, or none at all.
    auto blend = [&](int step) {
        for (size_t i = 0; i < platform::DacBytes; ++i) {
            const int from = shown_[i];
            const int to = shown.dac[i] & 0x3F;
            trial_[i] = static_cast<uint8_t>(from + ((to - from) * step + (to >= from ? 32 : -32)) / 64);
        }
    };
    int low = 0, high = 65;  // low keeps the rule (or is nothing); high breaks it
    blend(64);
    if (!meter_.measure(shown.screen, trial_.data(), screen_.data()).breaks) low = 64;
    else high = 64;
    while (high - low > 1) {
        const int mid = (low + high) / 2;
        blend(mid);
        if (meter_.measure(shown.screen, trial_.data(), screen_.data()).breaks) high = mid;
        else low = mid;
    }
    blend(low);
    shown_ = trial_;
    meter_.add(shown.screen, shown_.data(), screen_.data(), screen_.data());
    return out;
}

void GentleHost::retrace(const platform::ScanOut& shown) { inner_.retrace(view_.view(shown)); }

}  // namespace host
