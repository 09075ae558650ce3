// The user's own settings: the configuration file with the window's defaults
// and where screenshots go, and the desktop's pictures folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Looks up an environment variable; null when it is not set.
using Environment = std::function<const char*(const char*)>;

struct UserConfig {
    std::optional<bool> fullscreen;
    std::optional<bool> screenshotRaw;
    std::string screenshotDir;  // empty: not set
};

// $XDG_CONFIG_HOME/dadado/dadado.conf, or ~/.config/dadado/dadado.conf; empty
// without either variable.
std::string configPath(const Environment& env);

// "key = value" lines; "#" starts a comment. Keys: fullscreen, screenshot-raw
// (yes/no), screenshot-dir (a folder; "~/" is the home folder, a relative one
// is taken from it). What cannot be understood is left out, with a warning
// naming the file and line.
UserConfig parseUserConfig(const std::string& text, const std::string& fileName, const Environment& env,
                           std::vector<std::string>& warnings);

// Reads and parses the file; a missing file is no configuration and no warning.
UserConfig loadUserConfig(const std::string& path, const Environment& env, std::vector<std::string>& warnings);

// The user's pictures folder: $XDG_PICTURES_DIR, else the one
// ~/.config/user-dirs.dirs names; empty when neither names a folder that exists.
std::string picturesDir(const Environment& env);

// "yes"/"no" and their usual spellings; nullopt for anything else.
std::optional<bool> parseYesNo(const std::string& text);

}  // namespace host
