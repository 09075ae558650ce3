/*
 * Finds the configuration file, parses it into settings with the origin of each, and finds the
 * desktop's pictures and videos folders. Environment variables come through the lookup passed in,
 * and the folder rules are passed down from call to call, so the helpers share no state.
 * configPath gives the path that loadUserConfig reads, and parseUserConfig hands each value to its
 * option table entry. Trouble in the file becomes a warning and the rest still counts; folders
 * that cannot be used come back as empty strings.
 */
#include "host/user_config.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/options.h"
#include "system/input_file.h"
#include "system/terminal.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// A configuration is a few lines; anything much bigger is not one.
constexpr std::uintmax_t ConfigSizeLimit = 64 * 1024;

// The carriage return is in the set so that lines ending in CR LF parse like the others. A blank
// text has no first character to keep and must return early. For " ab\r", a is 1 and b is 2, so
// two characters are kept.
std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::string variable(const Environment& env, const char* name)
{
    // A std::string must not be built from null. After this, a variable that is unset and one that
    // is set but empty look the same.
    const char* v = env(name);
    return v ? std::string(v) : std::string();
}

// An absolute path by the rules: from the root, or on Windows also from a
// drive ("C:\\", "C:/") or a share ("\\\\server").
bool absolute(const std::string& path, FolderRules rules)
{
    if (!path.empty() && path[0] == '/') return true;
    if (rules != FolderRules::Windows) return false;
    const auto slash = [](char c) { return c == '\\' || c == '/'; };
    if (path.size() >= 2 && slash(path[0]) && slash(path[1])) return true;
    // All three characters are needed: "C:shots" has no slash after the colon, so it counts as
    // relative. The size test guards the indexing, and the cast keeps isalpha from being given a
    // negative value.
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' && slash(path[2]);
}

char separator(FolderRules rules) { return rules == FolderRules::Windows ? '\\' : '/'; }

// The home folder: HOME, or on Windows the profile folder (empty when it is
// not absolute).
std::string homeDir(const Environment& env, FolderRules rules)
{
    if (rules != FolderRules::Windows) return variable(env, "HOME");
    const std::string home = variable(env, "USERPROFILE");
    return absolute(home, rules) ? home : std::string();
}

// XDG_CONFIG_HOME, or ~/.config; empty when neither can be known. A relative
// XDG_CONFIG_HOME is invalid and ignored, as the base-directory rules say.
// On Windows the roaming application data folder, APPDATA.
std::string configHome(const Environment& env, FolderRules rules)
{
    if (rules == FolderRules::Windows) {
        const std::string appData = variable(env, "APPDATA");
        return absolute(appData, rules) ? appData : std::string();
    }
    const std::string xdg = variable(env, "XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg;
    const std::string home = variable(env, "HOME");
    return home.empty() ? std::string() : home + "/.config";
}

// On failure text is left untouched and the reason is dropped; callers either word their own
// warning or carry on without the file.
bool readSmallFile(const std::string& path, std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string ignored;
    if (!sys::readWholeFile(path, bytes, ConfigSizeLimit, ignored)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

}  // namespace

// The match is exact and minds case, so "Yes" gives nullopt.
std::optional<bool> parseYesNo(const std::string& text)
{
    for (const char* yes : {"yes", "true", "on", "1"})
        if (text == yes) return true;
    for (const char* no : {"no", "false", "off", "0"})
        if (text == no) return false;
    return std::nullopt;
}

// A whole number from min to max, nothing else.
std::optional<int> parseBoundedNumber(const std::string& text, int min, int max)
{
    // Six digits at most keep atoi well inside the range of int. Signs and spaces fail the digit
    // test; leading zeros pass, so "007" is 7.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int v = std::atoi(text.c_str());
    if (v < min || v > max) return std::nullopt;
    return v;
}

bool parseWindowSize(const std::string& text, int& width, int& height)
{
    // The split is at the first "x": "640x480x2" leaves "480x2" as the height, which is not a
    // number. The outputs are written only once both halves are good, so a failed call changes
    // neither.
    const size_t x = text.find('x');
    if (x == std::string::npos) return false;
    const std::optional<int> w = parseBoundedNumber(text.substr(0, x), 320, 16384);
    const std::optional<int> h = parseBoundedNumber(text.substr(x + 1), 240, 16384);
    if (!w || !h) return false;
    width = *w;
    height = *h;
    return true;
}

std::string configPath(const Environment& env, FolderRules rules)
{
    const std::string base = configHome(env, rules);
    const char sep = separator(rules);
    return base.empty() ? std::string() : base + sep + "dadado" + sep + "dadado.conf";
}

UserConfig parseUserConfig(const std::string& text, const std::string& fileName, const Environment& env,
                           std::vector<std::string>& warnings, FolderRules rules)
{
    const char* homeVariable = rules == FolderRules::Windows ? "USERPROFILE" : "HOME";
    UserConfig config;
    std::istringstream in(text);
    std::string line;
    // The count goes up on blank and comment lines too, so that warnings and origins name the line
    // an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        // The first "#" ends the line wherever it stands, even inside quotes.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        // What the file says is quoted shortened, and never raw to the terminal.
        const std::string where = sys::printable(fileName, 1000) + ":" + std::to_string(number) + ": ";
        // Only the first "=" separates: "a = b=c" has the value "b=c".
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            warnings.push_back(where + "not a \"setting = value\" line; left out");
            continue;
        }
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));
        const OptionEntry* entry = findConfigKey(key);
        if (!entry) {
            warnings.push_back(where + "unknown setting \"" + sys::printable(key, 60) + "\"; left out");
            continue;
        }
        // The entry stores the value before the folder is resolved, so the earlier one is kept to
        // go back to. With no home folder, "/shots" followed by a later "~/other" leaves "/shots"
        // in force, with the origin of its own line.
        const std::string before = config.screenshotDir;
        // An empty answer means the value was taken; otherwise the text says what the key accepts
        // and goes into the warning.
        if (const std::string takes = entry->setting(config, value); !takes.empty()) {
            warnings.push_back(where + key + " takes " + takes + ", not \"" + sys::printable(value, 60) +
                               "\"; left out");
            continue;
        }
        if (key == "screenshot-dir") {
            // The file's folders are the user's: "~/" is the home folder, and a
            // relative folder is taken from it.
            const std::string home = homeDir(env, rules);
            const std::string noHome = std::string(" without a home folder (") + homeVariable +
                                       " is not set); left out";
            std::string& dir = config.screenshotDir;
            // Only "~" alone or before a slash means the home folder. "~other/shots" is taken as a
            // relative folder of that name.
            if (dir == "~" || dir.compare(0, 2, "~/") == 0 ||
                (rules == FolderRules::Windows && dir.compare(0, 2, "~\\") == 0)) {
                if (home.empty()) {
                    warnings.push_back(where + "\"~\"" + noHome);
                    dir = before;
                    continue;
                }
                // Dropping just the "~" keeps the slash after it: with the home /home/me,
                // "~/shots" becomes /home/me/shots.
                dir = home + dir.substr(1);
            } else if (!absolute(dir, rules)) {
                if (home.empty()) {
                    warnings.push_back(where + "a relative folder" + noHome);
                    dir = before;
                    continue;
                }
                dir = home + separator(rules) + dir;
            }
        }
        // Only accepted lines get here, and a repeated key takes the origin of its last accepted
        // line. The file name goes in raw, unlike in the warnings; formatSettings makes it
        // printable when it is shown.
        config.origin[key] = fileName + ":" + std::to_string(number);
    }
    return config;
}

