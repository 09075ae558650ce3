/*
 * Stages two sprites over a background: fighter K hops and ducks left on a sync, while fighter T
 * walks in from the left, grows and finally drives K out to the right. The cue functions and the
 * sync hook mostly just set flags; fightFrame does the moving. Tick counter C times the hop, B the
 * dodge or the growth, and A the number of movement steps. fightLoad must run before fightStart,
 * which takes the palette from K.
 */
#include "effects/fight.h"

#include <algorithm>
#include <cstring>

#include "core/timeline.h"
#include "core/timing.h"
#include "data/members.h"
#include "data/picture.h"
#include "gfx/blit.h"
#include "gfx/scaled.h"
#include "gfx/screen.h"
#include "platform/host.h"

namespace effects {

// A parabola, 50 * v * v / 4096 with v the distance from entry 64. fightFrame adds it to 60, so a
// larger value is lower on screen: y is 110 at tick 0, 72 at tick 8 and 60 at tick 16.
int32_t HopTable[128];

namespace {

data::Picture fighterK;
data::Picture fighterT;
data::Picture background;

// fightStart leaves the position and the flags below as they are; fightReset puts them back.
float centreX = -24.0f;
const float baseScale = 0.5f;
int32_t exitOffset = 0;
uint32_t advanceFlag = 0;
uint32_t growFlag = 0;
uint32_t finishFlag = 0;
uint32_t exitFlag = 0;
volatile uint32_t dodgeFlag = 0;

constexpr int32_t KHome = 110;
// K is no longer drawn from this x on, which an exitOffset of 206 reaches after 103 steps.
constexpr int32_t KGone = 316;

// The keyed blit gets a bare pointer and a size, so a picture with too few pixels has to be
// rejected here.
bool drawable(const data::Picture& p)
{
    return !p.empty() && p.width > 0 && p.height > 0 &&
           p.pixels.size() >= static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
}

}  // namespace

void fightLoad()
{
    data::loadPicture(fighterK, data::member::FighterHopping);
    data::loadPicture(fighterT, data::member::FighterWalking);
    data::loadPicture(background, data::member::FightBackground);
}

void fightStart()
{
    std::memset(gfx::BackBuffer, 0, platform::ScreenBytes);
    if (fighterK.hasPalette()) {
        data::uploadPicturePalette(fighterK);
        data::usePicturePalette(fighterK);
    }
    core::setFrameHandler(fightFrame);
    core::setSyncHook(fightOnSync);
    for (int i = 0; i < 128; ++i) {
        const float v = static_cast<float>(i <= 64 ? 64 - i : i - 64);
        const double vd = static_cast<double>(v);
        HopTable[i] = static_cast<int32_t>(50.0 * (vd * vd * 0.000244140625));
    }
    core::tickCountC = 0;
    core::tickCountB = 0;
    core::tickCountA = 0;
}

void fightAdvance() { advanceFlag = 1; }

void fightGrow()
{
    // From here B measures the growth, and fightOnSync returns early so that a sync cannot restart
    // it.
    growFlag = 1;
    core::tickCountB = 0;
}

// Takes effect only once fightAdvance has been called too, as fightFrame tests it inside that
// branch.
void fightFinish() { finishFlag = 1; }

void fightStop() { data::releasePicture(fighterK); }

void fightOnSync()
{
    if (growFlag != 0) return;
    core::tickCountB = 0;
    dodgeFlag = 1;
}

void fightFrame()
{
    gfx::presentFrame();
    data::drawPicture(background);

    uint32_t t = core::tickCountC;
    // Keeps the index below at 124 or less, inside the 128 entries.
    if (t >= 32) {
        core::tickCountC = 0;
        t = 0;
    }
    const int32_t y = 60 + HopTable[4 * t];

    // Growing cancels a running dodge, because both are timed by B.
    if (growFlag == 1) dodgeFlag = 0;

    if (drawable(fighterK)) {
        if (dodgeFlag == 0) {
            const int32_t x = exitOffset + KHome;
            if (x < KGone) gfx::blitKeyed(x, y, fighterK.width, fighterK.height, fighterK.pixels.data());
        } else {
            const int32_t b = static_cast<int32_t>(core::tickCountB);
            // Out for 12 ticks and back for 12: ticks 6 and 18 both give e = 6 and x = 86, and the
            // far point at tick 12 is x = 62.
            const int32_t e = b < 12 ? b : 24 - b;
            gfx::blitKeyed(KHome - 4 * e, y, fighterK.width, fighterK.height, fighterK.pixels.data());
        }
    }

    float s = baseScale;
    if (growFlag == 1) {
        // From 0.5 to full size in 200 ticks; tick 100 gives 0.75. The limit below holds it at 1.
        s = static_cast<float>(static_cast<double>(s) + static_cast<double>(core::tickCountB) * 0.0025);
        if (!(s < 1.0f)) s = 1.0f;
    }
    if (drawable(fighterT))
        gfx::drawZoomedPicture(centreX, 100.0f, static_cast<int32_t>(static_cast<double>(s) * 65536.0), fighterT);

    if (dodgeFlag == 1 && core::tickCountB > 24) {
        core::tickCountB = 0;
        dodgeFlag = 0;
    }

    // Every refresh since the last frame is applied; one that arrives between
    // the read and the reset is lost.
    const int32_t n = static_cast<int32_t>(core::tickCountA);
    core::tickCountA = 0;
    // Read once, so that all steps of this frame follow the same cues.
    const uint32_t advance = advanceFlag;
    const uint32_t finish = finishFlag;
    for (int32_t i = 0; i < n; ++i) {
        if (advance == 1) {
            // T takes 128 steps from -24 to 40 and waits there. After fightFinish it needs 10 more
            // to reach 60, and the step after that starts K's exit.
            if (finish == 0) {
                if (centreX < 40.0f) centreX += 0.5f;
            } else if (centreX < 60.0f) {
                centreX += 2.0f;
            } else {
                exitFlag = 1;
            }
        }
        if (exitFlag == 1) exitOffset += 2;
    }
}

FightState fightState() { return {centreX, exitOffset, dodgeFlag, exitFlag}; }

void fightReset()
{
    centreX = -24.0f;
    exitOffset = 0;
    advanceFlag = growFlag = finishFlag = exitFlag = 0;
    dodgeFlag = 0;
    fighterK = data::Picture{};
    fighterT = data::Picture{};
    background = data::Picture{};
    std::fill(std::begin(HopTable), std::end(HopTable), 0);
}

}  // namespace effects
