/*
 * Holds the fixed map of the show's scenes and the default module's cues, with the lookups over
 * them. Scenes, listening ranges and cues share one measure, the music key, so they can be
 * compared as plain numbers. A scene refers to the timeline by event index: sceneKey follows that
 * index to a key, and sceneAfter compares it with the number of events started. The name ties a
 * scene to its archive members and to what a caller asks for.
 */
#include "core/scenes.h"

#include <algorithm>
#include <string>

#include "core/timeline.h"
#include "data/members.h"
#include "platform/host.h"

namespace core {

namespace {

// Lets the tables be written as position and row: key(5, 0) is 5 * 64 = 320.
constexpr uint32_t key(uint32_t position, uint32_t row) { return platform::musicKey(position, row); }

// Where each effect has its sync hook installed: from its start (or the
// event that installs the hook) to the event that takes it away or replaces it.
constexpr KeyRange SwirlListens[] = {{key(5, 0), key(8, 0)}};
// The end is exclusive, so row 11:00 belongs to the tunnel alone, although both ranges name it.
constexpr KeyRange FigureListens[] = {{key(9, 0), key(11, 0)}};
constexpr KeyRange TunnelListens[] = {{key(11, 0), key(15, 0)}};
constexpr KeyRange FightListens[] = {{key(15, 0), key(25, 0)}};
constexpr KeyRange ChromeListens[] = {{key(25, 0), key(29, 0)}};
// Two stretches, because the scene does not listen during position 33. The second ends halfway
// through position 35, after the last slides cue at 35:24.
constexpr KeyRange SlidesListens[] = {{key(31, 0), key(33, 0)}, {key(34, 0), key(35, 32)}};
constexpr KeyRange CreditsListens[] = {{key(36, 0), key(41, 0)}};

// Kept in rising order of firstEvent, with the title first: sceneAfter takes the last entry that
// fits and falls back on the front one. The indices point into Timeline, so inserting or removing
// an event there shifts those of the scenes after it.
constexpr Scene SceneTable[] = {
    {"title", "the title picture, faded in and out before the music", -1, {}, nullptr},
    {"river", "the landscape with the rising silhouette", 0, {}, nullptr},
    {"rave", "the picture pulsing on the beat", 3, {}, nullptr},
    {"still", "the still picture", 16, {}, nullptr},
    {"swirl", "the swirling texture", 18, SwirlListens, "a white flash"},
    {"glow", "the glowing sprites", 20, {}, nullptr},
    {"figure", "the dancing figure", 22, FigureListens, "a swing of the swinging character"},
    {"tunnel", "the shaded text tunnel", 40, TunnelListens, "the next line of text"},
    {"fight", "the staged fight", 43, FightListens, "a dodge of the hopping fighter"},
    {"chrome", "the warped textures", 48, ChromeListens, "a white flash"},
    {"slides", "the slideshow with the hopping stone", 53, SlidesListens, "a hop of the stone"},
    {"credits", "the credits scroller", 66, CreditsListens, "the next line of the credits"},
};

// Values run from 1 to 146 without a gap, and every cue lies inside a listening range above. A cue
// moved out of them would no longer fall where its scene listens.
constexpr Cue CueTable[] = {
    {5, 16, 1},    {5, 32, 2},    {5, 48, 3},    {6, 0, 4},     {6, 16, 5},    {6, 32, 6},    {6, 48, 7},
    {7, 0, 8},     {7, 16, 9},    {7, 32, 10},   {7, 48, 11},   {9, 32, 12},   {10, 32, 13},  {11, 4, 14},
    {11, 10, 15},  {11, 16, 16},  {11, 22, 17},  {11, 28, 18},  {11, 36, 19},  {11, 44, 20},  {11, 52, 21},
    {11, 60, 22},  {12, 4, 23},   {12, 10, 24},  {12, 16, 25},  {12, 22, 26},  {12, 28, 27},  {12, 36, 28},
    {12, 44, 29},  {12, 52, 30},  {12, 60, 31},  {13, 4, 32},   {13, 10, 33},  {13, 16, 34},  {13, 22, 35},
    {13, 28, 36},  {13, 36, 37},  {13, 44, 38},  {13, 52, 39},  {13, 60, 40},  {14, 4, 41},   {14, 10, 42},
    {14, 16, 43},  {14, 22, 44},  {14, 28, 45},  {14, 36, 46},  {14, 44, 47},  {14, 52, 48},  {14, 60, 49},
    {15, 14, 50},  {15, 46, 51},  {16, 14, 52},  {16, 46, 53},  {17, 14, 54},  {17, 46, 55},  {18, 14, 56},
    {18, 46, 57},  {19, 14, 58},  {19, 46, 59},  {20, 14, 60},  {20, 46, 61},  {21, 14, 62},  {25, 16, 63},
    {25, 32, 64},  {25, 48, 65},  {26, 0, 66},   {26, 16, 67},  {26, 32, 68},  {27, 16, 69},  {27, 32, 70},
    {27, 48, 71},  {28, 0, 72},   {28, 16, 73},  {28, 32, 74},  {28, 48, 75},  {31, 8, 76},   {31, 16, 77},
    {31, 24, 78},  {31, 32, 79},  {31, 40, 80},  {31, 48, 81},  {31, 56, 82},  {32, 0, 83},   {32, 8, 84},
    {32, 16, 85},  {32, 24, 86},  {32, 32, 87},  {32, 40, 88},  {32, 48, 89},  {32, 56, 90},  {34, 8, 91},
    {34, 16, 92},  {34, 24, 93},  {34, 32, 94},  {34, 40, 95},  {34, 48, 96},  {34, 56, 97},  {35, 0, 98},
    {35, 8, 99},   {35, 16, 100}, {35, 24, 101}, {36, 4, 102},  {36, 10, 103}, {36, 16, 104}, {36, 22, 105},
    {36, 28, 106}, {36, 36, 107}, {36, 44, 108}, {36, 52, 109}, {36, 60, 110}, {37, 4, 111},  {37, 10, 112},
    {37, 16, 113}, {37, 22, 114}, {37, 28, 115}, {37, 36, 116}, {37, 44, 117}, {37, 52, 118}, {37, 60, 119},
    {38, 4, 120},  {38, 10, 121}, {38, 16, 122}, {38, 22, 123}, {38, 28, 124}, {38, 36, 125}, {38, 44, 126},
    {38, 52, 127}, {38, 60, 128}, {39, 4, 129},  {39, 10, 130}, {39, 16, 131}, {39, 22, 132}, {39, 28, 133},
    {39, 36, 134}, {39, 44, 135}, {39, 52, 136}, {39, 60, 137}, {40, 4, 138},  {40, 10, 139}, {40, 16, 140},
    {40, 22, 141}, {40, 28, 142}, {40, 36, 143}, {40, 44, 144}, {40, 52, 145}, {40, 60, 146},
};

}  // namespace

// Views of the tables above, which last as long as the program, so pointers to a Scene taken from
// here stay valid.
const std::span<const Scene> Scenes = SceneTable;
const std::span<const Cue> DefaultCues = CueTable;

// Goes by the scene's name, so renaming a scene also affects which members are found for it.
std::vector<const char*> sceneMembers(const Scene& scene)
{
    std::vector<const char*> names;
    for (const data::MemberInfo& m : data::MemberTable)
        if (data::shownIn(m, scene.name)) names.push_back(m.name);
    return names;
}

// Compares the whole name, case included; an empty or shortened name gives null.
const Scene* findScene(std::string_view name)
{
    for (const Scene& scene : Scenes)
        if (name == scene.name) return &scene;
    return nullptr;
}

// The title's -1 must be caught first, as it would index in front of Timeline.
uint32_t sceneKey(const Scene& scene)
{
    if (scene.firstEvent < 0) return 0;
    const TimelineEvent& event = Timeline[scene.firstEvent];
    return key(event.order, event.row);
}

// An event has started once its index is below the count. With 17 started, event 16 makes it
// "still", as "swirl" waits for event 18; with none started the title remains. The sign is tested
// before the cast, which would turn -1 into a huge number.
const Scene& sceneAfter(uint32_t eventsStarted)
{
    const Scene* showing = &Scenes.front();
    for (const Scene& scene : Scenes)
        if (scene.firstEvent >= 0 && static_cast<uint32_t>(scene.firstEvent) < eventsStarted) showing = &scene;
    return *showing;
}

// Built on the first call and kept in a static string, so the returned pointer stays valid for
// later messages.
const char* sceneNameList()
{
    static const std::string list = [] {
        std::string names;
        for (const Scene& scene : Scenes) names += (names.empty() ? "" : ", ") + std::string(scene.name);
        return names;
    }();
    return list.c_str();
}

// Key 704, row 11:00, is outside the figure's range and inside the tunnel's. With no ranges the
// answer is false.
bool keyIn(std::span<const KeyRange> ranges, uint32_t key)
{
    return std::any_of(ranges.begin(), ranges.end(), [key](const KeyRange& r) { return key >= r.from && key < r.to; });
}

}  // namespace core
