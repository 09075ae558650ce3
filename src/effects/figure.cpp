/*
 * Draws a background that changes with figureBeat, a standing character A and a character B that
 * swings in on a sync. figureOnSync restarts tick counter B, which places character B along
 * ApproachPath and back. When that counter reaches 64 the hit lands: figureFrame sets knockedFlag
 * and restarts counter C, which slides A along KnockPath until it is no longer drawn. The hit
 * happens once, as only figureReset clears knockedFlag.
 */
#include "effects/figure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/timeline.h"
#include "core/timing.h"
#include "data/members.h"
#include "data/picture.h"
#include "gfx/blit.h"
#include "gfx/screen.h"
#include "platform/host.h"

namespace effects {

// Indexed by beatStep; each even step returns to frame 0.
const int32_t FigureFrameSequence[8] = {0, 1, 0, 2, 0, 3, 0, 3};
int32_t ApproachPath[64];
int32_t KnockPath[64];

namespace {

data::Picture characterA;
data::Picture characterB;
data::Picture frames[4];

int32_t beatStep = 0;
// Stays set after the first sync; a swing ends because its tick count passes 127.
volatile uint32_t swingFlag = 0;
uint32_t knockedFlag = 0;

constexpr int32_t CharacterAX = 121;
constexpr int32_t CharacterBY = 75;

// A picture whose pixels really hold width x height bytes; a released or
// short one is not drawn.
bool drawable(const data::Picture& p)
{
    return !p.empty() && p.width > 0 && p.height > 0 &&
           p.pixels.size() >= static_cast<size_t>(p.width) * static_cast<size_t>(p.height);
}

void blitOpaque(const data::Picture& p, int32_t x, int32_t y)
{
    if (drawable(p)) gfx::blitOpaque(x, y, p.width, p.height, p.pixels.data());
}

void blitKeyed(const data::Picture& p, int32_t x, int32_t y)
{
    if (drawable(p)) gfx::blitKeyed(x, y, p.width, p.height, p.pixels.data());
}

}  // namespace

void figureFrame()
{
    gfx::presentFrame();
    std::memset(gfx::BackBuffer, 255, platform::ScreenBytes);

    // Drawn before the characters, which go on top of it.
    blitOpaque(frames[FigureFrameSequence[beatStep]], 0, 0);

    if (knockedFlag == 0) {
        blitOpaque(characterA, CharacterAX, 0);
    } else if (core::tickCountC < 63) {
        blitOpaque(characterA, CharacterAX + KnockPath[core::tickCountC], 0);
    }

    // One copy serves both the range test and the index, so a tick in between cannot push the
    // index out of the table.
    const uint32_t t = core::tickCountB;
    if (t < 128 && swingFlag == 1) {
        // The way back reads the same path in reverse: tick 64 uses entry 63 and tick 127 uses
        // entry 0.
        const int32_t x = t < 64 ? ApproachPath[t] : ApproachPath[127 - t];
        blitKeyed(characterB, x, CharacterBY);
    }

    // The hit reads the counter afresh: the sync callback may have reset it.
    if (swingFlag == 1 && core::tickCountB >= 64 && knockedFlag == 0) {
        // Restarted so that the slide begins at KnockPath[0], which is 0, and A does not jump. A
        // was already drawn above, so it moves from the next frame on.
        core::tickCountC = 0;
        knockedFlag = 1;
    }
}

void figureOnSync()
{
    // A sync in the middle of a swing sends B back to the start of its path.
    swingFlag = 1;
    core::tickCountB = 0;
}

void figureLoad()
{
    data::loadPicture(characterA, data::member::FigureStanding);
    data::loadPicture(characterB, data::member::FigureSwinging);
    for (int i = 0; i < 4; ++i) data::loadPicture(frames[i], data::member::FigureFrames[i]);
}

void figureStart()
{
    if (characterA.hasPalette()) {
        data::uploadPicturePalette(characterA);
        data::usePicturePalette(characterA);
    }
    core::setFrameHandler(figureFrame);
    core::setSyncHook(figureOnSync);
    for (int i = 0; i < 64; ++i) {
        const double d = 150.0 * (0.000244140625 * static_cast<double>(i * i));
        // The offset is subtracted before truncating toward zero: entry 32 is 37.5 - 190 = -152.5,
        // stored as -152, while KnockPath holds 37.
        ApproachPath[i] = static_cast<int32_t>(d - 190.0);
        KnockPath[i] = static_cast<int32_t>(d);
    }
    core::tickCountC = 0;
    core::tickCountB = 0;
}

// The mask wraps the step over the 8 entries of FigureFrameSequence.
void figureBeat() { beatStep = (beatStep + 1) & 7; }

void figureStop()
{
    std::memset(gfx::BackBuffer, 0, platform::ScreenBytes);
    core::setSyncHook(nullptr);
    // The frame handler and the four background frames are left alone; drawable makes figureFrame
    // skip the two released characters.
    data::releasePicture(characterA);
    data::releasePicture(characterB);
}

int32_t figureBeatStep() { return beatStep; }

void figureReset()
{
    beatStep = 0;
    swingFlag = 0;
    knockedFlag = 0;
    for (auto* p : {&characterA, &characterB, &frames[0], &frames[1], &frames[2], &frames[3]}) *p = data::Picture{};
    std::fill(std::begin(ApproachPath), std::end(ApproachPath), 0);
    std::fill(std::begin(KnockPath), std::end(KnockPath), 0);
}

}  // namespace effects
