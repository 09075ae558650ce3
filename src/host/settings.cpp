/*
 * Settles each setting from its possible sources in order of precedence, writes the result into
 * the option structures, and builds a report row saying where the value came from. The pick
 * helpers choose value and origin together, and applySettings calls them one setting at a time.
 * Rows are gathered in the order the settings are worked out and sorted for display at the end.
 * formatSettings then lays the rows out as aligned text.
 */
#include "host/settings.h"

#include "host/options.h"
#include "system/terminal.h"

#include <algorithm>
#include <filesystem>

namespace host {
namespace {

constexpr const char* CommandLine = "command line";
constexpr const char* Default = "default";

std::string yesNo(bool on) { return on ? "yes" : "no"; }

// The command line's value, else the file's, else the default; and whence.
template <typename T>
T pick(const std::optional<T>& given, const std::optional<T>& configured, const T& fallback, const UserConfig& config,
       const char* name, std::string& origin)
{
    // The test is whether a value was given, not whether it is true or non-zero: a volume of 0 on
    // the command line still beats 50 in the file.
    if (given) {
        origin = CommandLine;
        return *given;
    }
    if (configured) {
        // The origin map is keyed by the setting's name, so name must be spelled exactly as the
        // configuration key, or the origin falls back to the general wording.
        const auto at = config.origin.find(name);
        origin = at == config.origin.end() ? "configuration file" : at->second;
        return *configured;
    }
    origin = Default;
    return fallback;
}

// The same with how the window was left between the file and the default.
template <typename T>
T pickRemembered(const std::optional<T>& given, const std::optional<T>& configured, const std::optional<T>& remembered,
                 const T& fallback, const UserConfig& config, const RememberedWindow& state, const char* name,
                 std::string& origin)
{
    // What was remembered counts only when both stronger sources are silent. Otherwise pick
    // decides as usual, and its origin never mentions the state file.
    if (!given && !configured && remembered) {
        const auto at = state.origin.find(name);
        origin = "remembered, " + (at == state.origin.end() ? std::string("state file") : at->second);
        return *remembered;
    }
    return pick(given, configured, fallback, config, name, origin);
}

// Any name but the two tested, "auto" included, gives Automatic.
WindowOptions::Scaling scalingFrom(const std::string& name)
{
    if (name == "cpu") return WindowOptions::Scaling::Cpu;
    if (name == "renderer") return WindowOptions::Scaling::Renderer;
    return WindowOptions::Scaling::Automatic;
}

}  // namespace

std::vector<Setting> applySettings(const CommandLineSettings& given, const UserConfig& config,
                                   const RememberedWindow& remembered, const Environment& env, const std::string& here,
                                   WindowOptions& window, platform::SoundkitSettings& sound, ViewSettings& view)
{
    std::vector<Setting> out;
    // One string serves all the settings: each pick overwrites it, so a setting's row must be
    // added before the next pick runs.
    std::string origin;

    window.fullscreen = pickRemembered(given.fullscreen, config.fullscreen, remembered.fullscreen, false, config,
                                       remembered, "fullscreen", origin);
    out.push_back({"fullscreen", yesNo(window.fullscreen), origin});
    window.screenshotRaw = pick(given.screenshotRaw, config.screenshotRaw, false, config, "screenshot-raw", origin);
    out.push_back({"screenshot-raw", yesNo(window.screenshotRaw), origin});

    // Screenshots go to the folder asked for, else the desktop's pictures
    // folder, else where the program was started.
    if (!given.screenshotDir.empty()) {
        std::error_code ec;
        // Joining paths with / keeps an absolute right-hand side as it is. Started in /home/me,
        // "shots" becomes /home/me/shots, while "/tmp/shots" stays /tmp/shots. The normal form
        // then takes out "." and ".." by text alone, without looking at the disk.
        const std::filesystem::path dir = std::filesystem::path(here) / given.screenshotDir;
        window.screenshotDir = std::filesystem::absolute(dir, ec).lexically_normal().string();
        origin = CommandLine;
    } else if (!config.screenshotDir.empty()) {
        // No joining with the start folder here: parseUserConfig has already resolved this one
        // against the home folder.
        window.screenshotDir = config.screenshotDir;
        const auto at = config.origin.find("screenshot-dir");
        origin = at == config.origin.end() ? "configuration file" : at->second;
    } else if (const std::string pictures = picturesDir(env); !pictures.empty()) {
        window.screenshotDir = pictures;
        origin = "the pictures folder";
    } else {
        window.screenshotDir = here;
        origin = "the current folder";
    }
    out.push_back({"screenshot-dir", window.screenshotDir, origin});

    window.clipFormat = pick(given.clipFormat, config.clipFormat, std::string("gif"), config, "clip-format", origin);
    out.push_back({"clip-format", window.clipFormat, origin});
    // Clips go to the videos folder, else where screenshots go.
    const std::string videos = videosDir(env);
    // This falls back on screenshotDir, so it has to come after the choice above. The clip folder
    // gets no row in the report.
    window.clipDir = videos.empty() ? window.screenshotDir : videos;

    const std::string scaling = pick(given.windowScaling, config.windowScaling, std::string("auto"), config,
                                     "window-scaling", origin);
    window.scaling = scalingFrom(scaling);
    out.push_back({"window-scaling", scaling, origin});

    window.volume = pickRemembered(given.volume, config.volume, remembered.volume, 100, config, remembered, "volume",
                                   origin);
    out.push_back({"volume", std::to_string(window.volume), origin});
    // Muting has neither an option nor a configuration key, so an empty value stands in for both
    // and only the remembered state or the default can win.
    const std::optional<bool> noMute;
    window.muted = pickRemembered(noMute, noMute, remembered.muted, false, config, remembered, "muted", origin);
    out.push_back({"muted", yesNo(window.muted), origin, true});

    // A size asked for anew stands as asked, and opens centred; the place is
    // only ever remembered.
    const bool sizeAsked = given.windowWidth || config.windowWidth;
    // Width and height must come from the same source. If the command line asks for 640x480 and
    // the file for 800x600, the height is taken beside the winning width, giving 640x480 and never
    // a mix.
    const SettingValues& sized = given.windowWidth ? given : static_cast<const SettingValues&>(config);
    window.width = pickRemembered(given.windowWidth, config.windowWidth, remembered.width, 0, config, remembered,
                                  "window-size", origin);
    window.height = sizeAsked ? sized.windowHeight.value_or(0) : remembered.height.value_or(0);
    out.push_back(
        {"window-size",
         window.width ? std::to_string(window.width) + "x" + std::to_string(window.height) : std::string("1280x960"),
         window.width ? origin : std::string("default, or the largest 4:3 that fits")});
    // Both coordinates are needed, and a size asked for anew drops the remembered place even when
    // it is complete.
    window.placed = remembered.x && remembered.y && !sizeAsked;
    if (window.placed) {
        window.x = *remembered.x;
        window.y = *remembered.y;
        const auto at = remembered.origin.find("window-position");
        out.push_back({"window-position", std::to_string(window.x) + "," + std::to_string(window.y),
                       "remembered, " + (at == remembered.origin.end() ? std::string("state file") : at->second),
                       true});
    } else {
        out.push_back({"window-position", "centred", Default, true});
    }

    window.audioDevice = pick(given.audioDevice, config.audioDevice, std::string(), config, "audio-device", origin);
    out.push_back({"audio-device", window.audioDevice.empty() ? std::string("default") : window.audioDevice, origin});

    const std::string card = pick(given.sound, config.sound, std::string("detect"), config, "sound", origin);
    // "detect" is not looked up as a card; it becomes -1, which forces no driver.
    sound.forcedDriver = card == "detect" ? -1 : platform::soundDriverFromOption(card);
    // A clip's show is this one's: the same card.
    if (card != "detect") window.clipArguments = {"--sound", card};
    out.push_back({"sound", card, origin});
    view.gentle = pick(given.gentle, config.gentle, false, config, "gentle", origin);
    out.push_back({"gentle", yesNo(view.gentle), origin});
    // In the option table's order, the one --help lists the keys in.
    const auto rank = [](const Setting& s) {
        // The entry's distance from the start of the table is its rank, which needs findConfigKey
        // to return a pointer into that same table. A name without an entry gets the table's size
        // and so sorts last.
        const OptionEntry* entry = findConfigKey(s.name);
        return entry ? entry - optionTable().data() : static_cast<std::ptrdiff_t>(optionTable().size());
    };
    // Rows without a key share the last rank, and only a stable sort keeps them in the order they
    // were added, with muted before window-position.
    std::stable_sort(out.begin(), out.end(), [&](const Setting& a, const Setting& b) { return rank(a) < rank(b); });
    return out;
}

std::string formatSettings(const std::vector<Setting>& settings)
{
    // Values and origins may hold anything a path or a file can: never raw.
    const auto shown = [](const std::string& text) { return sys::printable(text, 4000); };
    // The first pass finds the longest line, the second pads to it plus two spaces. If the longest
    // is 20 characters, a line of 14 gets 8 spaces. As width is the maximum over the same lines,
    // the subtraction below cannot go under zero.
    size_t width = 0;
    auto lineOf = [&](const Setting& s) { return (s.remembered ? "# " : "") + s.name + " = " + shown(s.value); };
    for (const Setting& s : settings) width = std::max(width, lineOf(s).size());
    std::string text;
    for (const Setting& s : settings) {
        std::string line = lineOf(s);
        line.append(width + 2 - line.size(), ' ');
        // The origin follows a "#", so parseUserConfig skips it when the report is read back.
        text += line + "# " + shown(s.origin) + "\n";
    }
    return text;
}

}  // namespace host
