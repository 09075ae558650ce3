// What a file is, from its bytes alone: the show's music, the show's archive,
// or something else with a name a user will recognise. Used wherever a file
// arrives under a name that may not match what it holds (module.xm, dropped
// files on the page).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace data {

enum class FileKind {
    Module,   // a module the sound kit plays (any format its player reads)
    Archive,  // an archive of the show's own layout
    Png,      // a PNG picture
    Other,    // anything else, described in `what` where it is known
};

struct FileIdentity {
    FileKind kind = FileKind::Other;
    // In words, for messages: "a Scream Tracker 3 module", "a dadado
    // archive", "a PNG picture", "an empty file", "a file of no kind the show
    // knows".
    std::string what;
    // A module's format as the player names it ("Impulse Tracker"); empty
    // for the rest.
    std::string format;
};

FileIdentity identifyFile(std::span<const uint8_t> bytes);

// The module formats the show plays, for messages.
extern const char* const PlayableModuleFormats;

}  // namespace data
