// The three-flashes rule, measured on what the screen shows: per pixel, the
// general flashes (swings of relative luminance) and the red flashes (changes
// to or from saturated red), counted in one-second windows that slide by a
// refresh, and the share of the display area that flashes too often.
//
// The definitions, from the published rule for web content ("three flashes or
// below threshold"):
// - relative luminance from the sRGB colour the DAC's 6-bit levels expand to
//   (the same expansion every output of the show uses), each channel made
//   linear by the sRGB curve, weighted 0.2126, 0.7152, 0.0722;
// - a transition is a swing of 10 % of the full luminance or more between a
//   peak and the following trough (or back), where the darker side is below
//   0.8; each pixel follows its last peak or trough, so a slow ramp counts as
//   one transition, not as many small ones;
// - a red transition is a change to or from saturated red (red at least 80 %
//   of R + G + B, linear) by more than 0.2 in the CIE 1976 u'v' chromaticity;
// - a flash is a pair of opposing transitions. A pixel flashes too often when
//   it has seven transitions or more (more than three flashes) inside one
//   second, counted as 71 refreshes (no half-open second of 70.086 Hz holds
//   the starts of more);
// - the display area is the 4:3 picture of the 320x200 screen: every pixel
//   covers the same area of it, so a quarter of the screen is 16000 pixels.
//   A refresh breaks the rule when the pixels that flash too often in the
//   second up to it cover a quarter of the display area or more.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host {

struct FlashRule {
    float swing = 0.1F;           // of the full relative luminance
    float darkLimit = 0.8F;       // the darker side of a transition lies below this
    float redShare = 0.8F;        // R / (R + G + B) of a saturated red
    float redChromaShift = 0.2F;  // u'v' distance of a red transition
    int window = 71;              // refreshes in one second
    int transitions = 7;          // in one window: more than three flashes
    float area = 0.25F;           // share of the display area
};

// Relative luminance of an 8-bit sRGB level's channel, made linear.
float linearChannel(uint8_t level);

class FlashMeter {
public:
    explicit FlashMeter(FlashRule rule = {});

    // One refresh's outcome.
    struct Step {
        uint32_t generalPixels = 0;  // pixels with too many general flashes in the second up to it
        uint32_t redPixels = 0;      // the same for red flashes
        uint32_t heldPixels = 0;     // pixels that kept their last index (with `held` only)
        bool breaks = false;         // either covers the rule's share of the display area
    };

    // What adding this refresh would give, with nothing kept. `dac` is the
    // DAC's 256 entries of 6-bit red, green, blue. With `held` (the indices
    // shown last), a pixel whose change would make it flash too often takes
    // its index from there instead.
    Step measure(const uint8_t* screen, const uint8_t* dac, const uint8_t* held = nullptr);
    // Adds this refresh to the pixels' histories; `shown` (if given) gets the
    // indices measured, after the holds.
    Step add(const uint8_t* screen, const uint8_t* dac, const uint8_t* held = nullptr, uint8_t* shown = nullptr);

    const FlashRule& rule() const { return rule_; }
    uint32_t refreshes() const { return now_; }

private:
    struct Colours {
        std::array<float, 256> luminance;
        std::array<float, 256> u;
        std::array<float, 256> v;
        std::array<uint8_t, 256> red;
    };
    static Colours colours(const uint8_t* dac, const FlashRule& rule);
    template <bool Keep>
    Step step(const uint8_t* screen, const uint8_t* dac, const uint8_t* held, uint8_t* shown);

    static constexpr int History = 8;  // transition times kept per pixel, at least rule.transitions
    struct Pixel {
        float extreme = 0, high = 0;  // before the first transition the range seen (extreme the lowest); then `extreme`
                                      // is the last peak or trough
        int8_t direction = 0;         // 0 none yet, +1 the last transition rose, -1 it fell
        uint8_t redState = 0;         // whether the last red reference was saturated red
        float refU = 0, refV = 0;     // the chromaticity the next red transition is measured from
        uint8_t count = 0, redCount = 0;        // transitions kept below
        std::array<uint32_t, History> times{};  // of the last transitions, newest first
        std::array<uint32_t, History> redTimes{};
    };

    struct Outcome {
        bool general = false;  // a transition now
        bool red = false;      // a red transition now
    };
    // One pixel's history followed to this refresh's colour.
    Outcome follow(Pixel& p, uint8_t index, const Colours& c) const;
    // Whether the pixel has the rule's number of transitions in the second up
    // to now, with the one now if `fresh`.
    bool tooMany(const std::array<uint32_t, History>& times, int count, bool fresh) const;

    FlashRule rule_;
    std::vector<Pixel> pixels_;
    uint32_t now_ = 0;
    uint32_t areaPixels_ = 0;
};

}  // namespace host
