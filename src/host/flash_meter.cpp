/*
 * Follows the colour of each screen pixel from refresh to refresh and counts the pixels that flash
 * too often. step turns the palette into luminance, chromaticity and red flags per index, runs
 * follow on a copy of each pixel's history and asks tooMany about the window. measure and add
 * share that path, but only add stores the histories and moves now_ on, so a refresh can be
 * measured first and added afterwards.
 */
#include "host/flash_meter.h"

#include <algorithm>
#include <cmath>

#include "host/png_writer.h"
#include "platform/host.h"

namespace host {

float linearChannel(uint8_t level)
{
    const double c = level / 255.0;
    return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

namespace {

// The white point's chromaticity (D65), for black, which has none of its own.
constexpr float WhiteU = 0.1978F;
constexpr float WhiteV = 0.4683F;

const std::array<float, 256>& linearTable()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = linearChannel(static_cast<uint8_t>(i));
        return t;
    }();
    return table;
}

}  // namespace

FlashMeter::FlashMeter(FlashRule rule) : rule_(rule), pixels_(platform::ScreenBytes)
{
    // tooMany indexes the kept times by this number, so it must lie between 1 and History.
    rule_.transitions = std::clamp(rule_.transitions, 1, History);
    areaPixels_ = static_cast<uint32_t>(std::ceil(rule_.area * static_cast<float>(platform::ScreenBytes)));
}

FlashMeter::Colours FlashMeter::colours(const uint8_t* dac, const FlashRule& rule)
{
    uint8_t rgb[platform::DacBytes];
    for (size_t i = 0; i < platform::DacBytes; ++i) rgb[i] = dacTo8(dac[i] & 0x3F);
    const auto& lin = linearTable();
    Colours c{};
    for (size_t i = 0; i < 256; ++i) {
        const float r = lin[rgb[3 * i]], g = lin[rgb[3 * i + 1]], b = lin[rgb[3 * i + 2]];
        c.luminance[i] = 0.2126F * r + 0.7152F * g + 0.0722F * b;
        // CIE XYZ of linear sRGB (D65), then u'v'.
        const float x = 0.4124F * r + 0.3576F * g + 0.1805F * b;
        const float y = c.luminance[i];
        const float z = 0.0193F * r + 0.1192F * g + 0.9505F * b;
        const float d = x + 15 * y + 3 * z;
        c.u[i] = d > 0 ? 4 * x / d : WhiteU;
        c.v[i] = d > 0 ? 9 * y / d : WhiteV;
        const float sum = r + g + b;
        // Without the test on sum, black would pass as saturated red, since 0 >= 0.
        c.red[i] = sum > 0 && r >= rule.redShare * sum;
    }
    return c;
}

FlashMeter::Outcome FlashMeter::follow(Pixel& p, uint8_t index, const Colours& c) const
{
    Outcome o;
    const float l = c.luminance[index];
    const float swing = rule_.swing;
    const float dark = rule_.darkLimit;
    if (now_ == 0) {
        p.extreme = p.high = l;
    } else if (p.direction == 0) {
        // Until the first transition both ends of the range are kept, as the first swing may go
        // either way: 0.50, 0.45, 0.56 is a rise from the low of 0.45.
        if (l >= p.extreme + swing && p.extreme < dark) {
            o.general = true;
            p.direction = 1;
            p.extreme = l;
        } else if (l <= p.high - swing && l < dark) {
            o.general = true;
            p.direction = -1;
            p.extreme = l;
        } else {
            p.extreme = std::min(p.extreme, l);
            p.high = std::max(p.high, l);
        }
    } else if (p.direction > 0) {
        // Following the peak since the last rise.
        if (l <= p.extreme - swing && l < dark) {
            o.general = true;
            p.direction = -1;
            p.extreme = l;
        } else {
            // A climb from 0.2 to 0.5 in small steps only raises the peak, and a later fall is
            // measured from 0.5.
            p.extreme = std::max(p.extreme, l);
        }
    } else {
        if (l >= p.extreme + swing && p.extreme < dark) {
            o.general = true;
            p.direction = 1;
            p.extreme = l;
        } else {
            p.extreme = std::min(p.extreme, l);
        }
    }

    const uint8_t red = c.red[index];
    // While the red state holds, the reference follows the pixel. When the state differs but the
    // shift is too small, both stay, so a gradual move is still measured from the last colour on
    // the old side.
    if (now_ == 0 || red == p.redState) {
        p.redState = red;
        p.refU = c.u[index];
        p.refV = c.v[index];
    } else {
        const float du = c.u[index] - p.refU, dv = c.v[index] - p.refV;
        if (du * du + dv * dv > rule_.redChromaShift * rule_.redChromaShift) {
            o.red = true;
            p.redState = red;
            p.refU = c.u[index];
            p.refV = c.v[index];
        }
    }
    return o;
}

