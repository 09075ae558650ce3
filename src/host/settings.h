// The window's and the sound's settings in force: each from the command line,
// else the configuration file, else its default; and a report of them, with
// where each came from, that reads back as a configuration file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/user_config.h"
#include "host/window/window_host.h"
#include "host/window_state.h"
#include "platform/soundkit/soundkit.h"

namespace host {

// What the command line said; unset (or empty) where it said nothing. Its
// screenshot-dir is as given, taken from the folder the program started in.
using CommandLineSettings = SettingValues;

struct Setting {
    std::string name;
    std::string value;
    std::string origin;  // "command line", "FILE:LINE", "default", ...
    // Only the state file holds it: no configuration key, so the report
    // shows it as a comment.
    bool remembered = false;
};

// What the settings decide beyond the window's and the sound kit's options.
struct ViewSettings {
    bool gentle = false;  // the picture kept to the three-flashes rule
};

// Fills in the window's options, the sound kit's card and the view; `here`
// is the folder the program was started in. How the window was left last
// (`remembered`) comes after the command line and the configuration file.
std::vector<Setting> applySettings(const CommandLineSettings& given, const UserConfig& config,
                                   const RememberedWindow& remembered, const Environment& env, const std::string& here,
                                   WindowOptions& window, platform::SoundkitSettings& sound, ViewSettings& view);

// One "name = value  # origin" line each.
std::string formatSettings(const std::vector<Setting>& settings);

}  // namespace host
