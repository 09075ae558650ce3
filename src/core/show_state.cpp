/*
 * Puts the whole program back to its starting state by calling each module's own reset and
 * clearing the shared tables directly. The sound side goes first, then the PC and the timeline,
 * then graphics, scene and archive, and the effects last.
 */
#include "core/show_state.h"

#include <algorithm>
#include <iterator>

#include "core/precalc.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "data/archive.h"
#include "effects/advice.h"
#include "effects/analtext.h"
#include "effects/cool.h"
#include "effects/credits.h"
#include "effects/fight.h"
#include "effects/figure.h"
#include "effects/glow.h"
#include "effects/mushroom.h"
#include "effects/rave.h"
#include "effects/slides.h"
#include "effects/still.h"
#include "effects/textured.h"
#include "gfx/mapfill.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"
#include "scene3d/scene.h"

namespace core {

void resetShowState()
{
    // The sound kit first: closing it stops the timer that calls into the rest.
    platform::soundkitReset();
    // Drops the module and player pointers without freeing them, so it has to follow
    // soundkitReset.
    musicReset();
    platform::pcReset();  // the VGA, the console's keys and text screen with it
    timingReset();
    timelineReset();

    gfx::screenReset();
    gfx::textReset();
    gfx::FontPicture = data::Picture{};
    std::fill(std::begin(gfx::ColumnShiftTable), std::end(gfx::ColumnShiftTable), 0);
    std::fill(std::begin(gfx::RowShiftTable), std::end(gfx::RowShiftTable), 0);
    // Emptied rather than zeroed, as the maps are before precalcTables runs. Two loops are needed
    // because the element types differ, and one list cannot hold both kinds of pointer.
    for (auto* map : {&RadiusMap, &ShadeLevelMap, &DepthMap}) map->clear();
    for (auto* map : {&AngleMap, &AngleMap4}) map->clear();

    scene3d::sceneReset();
    data::closeArchive();

    // A new effect that keeps state needs its reset in this list, or a second show would start
    // with what the first left.
    for (void (*reset)() : {effects::adviceReset, effects::mushroomReset, effects::raveReset, effects::stillReset,
                            effects::texturedReset, effects::glowReset, effects::figureReset, effects::analtextReset,
                            effects::fightReset, effects::coolReset, effects::slidesReset, effects::creditsReset})
        reset();
}

}  // namespace core
