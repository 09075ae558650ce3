// Per-frame tables of 256 sines whose arguments step evenly through the table
// (sin(base + i * step)), made from one sine and cosine of the base and the
// step's multiples by the angle-sum rule, instead of 256 calls to sin. The
// tables hold whole numbers truncated from those sines, and a truncation is only
// taken from the quick sum when no rounding of the direct formula could have
// tipped it the other way; the rare entry too close to a whole number is worked
// out by the direct formula, so every table stays exactly what it was.
#pragma once

#include <array>
#include <cstdint>

namespace effects {

// sin and cos of i * step for i = 0..255: i / 120 (the rings' phase) and
// i * pi / 32 (the warp's rows).
struct StepAngles {
    std::array<double, 256> sine;
    std::array<double, 256> cosine;
};
const StepAngles& ringPhases();
const StepAngles& rowPhases();

// sin(base + i * step), to within a few units in the 16th decimal.
struct SineSteps {
    SineSteps(double base, const StepAngles& steps);
    double operator[](int i) const { return sinBase_ * steps_.cosine[i] + cosBase_ * steps_.sine[i]; }

private:
    double sinBase_;
    double cosBase_;
    const StepAngles& steps_;
};

// Tick counts from here on make arguments so large that their own rounding
// comes near the margin below: the tables are then built the direct way.
inline constexpr uint32_t QuickTicks = 1u << 24;

// How far the quick value may lie from the direct one. Below QuickTicks the
// arguments' rounding moves a sine by less than 1e-10, so both values lie
// within 1e-5 of the exact sum (16384 times three such sines, and the sums'
// own rounding); the margin is over ten times that.
inline constexpr double TruncationMargin = 1.0 / 8192;

// The quick value truncated toward zero, if every value within the margin of it
// truncates the same way.
inline bool truncateSurely(double quick, double& whole)
{
    const double low = static_cast<double>(static_cast<int64_t>(quick - TruncationMargin));
    const double high = static_cast<double>(static_cast<int64_t>(quick + TruncationMargin));
    whole = low;
    return low == high;
}

}  // namespace effects