UserConfig loadUserConfig(const std::string& path, const Environment& env, std::vector<std::string>& warnings,
                          FolderRules rules)
{
    std::error_code ec;
    // An empty path is what configPath gives when no base folder is known. A failed check also
    // counts as a missing file, so neither case warns.
    if (path.empty() || !fs::exists(path, ec)) return {};
    std::string text;
    if (!readSmallFile(path, text)) {
        warnings.push_back(sys::printable(path, 1000) +
                           ": cannot be read as a configuration (not a file, unreadable, or over 64 KiB); "
                           "left out");
        return {};
    }
    return parseUserConfig(text, path, env, warnings, rules);
}

namespace {

// One of the desktop's own folders: `variable` of the user-dirs rules, or
// `windowsName` in the profile folder on Windows.
std::string desktopFolder(const Environment& env, FolderRules rules, const std::string& variableName,
                          const char* windowsName)
{
    if (rules == FolderRules::Windows) {
        const std::string home = homeDir(env, rules);
        if (home.empty()) return {};
        const std::string folder = (fs::path(home) / windowsName).string();
        std::error_code ec;
        return fs::is_directory(folder, ec) ? folder : std::string();
    }
    const std::string home = variable(env, "HOME");
    auto usable = [&](const std::string& dir) {
        std::error_code ec;
        // The user-dirs rules: a folder set to the home folder itself is switched off.
        return !dir.empty() && dir[0] == '/' && fs::path(dir) != fs::path(home) && fs::is_directory(dir, ec);
    };
    const std::string fromEnv = variable(env, variableName.c_str());
    // Once the variable is set it decides alone: if its folder cannot be used the answer is empty,
    // and the file below is not consulted.
    if (!fromEnv.empty()) return usable(fromEnv) ? fromEnv : std::string();

    // ~/.config/user-dirs.dirs: XDG_PICTURES_DIR="$HOME/Pictures" (shell syntax,
    // but only this one form is written by the desktop's tools).
    const std::string base = configHome(env, rules);
    std::string text;
    if (base.empty() || !readSmallFile(base + "/user-dirs.dirs", text)) return {};
    std::istringstream in(text);
    std::string line, found;
    while (std::getline(in, line)) {
        line = trim(line);
        const std::string key = variableName + "=";
        // The name must open the line, so a line commented out with "#" does not match.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        // The length test keeps a single quote mark from passing as both the opening and the
        // closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) {
            if (home.empty()) continue;
            // Five characters are "$HOME" itself: "$HOME/Pictures" leaves "/Pictures" to put after
            // the home folder.
            value = home + value.substr(5);
        }
        // Reading goes on after a match, so the last usable line wins, as a repeated shell
        // assignment would.
        found = value;
    }
    return usable(found) ? found : std::string();
}

}  // namespace

std::string picturesDir(const Environment& env, FolderRules rules)
{
    return desktopFolder(env, rules, "XDG_PICTURES_DIR", "Pictures");
}

std::string videosDir(const Environment& env, FolderRules rules)
{
    return desktopFolder(env, rules, "XDG_VIDEOS_DIR", "Videos");
}

}  // namespace host