bool FlashMeter::tooMany(const std::array<uint32_t, History>& times, int count, bool fresh) const
{
    // With a transition now, it is the newest; the others are kept.
    const int needed = rule_.transitions;
    const int have = count + (fresh ? 1 : 0);
    if (have < needed) return false;
    // The times run newest first. With seven needed, a fresh transition leaves six to find, so
    // index 5 is checked, otherwise index 6. A negative index means the fresh one is enough by
    // itself.
    const int index = needed - 1 - (fresh ? 1 : 0);
    // At refresh 100 with a window of 71, the oldest that counts is 30. Early on the limit is 0,
    // as the unsigned subtraction would wrap.
    const uint32_t oldest = now_ + 1 >= static_cast<uint32_t>(rule_.window) ? now_ + 1 - rule_.window : 0;
    return index < 0 || times[static_cast<size_t>(index)] >= oldest;
}

template <bool Keep>
FlashMeter::Step FlashMeter::step(const uint8_t* screen, const uint8_t* dac, const uint8_t* held, uint8_t* out)
{
    const Colours c = colours(dac, rule_);
    auto push = [](std::array<uint32_t, History>& times, uint8_t& count, uint32_t t) {
        std::copy_backward(times.begin(), times.end() - 1, times.end());
        times[0] = t;
        if (count < History) ++count;
    };
    Step out_;
    for (size_t i = 0; i < platform::ScreenBytes; ++i) {
        Pixel p = pixels_[i];
        uint8_t index = screen[i];
        Outcome o = follow(p, index, c);
        bool general = tooMany(p.times, p.count, o.general);
        bool red = tooMany(p.redTimes, p.redCount, o.red);
        // A pixel already over the limit is not held unless it makes a transition at this refresh.
        if (held && ((o.general && general) || (o.red && red))) {
            // This change would make the pixel flash too often: it keeps the
            // index it showed last instead.
            p = pixels_[i];
            index = held[i];
            // The held index can still give a transition, because the palette may have changed
            // under it, so everything is worked out again from the stored history.
            o = follow(p, index, c);
            general = tooMany(p.times, p.count, o.general);
            red = tooMany(p.redTimes, p.redCount, o.red);
            ++out_.heldPixels;
        }
        out_.generalPixels += general;
        out_.redPixels += red;
        // held[i] has been read by now, so out may be the same buffer as held.
        if (out) out[i] = index;
        if constexpr (Keep) {
            if (o.general) push(p.times, p.count, now_);
            if (o.red) push(p.redTimes, p.redCount, now_);
            pixels_[i] = p;
        }
    }
    out_.breaks = out_.generalPixels >= areaPixels_ || out_.redPixels >= areaPixels_;
    if constexpr (Keep) ++now_;
    return out_;
}

FlashMeter::Step FlashMeter::measure(const uint8_t* screen, const uint8_t* dac, const uint8_t* held)
{
    return step<false>(screen, dac, held, nullptr);
}

FlashMeter::Step FlashMeter::add(const uint8_t* screen, const uint8_t* dac, const uint8_t* held, uint8_t* shown)
{
    return step<true>(screen, dac, held, shown);
}

}  // namespace host
