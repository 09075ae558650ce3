// Gentle mode: the show's frames as they are, except where the three-flashes
// rule needs otherwise. A refresh that keeps the rule is shown as it is. One
// that would not: a pixel whose change would make it flash too often keeps
// the index it showed last, and the colours move from those shown last only
// as far towards the show's as the rule allows, so a burst of flashes becomes
// a few flashes and a slower swell. Only the view changes: the show's own
// frames, its refreshes and its sound are untouched.
#pragma once

#include <array>
#include <cstdint>

#include "host/flash_meter.h"
#include "host/forwarding_host.h"
#include "platform/host.h"

namespace host {

// The rule as gentle mode keeps it: a fifth of the screen, not a quarter, so
// that measures which draw the lines a little differently find none either.
FlashRule gentleRule();

class GentleView {
public:
    GentleView();
    // What to show of this refresh: the screen and the DAC point into this
    // view, valid until the next call.
    platform::ScanOut view(const platform::ScanOut& shown);

    uint32_t refreshes() const { return refreshes_; }
    // Refreshes shown exactly as the show made them.
    uint32_t unchanged() const { return unchanged_; }

private:
    FlashMeter meter_;
    std::array<uint8_t, platform::ScreenBytes> screen_{};
    std::array<uint8_t, platform::DacBytes> shown_{};
    std::array<uint8_t, platform::DacBytes> trial_{};
    uint32_t refreshes_ = 0;
    uint32_t unchanged_ = 0;
};

// The host's view of every refresh made gentle; everything else passes.
class GentleHost final : public ForwardingHost {
public:
    explicit GentleHost(platform::Host& inner) : ForwardingHost(inner) {}
    void retrace(const platform::ScanOut& shown) override;
    const GentleView& view() const { return view_; }

private:
    GentleView view_;
};

}  // namespace host
