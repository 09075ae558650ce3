// The scene map: the show's timeline as a viewer sees it. Each scene has a
// plain name, the timeline event that starts it, the archive members it shows
// (from the member table, data/members.h), and the stretches of music where it listens for sync commands. The default
// module's own cues are kept here too, for the tool that adds them to a
// module of the user's.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace core {

// A stretch of music keys (position * 64 + row), from `from` up to but not
// including `to`.
struct KeyRange {
    uint32_t from;
    uint32_t to;
};

struct Scene {
    const char* name;                   // what --from, --to and --list-scenes call it
    const char* what;                   // in words
    int firstEvent;                     // the Timeline event that starts it; -1 for the title, shown before the music
    std::span<const KeyRange> listens;  // where its sync hook is installed
    const char* cue;                    // what a sync command does there; null where it does not listen
};

extern const std::span<const Scene> Scenes;

// The archive members the scene shows, in the member table's order.
std::vector<const char*> sceneMembers(const Scene& scene);
// The scene of that name (exactly as listed), or null.
const Scene* findScene(std::string_view name);
// Its start as a music key (order * 64 + row of its first event); 0 for the title.
uint32_t sceneKey(const Scene& scene);
// The scene showing once the timeline has started `eventsStarted` events.
const Scene& sceneAfter(uint32_t eventsStarted);
// The scene names, comma-separated, for messages.
const char* sceneNameList();

struct Cue {
    uint8_t position;
    uint8_t row;
    uint8_t value;
};
// Every sync command of the default module, in song order.
extern const std::span<const Cue> DefaultCues;

// Whether `key` lies in one of the ranges.
bool keyIn(std::span<const KeyRange> ranges, uint32_t key);

}  // namespace core
