// dadado-pack cue: a user's XM module with the default show's cues added on
// a channel of their own, every note and effect of the user's left as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct CueResult {
    std::vector<uint8_t> module;        // the module with the cues
    int channel = 0;                    // the channel they are on, 1-based
    int channels = 0;                   // the channels it has now
    int added = 0;                      // cues written
    std::vector<std::string> cued;      // scenes given the default cues
    std::vector<std::string> ownCues;   // scenes whose cues the module already had, left alone
    std::vector<std::string> notes;     // what the cues will not reach, and why
};

// False with `error` set when the file is not an XM module this can add to.
bool addCues(const std::vector<uint8_t>& xm, CueResult& result, std::string& error);

}  // namespace pack
