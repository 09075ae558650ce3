// dadado: host options, the choice of host, and the show.
#include <getopt.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/startup.h"
#include "host/null_host.h"
#include "host/wav_writer.h"
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"

namespace {

constexpr const char* Version = "1.0.0";

struct Options {
    bool headless = false;
    host::NullHostOptions null;
    std::string dataDir;
    std::string wavPath;
    platform::SoundkitSettings sound;
};

void printHelp()
{
    std::fputs(
        "Usage: dadado [OPTION]...\n"
        "Plays the dadado demo: 320x200 VGA pictures and tracker music.\n"
        "It reads the archive `dadado` and `module.xm` from the current directory.\n"
        "\n"
        "      --headless             no window; lockstep clock, as fast as the CPU allows\n"
        "                             (default: off)\n"
        "      --capture N[,N...]     write the screen at these refreshes as PNG files\n"
        "                             (default: none; refresh 0 is the title's first)\n"
        "      --capture-dir DIR      where --capture writes frame-NNNNNN.png (default: .)\n"
        "      --frame-log FILE       one line per refresh: refresh, position, row, hash\n"
        "                             (default: none)\n"
        "      --key-at N             a key press arrives at refresh N (default: none)\n"
        "      --data DIR             change to DIR before the show starts (default: stay)\n"
        "      --sound CARD           use this card: gus, gus-sw, pas, wss, sb or none\n"
        "                             (default: detect; the set-up menu where detection asks)\n"
        "      --no-refresh-sync      make the refresh measurement fail, as under a\n"
        "                             multitasking system (default: off)\n"
        "      --wav FILE             write the show's audio from refresh 0 on as WAV\n"
        "                             (default: none)\n"
        "      --help                 show this help and exit\n"
        "      --version              show the version and exit\n",
        stdout);
}

bool parseNumber(const char* text, uint32_t& value)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (errno || end == text || *end || v > 0xFFFFFFFFul || text[0] == '-') return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool parseList(const char* text, std::set<uint32_t>& out)
{
    std::string s(text);
    size_t start = 0;
    while (start <= s.size()) {
        const size_t comma = s.find(',', start);
        const std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        uint32_t v = 0;
        if (!parseNumber(item.c_str(), v)) return false;
        out.insert(v);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return true;
}

[[noreturn]] void usageError(const std::string& message)
{
    std::fprintf(stderr, "dadado: %s (try --help)\n", message.c_str());
    std::exit(2);
}

Options parseOptions(int argc, char** argv)
{
    enum { Headless = 256, Capture, CaptureDir, FrameLog, KeyAt, Data, Sound, NoRefreshSync, Wav, Help, VersionOpt };
    static const option longOptions[] = {
        {"headless", no_argument, nullptr, Headless},
        {"capture", required_argument, nullptr, Capture},
        {"capture-dir", required_argument, nullptr, CaptureDir},
        {"frame-log", required_argument, nullptr, FrameLog},
        {"key-at", required_argument, nullptr, KeyAt},
        {"data", required_argument, nullptr, Data},
        {"sound", required_argument, nullptr, Sound},
        {"no-refresh-sync", no_argument, nullptr, NoRefreshSync},
        {"wav", required_argument, nullptr, Wav},
        {"help", no_argument, nullptr, Help},
        {"version", no_argument, nullptr, VersionOpt},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    opterr = 0;
    int c = 0;
    while ((c = getopt_long(argc, argv, ":", longOptions, nullptr)) != -1) {
        switch (c) {
        case Headless: options.headless = true; break;
        case Capture:
            if (!parseList(optarg, options.null.captures)) usageError(std::string("bad refresh list '") + optarg + "'");
            break;
        case CaptureDir: options.null.captureDir = optarg; break;
        case FrameLog: options.null.frameLog = optarg; break;
        case KeyAt: {
            uint32_t v = 0;
            if (!parseNumber(optarg, v)) usageError(std::string("bad refresh '") + optarg + "'");
            options.null.keyAt.push_back(v);
            break;
        }
        case Data: options.dataDir = optarg; break;
        case Sound:
            options.sound.forcedDriver = platform::soundDriverFromOption(optarg);
            if (options.sound.forcedDriver < 0)
                usageError(std::string("unknown sound card '") + optarg + "' (gus, gus-sw, pas, wss, sb, none)");
            break;
        case NoRefreshSync: options.sound.noRefreshSync = true; break;
        case Wav: options.wavPath = optarg; break;
        case Help: printHelp(); std::exit(0);
        case VersionOpt: std::printf("dadado %s\n", Version); std::exit(0);
        case ':': usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default: usageError(std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind < argc) usageError(std::string("unexpected argument '") + argv[optind] + "'");
    return options;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options = parseOptions(argc, argv);

    // Output files are named from where the user started the program, not from
    // the data directory.
    auto absolute = [](std::string& path) {
        if (!path.empty()) path = std::filesystem::absolute(path).string();
    };
    absolute(options.null.frameLog);
    absolute(options.null.captureDir);
    absolute(options.wavPath);
    if (!options.dataDir.empty() && chdir(options.dataDir.c_str()) != 0) {
        std::fprintf(stderr, "dadado: cannot change to %s: %s\n", options.dataDir.c_str(), std::strerror(errno));
        return 1;
    }

    platform::soundkitSetSettings(options.sound);
    host::WavWriter wav;
    if (!options.wavPath.empty()) {
        std::string error;
        if (!wav.open(options.wavPath, 48000, error)) {
            std::fprintf(stderr, "dadado: %s\n", error.c_str());
            return 1;
        }
        options.null.audioSink = &wav;
    }

    options.null.clock = options.headless ? host::RefreshClock::Mode::Lockstep : host::RefreshClock::Mode::RealTime;
    host::NullHost nullHost(options.null);
    std::string error;
    if (!nullHost.open(error)) {
        std::fprintf(stderr, "dadado: %s\n", error.c_str());
        return 1;
    }
    platform::pcSetHost(&nullHost);
    const int status = core::runShow();
    if (wav.isOpen()) {
        std::string error;
        if (!wav.close(error)) {
            std::fprintf(stderr, "dadado: %s\n", error.c_str());
            return status ? status : 1;
        }
    }
    if (!nullHost.writeError().empty()) {
        std::fprintf(stderr, "dadado: %s\n", nullHost.writeError().c_str());
        return status ? status : 1;
    }
    return status;
}
