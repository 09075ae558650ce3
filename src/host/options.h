// The program's options, defined once: each entry of the option table holds
// the option's name, its value, how the value is taken and checked, its help
// line, its configuration key if it has one, and the kinds of run it works
// in. --help, the configuration file's keys, --print-config and the refusals
// all come from it, so an option is added by adding its entry (and its lines
// in README and dadado(6), which a test holds to the table).
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/fast_forward.h"
#include "host/headless/null_host.h"
#include "host/record/recorder.h"
#include "host/run_limit.h"
#include "host/settings.h"
#include "host/window/window_host.h"
#include "platform/soundkit/soundkit.h"

namespace host {

// The kinds of run, as the options choose one: a window (no option), a
// headless run, a recording, or the scene list. A set of them is a bit mask.
enum class RunMode : unsigned { Window = 1, Headless = 2, Record = 4, ListScenes = 8 };
using RunModes = unsigned;
constexpr RunModes modeBit(RunMode mode) { return static_cast<RunModes>(mode); }
inline constexpr RunModes AnyRun = 15;

struct OptionEntry;

struct Options {
    bool headless = false;
    bool benchmark = false;
    NullHostOptions null;
    std::string dataDir;
    std::string wavPath;
    bool forceWav = false;
    platform::SoundkitSettings sound;
    WindowOptions window;
    RecorderOptions record;
    bool recordSizeGiven = false;
    bool from = false;
    ShowPoint fromPoint;
    RunLimitOptions limit;
    bool listScenes = false;
    // Given on the command line: over the configuration file.
    CommandLineSettings given;
    std::string configPath;
    bool printConfig = false;
    ViewSettings view;
    bool listAudioDevices = false;
    // The options named, in the order given (once each).
    std::vector<const OptionEntry*> named;
};

enum class OptionValue { None, Required, Optional };

struct OptionEntry {
    const char* name;  // without the dashes
    char letter;       // the one-letter form (-h), or 0
    OptionValue value;
    const char* valueName;  // as the help shows it: "N[,N...]", "yes|no"
    // The help text, one paragraph; "{cards}" and "{scenes}" stand for the
    // sound cards' and the scenes' names.
    const char* help;
    const char* configKey;  // the configuration file's key, or null
    RunModes modes;         // the kinds of run it works in
    // Takes the value (null where there is none) into the options: empty, or
    // why the value will not do, as the message's tail.
    std::string (*take)(Options& options, const char* value);
    // Options with a configuration key: takes the value into the settings
    // (the command line's or the file's), or gives what the key takes
    // ("yes or no") when it will not do.
    std::string (*setting)(SettingValues& values, const std::string& value);
};

std::span<const OptionEntry> optionTable();
// By the name without dashes; null when there is none.
const OptionEntry* findOption(std::string_view name);
const OptionEntry* findConfigKey(std::string_view key);

// The outcome of reading the command line: a run, a request for the help or
// the version, or a wrong option with its message (exit status 2).
struct ParsedOptions {
    enum class Outcome { Run, Help, Version, Wrong } outcome = Outcome::Run;
    Options options;
    std::string message;  // Wrong: the whole message, without "dadado: "
};
ParsedOptions parseOptions(std::span<char* const> args);

RunMode runMode(const Options& options);

// Why this option cannot be honoured in that kind of run, as a message.
std::string modeRefusal(const OptionEntry& option, RunMode mode);

// --help, whole.
std::string helpText();

// "gus, gus-sw, pas, wss, sb, none or detect"
std::string soundCardList();

}  // namespace host
