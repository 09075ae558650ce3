/*
 * Turns the way a window was left into a short text of "key = value" lines and back again, and
 * finds where that text is kept. Loading reads the whole file and hands its text to the parser,
 * which gives back either every setting it found or none. Saving formats the state first and then
 * writes it through an output file that has to be committed. The formatter and the parser share
 * the key names and value forms, so a change to one needs the same change in the other, or the
 * next load drops the whole file.
 */
#include "host/window_state.h"

#include <filesystem>
#include <sstream>

#include "system/input_file.h"
#include "system/output_file.h"
#include "system/terminal.h"

namespace host {
namespace {

constexpr size_t StateSizeLimit = 16 * 1024;

// The carriage return counts as blank, so lines ending in CR LF parse like those ending in LF.
std::string trim(const std::string& s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// A whole number, signed where `negative` allows, within +-100000.
std::optional<int> number(const std::string& text, bool negative)
{
    size_t start = negative && !text.empty() && text[0] == '-' ? 1 : 0;
    // A lone "-" or an empty text has no digits and is refused. At most six digits pass, so
    // std::stoi below can neither throw nor overflow an int.
    if (text.size() == start || text.size() - start > 6 ||
        text.find_first_not_of("0123456789", start) != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

bool absolute(const std::string& path, FolderRules rules)
{
    if (!path.empty() && path[0] == '/') return true;
    if (rules != FolderRules::Windows) return false;
    // "C:\x" and "C:/x" pass; "C:x" does not, being relative to the current folder of that drive.
    return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

}  // namespace

std::string statePath(const Environment& env, FolderRules rules)
{
    // An unset variable and an empty one look the same from here on.
    auto get = [&](const char* name) {
        const char* v = env(name);
        return v ? std::string(v) : std::string();
    };
    if (rules == FolderRules::Windows) {
        const std::string local = get("LOCALAPPDATA");
        return absolute(local, rules) ? local + "\\dadado\\state" : std::string();
    }
    // A relative XDG_STATE_HOME is invalid and ignored, as the base-directory rules say.
    const std::string xdg = get("XDG_STATE_HOME");
    if (absolute(xdg, rules)) return xdg + "/dadado/state";
    const std::string home = get("HOME");
    return home.empty() ? std::string() : home + "/.local/state/dadado/state";
}

RememberedWindow parseWindowState(const std::string& text, const std::string& fileName, std::string& warning)
{
    RememberedWindow state;
    std::istringstream in(text);
    std::string line;
    // Blank and comment lines are counted too, so n matches the line number an editor shows.
    for (int n = 1; std::getline(in, line); ++n) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        // For "volume = 70 # loud" the comment is already cut, leaving the key "volume" and the
        // value "70". A line without "=" keeps its whole text as the key and fails through `ok`.
        const size_t equals = line.find('=');
        const std::string key = equals == std::string::npos ? line : trim(line.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : trim(line.substr(equals + 1));
        const std::string where = fileName + ":" + std::to_string(n);
        bool ok = equals != std::string::npos;
        if (ok && key == "window-size") {
            int w = 0, h = 0;
            ok = parseWindowSize(value, w, h);
            if (ok) state.width = w, state.height = h;
        } else if (ok && key == "window-position") {
            const size_t comma = value.find(',');
            // Negative coordinates are allowed: "-20,35" gives x = -20 and y = 35. Both must
            // parse, so x and y are set together or not at all.
            const auto x = comma == std::string::npos ? std::nullopt : number(trim(value.substr(0, comma)), true);
            const auto y = comma == std::string::npos ? std::nullopt : number(trim(value.substr(comma + 1)), true);
            ok = x && y;
            if (ok) state.x = x, state.y = y;
        } else if (ok && (key == "fullscreen" || key == "muted")) {
            const auto v = parseYesNo(value);
            ok = v.has_value();
            (key == "fullscreen" ? state.fullscreen : state.muted) = v;
        } else if (ok && key == "volume") {
            // No minus sign is accepted, so the range is 0 to 100.
            const auto v = number(value, false);
            ok = v && *v <= 100;
            if (ok) state.volume = v;
        } else {
            ok = false;
        }
        if (!ok) {
            warning = "the window's state in " + sys::printable(where, 1000) +
                      " cannot be read; the file is left out and made anew when the window closes";
            // Settings already read from earlier lines are dropped as well.
            return {};
        }
        // When a key is repeated, the last line wins, both for the value and for its origin.
        state.origin[key] = where;
    }
    return state;
}

RememberedWindow loadWindowState(const std::string& path, std::string& warning)
{
    std::error_code ec;
    // With `ec` given, a failed check does not throw; it counts as a missing file.
    if (path.empty() || !std::filesystem::exists(path, ec)) return {};
    std::vector<uint8_t> bytes;
    std::string error;
    if (!sys::readWholeFile(path, bytes, StateSizeLimit, error)) {
        warning = "the window's state " + sys::printable(path, 1000) + " cannot be read (" + error + "); left out";
        return {};
    }
    return parseWindowState(std::string(bytes.begin(), bytes.end()), path, warning);
}

std::string formatWindowState(const WindowState& state)
{
    std::string text = "# How dadado's window was left, to open as it next time. The program\n"
                       "# rewrites this file; settings of your own go in dadado.conf.\n";
    // A smaller size, such as the initial 0x0, gets no line, so width and height come back empty
    // from the next load.
    if (state.width >= 320 && state.height >= 240)
        text += "window-size = " + std::to_string(state.width) + "x" + std::to_string(state.height) + "\n";
    if (state.placed) text += "window-position = " + std::to_string(state.x) + "," + std::to_string(state.y) + "\n";
    text += std::string("fullscreen = ") + (state.fullscreen ? "yes" : "no") + "\n";
    text += "volume = " + std::to_string(state.volume) + "\n";
    text += std::string("muted = ") + (state.muted ? "yes" : "no") + "\n";
    return text;
}

bool saveWindowState(const std::string& path, const WindowState& state, std::string& error)
{
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent; `ec` then stays clear and the file goes into the current
    // folder.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) {
        error = "cannot make " + parent.string() + ": " + ec.message();
        return false;
    }
    sys::OutputFile out;
    if (!out.open(path, true, error)) return false;
    const std::string text = formatWindowState(state);
    out.write(text.data(), text.size());
    // The result of the commit is what decides success here.
    return out.commit(error);
}

}  // namespace host
