// dadado-pack cue: a user's XM module with the default show's cues added,
// each in a fully empty cell of the row that needs it, every note, effect
// and level of the user's left as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct CueResult {
    std::vector<uint8_t> module;       // the module with the cues
    std::vector<int> cueChannels;      // the channels the cues are on, 1-based, in order
    int channels = 0;                  // the channels it has now
    int channelsAdded = 0;             // of them, added for rows that had no empty cell
    int added = 0;                     // cues written
    int patternCopies = 0;             // patterns copied for positions that want other cues
    std::vector<std::string> cued;     // scenes given the default cues
    std::vector<std::string> ownCues;  // scenes whose cues the module already had, left alone
    std::vector<std::string> notes;    // what the cues will not reach, and why
};

// False with `error` set when the file is not an XM module this can add to,
// or when some row has no empty cell and no channel can be added.
bool addCues(const std::vector<uint8_t>& xm, CueResult& result, std::string& error);

}  // namespace pack
