/*
 * Scripts the whole show as constant data: a list of song positions, each with a parameterless
 * function to call there. The records stand in ascending order of song order and row, and
 * runTimeline walks them until a key is pressed or it meets the record with no function. Effects
 * are brought in by one record and taken out by a later one, so the hand-over between scenes rests
 * on the sequence of records.
 */
#include "core/timeline.h"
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
#include "gfx/screen.h"

namespace core {

using namespace effects;
using gfx::startFadeIn;
using gfx::startFadeOut;
using gfx::startFastFadeOut;

// Records at one position count in listed sequence: at order 4, row 0, raveStop stands before
// stillStart, so the old scene ends before the next begins. Adding or removing an event means
// changing TimelineLength too; with too few initialisers the tail would fill with null functions,
// which read as end records.
const TimelineEvent Timeline[TimelineLength + 1] = {
    {0, 0, mushroomStart},  {0, 0, startFadeIn},        {1, 0, mushroomStop},     {1, 0, raveStart},
    {1, 16, ravePulse},     {1, 32, ravePulse},         {1, 48, ravePulse},       {1, 60, raveGlitch},
    {2, 16, ravePulse},     {2, 32, ravePulse},         {2, 48, ravePulse},       {2, 60, raveGlitch},
    {3, 16, ravePulse},     {3, 32, ravePulse},         {3, 48, ravePulse},       {4, 0, raveStop},
    {4, 0, stillStart},     {5, 0, stillStop},          {5, 0, texturedStart},    {8, 0, texturedStop},
    {8, 0, glowStart},      {9, 0, glowStop},           {9, 0, figureStart},      {9, 0, figureBeat},
    {9, 8, figureBeat},     {9, 16, figureBeat},        {9, 24, figureBeat},      {9, 32, figureBeat},
    {9, 40, figureBeat},    {9, 48, figureBeat},        {9, 56, figureBeat},      {10, 0, figureBeat},
    {10, 8, figureBeat},    {10, 16, figureBeat},       {10, 24, figureBeat},     {10, 32, figureBeat},
    {10, 40, figureBeat},   {10, 48, figureBeat},       {10, 56, figureBeat},     {11, 0, figureStop},
    {11, 0, analtextStart}, {11, 0, startFadeIn},       {15, 0, analtextStop},    {15, 0, fightStart},
    {17, 0, fightAdvance},  {21, 32, fightGrow},        {23, 27, fightFinish},    {25, 0, fightStop},
    {25, 0, coolStart},     {26, 49, startFastFadeOut}, {27, 0, coolSwitch},      {27, 0, startFadeIn},
    {29, 0, coolStop},      {29, 0, slidesShowOpas1},   {30, 0, slidesDropOpas1}, {30, 0, slidesShowKaikki},
    {31, 0, slidesIdle},    {31, 0, slidesStartOpas2},  {33, 0, slidesDropOpas2}, {33, 0, slidesShowHomeboy},
    {34, 0, slidesHalt},    {34, 0, slidesStartSolmu},  {35, 32, slidesHalt},     {35, 32, slidesShowIdiot},
    {35, 32, startFadeOut}, {36, 0, slidesHalt},        {36, 0, creditsStart},    {36, 0, startFadeIn},
    {41, 0, creditsStop},   {41, 0, nullptr},
};

}  // namespace core
