// How the window was left at the end of the last run (its size and place,
// fullscreen, the volume and the mute), kept in a state file of the
// program's own: $XDG_STATE_HOME/dadado/state, or ~/.local/state/dadado/state;
// on Windows %LOCALAPPDATA%\dadado\state. It is never the configuration file,
// which is the user's: what that file or the command line says comes first.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/user_config.h"
#include "host/window/window_host.h"

namespace host {

struct RememberedWindow {
    std::optional<int> width, height;
    std::optional<int> x, y;
    std::optional<bool> fullscreen;
    std::optional<int> volume;
    std::optional<bool> muted;
    // "FILE:LINE" by the setting's name.
    std::map<std::string, std::string> origin;
};

// Empty when neither variable says where.
std::string statePath(const Environment& env, FolderRules rules = NativeFolders);

// The file's lines; a file that is not wholly understood is damaged and
// counts for nothing, with a note in `warning`.
RememberedWindow parseWindowState(const std::string& text, const std::string& fileName, std::string& warning);

// Reads the file; a missing one is nothing remembered, and no note.
RememberedWindow loadWindowState(const std::string& path, std::string& warning);

// The file's text for how the window was left.
std::string formatWindowState(const WindowState& state);

// Writes it through the program's writer, making the folder; false with
// `error` on failure.
bool saveWindowState(const std::string& path, const WindowState& state, std::string& error);

}  // namespace host
