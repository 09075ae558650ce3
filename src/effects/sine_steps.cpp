/*
 * Fills the step tables once, on first use, and hands out references to them, so that a SineSteps
 * needs just one sin and one cos of its base.
 */
#include "effects/sine_steps.h"

#include <cmath>

namespace effects {

namespace {

StepAngles angles(double step)
{
    StepAngles a{};
    for (int i = 0; i < 256; ++i) {
        a.sine[i] = std::sin(static_cast<double>(i) * step);
        a.cosine[i] = std::cos(static_cast<double>(i) * step);
    }
    return a;
}

}  // namespace

const StepAngles& ringPhases()
{
    static const StepAngles phases = angles(1.0 / 120.0);
    return phases;
}

const StepAngles& rowPhases()
{
    static const StepAngles phases = angles(4.0 * 0.02454369260617026);  // pi / 32
    return phases;
}

// The steps table is kept by reference and must outlive this object.
SineSteps::SineSteps(double base, const StepAngles& steps)
    : sinBase_(std::sin(base)), cosBase_(std::cos(base)), steps_(steps)
{
}

}  // namespace effects
