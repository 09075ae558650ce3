// The user's own settings: the configuration file with the window's defaults
// and where screenshots go, and the desktop's pictures folder.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Looks up an environment variable; null when it is not set.
using Environment = std::function<const char*(const char*)>;

// Where the user's folders are: the XDG base-directory rules (HOME,
// XDG_CONFIG_HOME, XDG_PICTURES_DIR), or Windows' (the profile folder in
// USERPROFILE, the settings under APPDATA, Pictures in the profile).
enum class FolderRules { Xdg, Windows };
#if defined(_WIN32)
inline constexpr FolderRules NativeFolders = FolderRules::Windows;
#else
inline constexpr FolderRules NativeFolders = FolderRules::Xdg;
#endif

// The settings the command line or the configuration file gives; unset (or
// empty) where it says nothing. Their keys and values are the option table's.
struct SettingValues {
    std::optional<bool> fullscreen;
    std::optional<bool> screenshotRaw;
    std::string screenshotDir;                 // empty: not set
    std::optional<int> volume;                 // percent, 0 to 100
    std::optional<std::string> windowScaling;  // auto, cpu or renderer
    std::optional<std::string> clipFormat;     // gif, webm, mkv or mp4
    std::optional<std::string> sound;          // a card as --sound names it, or detect
    std::optional<int> windowWidth;            // the window's size, with windowHeight
    std::optional<int> windowHeight;
    std::optional<bool> gentle;              // the picture kept to the three-flashes rule
    std::optional<std::string> audioDevice;  // SDL's name of an audio output device; empty: the default
};

struct UserConfig : SettingValues {
    // Where each setting given came from: "FILE:LINE", by the setting's name.
    std::map<std::string, std::string> origin;
};

// A whole number from min to max, in digits only; nullopt for anything else.
std::optional<int> parseBoundedNumber(const std::string& text, int min, int max);

// The window's size as "WxH": 320x240 up to 16384x16384.
bool parseWindowSize(const std::string& text, int& width, int& height);

// $XDG_CONFIG_HOME/dadado/dadado.conf, or ~/.config/dadado/dadado.conf; empty
// without either variable. On Windows %APPDATA%\dadado\dadado.conf.
std::string configPath(const Environment& env, FolderRules rules = NativeFolders);

// "key = value" lines; "#" starts a comment. The keys and what each takes are
// the option table's (host/options.h); screenshot-dir's "~/" is the home
// folder, and a relative folder is taken from it (on Windows the home is the
// profile folder). What cannot be understood is left out, with a warning
// naming the file and line.
UserConfig parseUserConfig(const std::string& text, const std::string& fileName, const Environment& env,
                           std::vector<std::string>& warnings, FolderRules rules = NativeFolders);

// Reads and parses the file; a missing file is no configuration and no warning.
UserConfig loadUserConfig(const std::string& path, const Environment& env, std::vector<std::string>& warnings,
                          FolderRules rules = NativeFolders);

// The user's pictures folder: $XDG_PICTURES_DIR, else the one
// ~/.config/user-dirs.dirs names; empty when neither names a folder that exists.
// On Windows the profile's Pictures folder, where it exists.
std::string picturesDir(const Environment& env, FolderRules rules = NativeFolders);
// The videos folder by the same rules: $XDG_VIDEOS_DIR, user-dirs.dirs, or
// the profile's Videos folder.
std::string videosDir(const Environment& env, FolderRules rules = NativeFolders);

// "yes"/"no" and their usual spellings; nullopt for anything else.
std::optional<bool> parseYesNo(const std::string& text);

}  // namespace host
