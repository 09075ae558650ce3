#include "platform/soundkit/soundkit.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "data/file_kind.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/soundkit/drivers.h"
#include "platform/soundkit/setup_menu.h"
#include "platform/soundkit/xm_player.h"
#include "platform/soundkit/xm_sync.h"
#include "system/input_file.h"
#include "system/terminal.h"
#include "system/threads.h"

namespace platform {

struct SoundModule {
    std::vector<uint8_t> file;
    XmSyncTable sync;  // empty for formats other than XM
    XmPlayer player;
    bool isXm = false;
    std::string format;  // as the player names it
};

struct SoundPlayer {
    SoundModule* module = nullptr;
    SoundPlayInfo info;
    SoundSyncCallback syncCallback = nullptr;
    bool mixing = false;       // rendering audio the host will hear
    uint64_t origin = 0;       // the tick clock when the module started
    uint64_t nextTick = 0;     // start of the next tick, reference-rate samples since the start
    bool endReported = false;  // the host has been told the module ended
};

namespace {

constexpr const char* ErrorMessages[SoundErrorCount] = {
    "OK",
    "Not enough memory",
    "Module file not found",
    "Unable to read module file",
    "Not an XM module",
    "Corrupt module file",
    "Unable to open audio output",
    "Sound system not initialised",
    "Invalid argument",
};

constexpr size_t MaxModuleBytes = 64u << 20;
// Rate the player steps at when nobody hears it: only its ticks matter then.
constexpr int SilentMixRate = 4000;
constexpr uint32_t FallbackRefreshRate = 70;

// Sample frames counted refresh by refresh: how many there are by the end of
// each refresh at a rate, counted from soundInit, the fraction carried in
// whole numbers.
struct SampleClock {
    uint64_t refreshes = 0;
    uint64_t total = 0;

    // Frames of the next refresh at `rate`.
    size_t next(int rate)
    {
        ++refreshes;
        const uint64_t target = refreshes * static_cast<uint64_t>(rate) * RefreshRateDenominator / RefreshRateNumerator;
        const size_t frames = static_cast<size_t>(target - total);
        total = target;
        return frames;
    }
};

struct Kit {
    SoundkitSettings settings;
    SetupChoice choice;
    bool selected = false;
    SoundCard card;
    bool initialised = false;
    bool refreshSyncFailed = false;
    int hostRate = 48000;
    uint32_t lastRefreshCount = 0;
    SampleClock audioClock;
    // The same refreshes counted at the reference rate: the player's ticks are
    // placed on it, so at 48000 Hz a row starts in the very refresh whose audio
    // holds its first sample, and at any rate the ticks fall alike.
    SampleClock tickClock;

    bool timerRunning = false;
    SoundTimerCallback beforeRetrace = nullptr;
    SoundTimerCallback atRetraceStart = nullptr;
    SoundTimerCallback duringRetrace = nullptr;
    SoundTimerRate timerRate{RefreshRateNumerator, RefreshRateDenominator};
    uint64_t timerRefreshes = 0;  // retraces since the timer started
    uint64_t timerFirings = 0;    // timer interrupts so far

    std::vector<std::unique_ptr<SoundModule>> modules;
    std::unique_ptr<SoundPlayer> player;

    // Mixed audio waiting to be handed out, 16-bit stereo at the host's rate.
    std::vector<int16_t> pending;
    size_t pendingRead = 0;
    std::vector<int16_t> out;

    // The fading tail after the show (refreshes still to play, samples handed
    // out so far and in all): no callbacks then, only the music.
    uint32_t tailLeft = 0;
    uint64_t tailDone = 0;
    uint64_t tailLength = 0;

    int knownLevel = 0;  // soundKnowLevel's, for the next module loaded
    struct FileLevel {
        uint64_t size = 0;
        uint64_t hash = 0;
        std::string library;
        int gain = 0;
    } fileLevel;       // soundKnowFileLevel's
    int mixLevel = 0;  // the level the module last started is mixed at
};

Kit kit;

void pushTickAudio(std::span<const uint8_t> audio)
{
    const int mode = kit.card.outputMode;
    const bool mono = mode == SoundOutput16Mono || mode == SoundOutput8Mono;
    const bool eightBit = mode == SoundOutput8Stereo || mode == SoundOutput8Mono;
    const size_t bytesPerSample = eightBit ? 1 : 2;
    const size_t channels = mono ? 1 : 2;
    const size_t frames = audio.size() / (bytesPerSample * channels);
    const int repeat = std::max(1, kit.hostRate / std::max(1, kit.card.mixRate));

    if (kit.pendingRead > 0 && kit.pendingRead * 2 >= kit.pending.size()) {
        kit.pending.erase(kit.pending.begin(), kit.pending.begin() + static_cast<std::ptrdiff_t>(kit.pendingRead));
        kit.pendingRead = 0;
    }
    auto sampleAt = [&](size_t index) -> int16_t {
        if (eightBit) return static_cast<int16_t>(static_cast<int8_t>(audio[index]) * 256);
        return static_cast<int16_t>(audio[2 * index] | (audio[2 * index + 1] << 8));
    };
    const size_t start = kit.pending.size();
    kit.pending.resize(start + frames * 2 * static_cast<size_t>(repeat));
    int16_t* out = kit.pending.data() + start;
    if (!eightBit && !mono && repeat == 1 && std::endian::native == std::endian::little) {
        // The usual card: 16-bit stereo at the host's rate, taken as it is.
        if (frames) std::memcpy(out, audio.data(), frames * 4);
    } else {
        for (size_t f = 0; f < frames; ++f) {
            const int16_t left = sampleAt(f * channels);
            const int16_t right = mono ? left : sampleAt(f * channels + 1);
            // A card mixing below the host's rate holds each sample, as its DAC would.
            for (int r = 0; r < repeat; ++r) {
                *out++ = left;
                *out++ = right;
            }
        }
    }
    // At a host rate other than the reference the tick lengths round a little
    // differently; never let the backlog grow past a quarter second.
    const size_t limit = static_cast<size_t>(kit.hostRate / 4) * 2;
    if (kit.pending.size() - kit.pendingRead > limit) kit.pendingRead = kit.pending.size() - limit;
}

void handAudio()
{
    const size_t frames = kit.audioClock.next(kit.hostRate);
    kit.out.assign(frames * 2, 0);
    const size_t available = (kit.pending.size() - kit.pendingRead) / 2;
    const size_t take = std::min(frames, available);
    std::copy_n(kit.pending.begin() + static_cast<std::ptrdiff_t>(kit.pendingRead), take * 2, kit.out.begin());
    kit.pendingRead += take * 2;
    if (kit.tailLeft) {
        // A quadratic fall in amplitude: quick enough to be over in the tail,
        // with no audible corner at its start.
        for (size_t f = 0; f < frames; ++f, ++kit.tailDone) {
            const double left = kit.tailDone < kit.tailLength
                                    ? static_cast<double>(kit.tailLength - kit.tailDone) / kit.tailLength
                                    : 0.0;
            const double gain = left * left;
            kit.out[2 * f] = static_cast<int16_t>(kit.out[2 * f] * gain);
            kit.out[2 * f + 1] = static_cast<int16_t>(kit.out[2 * f + 1] * gain);
        }
    }
    pcHost().audio(kit.out.data(), frames);
}

// The ticks that start before the end of this refresh, each sync command fired
// in the tick where its row starts.
void playTicks()
{
    SoundPlayer* player = kit.player.get();
    if (!player || !player->module->player.playing()) return;
    const uint64_t clockEnd = kit.tickClock.total - player->origin;
    XmTick tick;
    // Told once, with the last position played before the end or the jump back.
    auto reportEnd = [player] {
        if (player->endReported || kit.tailLeft) return;
        player->endReported = true;
        pcHost().musicEnded(static_cast<int32_t>(player->info.position), static_cast<int32_t>(player->info.row));
    };
    while (player->nextTick < clockEnd) {
        if (!player->module->player.playTick(tick)) {
            reportEnd();
            break;
        }
        if (tick.looped) reportEnd();
        player->info.position = static_cast<unsigned>(tick.position);
        player->info.pattern = static_cast<unsigned>(tick.pattern);
        player->info.row = static_cast<unsigned>(tick.row);
        player->info.speed = static_cast<unsigned>(tick.speed);
        player->info.bpm = static_cast<unsigned>(tick.bpm);
        if (player->mixing) pushTickAudio(tick.audio);
        player->nextTick += std::max<uint32_t>(tickLength(tick.bpm), 1);
        if (tick.frame != 0 || kit.tailLeft) continue;
        for (const XmSyncCommand& command : player->module->sync.commandsAt(player->info.position, player->info.row)) {
            player->info.syncValue = command.value;
            if (player->syncCallback) player->syncCallback(command.value, player->info.position, player->info.row);
        }
    }
}

// Whether the timer interrupt falls between this retrace and the next. Locked
// to the retrace it fires once per retrace. The fallback timer runs free at its
// own rate: firing k comes k periods after the start, in the refresh that has
// begun by then, so a timer slower than the refresh leaves a refresh out now
// and then (at 70.00 Hz against 70.086 Hz, about one in 812).
bool timerFiresNow()
{
    ++kit.timerRefreshes;
    // Firings due before the next retrace: k with k / timerRate < (r + 1) / refreshRate.
    const uint64_t scaled = (kit.timerRefreshes + 1) * kit.timerRate.numerator * RefreshRateDenominator;
    const uint64_t per = static_cast<uint64_t>(kit.timerRate.denominator) * RefreshRateNumerator;
    const uint64_t due = (scaled + per - 1) / per - 1;
    if (due <= kit.timerFirings) return false;
    ++kit.timerFirings;
    return true;
}

// Run by the PC at every retrace: the timer interrupt where it falls, the
// music and its audio for every refresh.
void kitRetrace()
{
    if (!kit.initialised) return;
    const uint32_t refreshCount = pcRefreshCount();
    if (!kit.timerRunning) {
        // Before the music: silence for every refresh the monitor shows, so that
        // audio counted from refresh 0 stays in step with the picture.
        if (refreshCount == kit.lastRefreshCount) return;
        kit.lastRefreshCount = refreshCount;
        kit.tickClock.next(static_cast<int>(TickClockRate));
        handAudio();
        return;
    }
    kit.lastRefreshCount = refreshCount;
    if (kit.tailLeft) {
        kit.tickClock.next(static_cast<int>(TickClockRate));
        playTicks();
        handAudio();
        return;
    }
    const bool fires = timerFiresNow();
    if (fires && kit.beforeRetrace) kit.beforeRetrace();
    if (fires && kit.atRetraceStart) kit.atRetraceStart();
    // The player keeps the music's own time whatever the timer does.
    kit.tickClock.next(static_cast<int>(TickClockRate));
    playTicks();
    handAudio();
    if (fires && kit.duringRetrace) kit.duringRetrace();
}

SoundEnvironment environmentNow()
{
    SoundEnvironment environment;
    environment.ultrasnd = std::getenv("ULTRASND");
    environment.interwave = std::getenv("INTERWAVE");
    environment.blaster = std::getenv("BLASTER");
    environment.hostAudio = pcHost().hasAudioOutput();
    return environment;
}

int readModuleFile(const char* fileName, std::vector<uint8_t>& bytes)
{
    // A FIFO or a folder in its place is refused rather than waited on.
    std::FILE* file = sys::openRegularFile(fileName);
    if (!file) return errno == ENOENT ? SoundErrorFileNotFound : SoundErrorFileRead;
    int result = SoundOk;
    // Room for the whole file at once: grown a chunk at a time, the buffer
    // would double past the file's size and be copied on the way.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > 0) bytes.reserve(std::min(static_cast<size_t>(size), MaxModuleBytes + 1));
        std::rewind(file);
    }
    uint8_t chunk[65536];
    while (true) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got == 0) break;
        if (bytes.size() + got > MaxModuleBytes) {
            result = SoundErrorOutOfMemory;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    if (result == SoundOk && std::ferror(file)) result = SoundErrorFileRead;
    std::fclose(file);
    return result;
}

}  // namespace

const char* soundErrorMessage(int code)
{
    if (code < 0 || code >= SoundErrorCount) return "Undefined error";
    return ErrorMessages[code];
}

void soundkitSetSettings(const SoundkitSettings& settings) { kit.settings = settings; }

int soundDriverFromOption(std::string_view option)
{
    for (int driver = 0; driver < SoundDriverCount; ++driver)
        if (option == SoundDriverOptions[driver]) return driver;
    return -1;
}

int soundSetDefaults()
{
    kit.choice = SetupChoice{};
    kit.choice.hostRate = pcHost().audioRate();
    kit.choice.card = SoundDrivers[SoundDriverNone].defaults;
    kit.selected = false;
    kit.refreshSyncFailed = false;
    return SoundOk;
}

int soundDetect()
{
    const int forced = kit.settings.forcedDriver;
    const SoundEnvironment environment = environmentNow();
    if (forced >= 0 && forced < SoundDriverCount) {
        CardSettings card = SoundDrivers[forced].defaults;
        if (!SoundDrivers[forced].detect(environment, card)) card = SoundDrivers[forced].defaults;
        kit.choice.driver = forced;
        kit.choice.card = card;
    } else {
        kit.choice.driver = detectSoundDriver(environment, kit.choice.card);
    }
    kit.selected = true;
    return SoundOk;
}

int soundSelectedDriver() { return kit.choice.driver; }

bool soundConfigMenu()
{
    if (!kit.selected) soundDetect();
    // A card named on the command line is taken at once, as it stands.
    if (kit.settings.forcedDriver >= 0 && kit.settings.forcedDriver < SoundDriverCount) return true;
    // No terminal and no keys on their way (a desktop launcher): nobody can
    // answer, so the card found is taken as it stands. Without an audio output
    // that is No Sound: the show runs silently, with its timing kept.
    if (!sys::inputIsTerminal() && !keyWaiting()) {
        if (kit.choice.driver == SoundDriverNone && !pcHost().hasAudioOutput())
            std::fputs("dadado: no audio output, and no terminal to ask on: the show runs silently "
                       "(as with --sound none)\n",
                       stderr);
        return true;
    }
    SetupChoice edited = kit.choice;
    if (!runSetupMenu(edited)) return false;
    kit.choice = edited;
    return true;
}

int soundMeasureRefresh(int* period)
{
    if (!period) return SoundErrorInvalidArgument;
    if (kit.settings.noRefreshSync) {
        kit.refreshSyncFailed = true;
        *period = static_cast<int>((PitClockHz + FallbackRefreshRate / 2) / FallbackRefreshRate);
        return SoundOk;
    }
    kit.refreshSyncFailed = false;
    const uint64_t ticks = static_cast<uint64_t>(PitClockHz) * RefreshRateDenominator;
    *period = static_cast<int>((ticks + RefreshRateNumerator / 2) / RefreshRateNumerator);
    return SoundOk;
}

bool soundRefreshSyncFailed() { return kit.refreshSyncFailed; }

int soundInit()
{
    if (!kit.selected) soundDetect();
    const SetupChoice& choice = kit.choice;
    if (choice.driver != SoundDriverNone && !pcHost().hasAudioOutput()) {
        const auto& names = SoundDrivers[choice.driver].cardNames;
        const int type = std::clamp(choice.card.cardType, 1, static_cast<int>(names.size()));
        std::fprintf(stderr,
                     "dadado: %s chosen, but this machine has no audio output to play it on: choose No Sound "
                     "in the set-up, or start with --sound none for a silent show\n",
                     names[static_cast<size_t>(type - 1)]);
        soundError(SoundErrorAudioOutput);
    }
    const SoundDriver& driver = SoundDrivers[choice.driver];
    kit.hostRate = pcHost().audioRate();
    kit.card = SoundCard{};
    kit.card.driver = choice.driver;
    kit.card.name = driver.name;
    kit.card.cardNames = driver.cardNames.data();
    kit.card.cardTypeCount = static_cast<int>(driver.cardNames.size());
    kit.card.cardType = std::clamp(choice.card.cardType, 1, kit.card.cardTypeCount);
    kit.card.port = choice.card.port;
    kit.card.irq = choice.card.irq;
    kit.card.dma = choice.card.dma;
    kit.card.mixRate = kit.hostRate / std::max(1, choice.rateDivisor);
    kit.card.outputMode = choice.outputMode;
    try {
        kit.out.reserve(static_cast<size_t>(kit.hostRate / 35 + 2) * 2);
        kit.pending.reserve(static_cast<size_t>(kit.hostRate / 2) * 2);
    } catch (const std::bad_alloc&) {
        soundError(SoundErrorOutOfMemory);
    }
    kit.audioClock = SampleClock{};
    kit.tickClock = SampleClock{};
    kit.lastRefreshCount = pcRefreshCount();
    kit.initialised = true;
    pcSetRefreshHandler(kitRetrace);
    return SoundOk;
}

const SoundCard& soundCard() { return kit.card; }

namespace {

// soundKnowFileLevel's level when `file` is its file and the library its own,
// else 0. The size is compared first: another module is not read through.
int fileLevelOf(const std::vector<uint8_t>& file)
{
    const Kit::FileLevel& known = kit.fileLevel;
    if (known.gain <= 0 || known.size != file.size() || known.library != xmLibraryVersion()) return 0;
    return xmFileHash(file) == known.hash ? known.gain : 0;
}

}  // namespace

int soundLoadModule(const char* fileName, int, void*, SoundModule** module)
{
    if (!fileName || !module) return SoundErrorInvalidArgument;
    *module = nullptr;
    try {
        auto loaded = std::make_unique<SoundModule>();
        if (const int result = readModuleFile(fileName, loaded->file); result != SoundOk) {
            // The kit's own message goes to the console; the user also needs to
            // know where it looked.
            const int reason = errno;
            char* here = getcwd(nullptr, 0);
            std::fprintf(stderr, "dadado: cannot read %s in %s: %s (--data DIR names the folder that holds it)\n",
                         sys::printable(fileName, 4000).c_str(), sys::printable(here ? here : ".", 4000).c_str(),
                         result == SoundErrorOutOfMemory ? "larger than 64 MiB" : std::strerror(reason));
            std::free(here);
            return result;
        }
        // Any format the player reads plays; only XM carries sync commands.
        const data::FileIdentity identity = data::identifyFile(loaded->file);
        if (identity.kind != data::FileKind::Module) {
            std::fprintf(stderr, "dadado: %s is %s, not a music module; the show plays %s\n",
                         sys::printable(fileName, 4000).c_str(), identity.what.c_str(), data::PlayableModuleFormats);
            return SoundErrorNotXm;
        }
        loaded->format = identity.format;
        std::string problem;
        switch (loaded->sync.read(loaded->file, &problem)) {
        case XmReadResult::Ok: loaded->isXm = true; break;
        case XmReadResult::NotXm: break;
        case XmReadResult::Corrupt:
            std::fprintf(stderr, "dadado: %s is %s\n", fileName, xmDamage(problem).c_str());
            return SoundErrorCorruptModule;
        }
        // A build without threads scans the level in place and walks the song
        // on the player itself: it lets the bytes go before the library loads
        // the module from the file, so that its heap, which never shrinks,
        // holds the module once (the page's build).
        const bool keepBytes = sys::HasThreads;
        const bool levelled = kit.initialised && kit.card.driver != SoundDriverNone && pcHost().wantsAudio();
        const int fileLevel = levelled && kit.knownLevel <= 0 ? fileLevelOf(loaded->file) : 0;
        XmLoadResult result;
        if (keepBytes) {
            result = loaded->player.load(loaded->file);
        } else {
            const int sounding = XmPlayer::soundingChannels(loaded->file);
            std::vector<uint8_t>().swap(loaded->file);
            result = loaded->player.loadPath(fileName, sounding);
        }
        switch (result) {
        case XmLoadResult::Ok: break;
        case XmLoadResult::NotXm: return SoundErrorNotXm;
        case XmLoadResult::Corrupt:
            std::fprintf(stderr, "dadado: %s is %s\n", fileName, xmDamage("the player library refuses it").c_str());
            return SoundErrorCorruptModule;
        case XmLoadResult::OutOfMemory: return SoundErrorOutOfMemory;
        }
        // Heard through a card, the module plays at the loudest level at which
        // it does not clip. The measurement plays the whole song, so it runs
        // aside while the title fades in and out; playing waits for its level.
        if (levelled) {
            if (kit.knownLevel > 0) loaded->player.useLevel(kit.knownLevel);
            else if (fileLevel > 0) loaded->player.useLevel(fileLevel);
            else loaded->player.measureLevelAside(loaded->file);
        }
        kit.knownLevel = 0;
        *module = loaded.get();
        kit.modules.push_back(std::move(loaded));
    } catch (const std::bad_alloc&) {
        return SoundErrorOutOfMemory;
    }
    return SoundOk;
}

int soundStartTimer(int period, SoundTimerCallback beforeRetrace, SoundTimerCallback atRetraceStart,
                    SoundTimerCallback duringRetrace)
{
    if (!kit.initialised) return SoundErrorNotInitialised;
    if (period <= 0) return SoundErrorInvalidArgument;
    kit.beforeRetrace = beforeRetrace;
    kit.atRetraceStart = atRetraceStart;
    kit.duringRetrace = duringRetrace;
    // Locked to the retrace the timer runs at the exact refresh rate; the period
    // is the same rate rounded to timer ticks. The fallback runs at its fixed
    // rate against the retrace. Music and audio stay on the refresh clock.
    kit.timerRate = kit.refreshSyncFailed ? SoundTimerRate{FallbackRefreshRate, 1}
                                          : SoundTimerRate{RefreshRateNumerator, RefreshRateDenominator};
    kit.timerRefreshes = 0;
    kit.timerFirings = 0;
    kit.timerRunning = true;
    return SoundOk;
}

int soundPlayModule(SoundModule* module, int, SoundPlayer** player)
{
    if (!kit.initialised) return SoundErrorNotInitialised;
    if (!module || !player) return SoundErrorInvalidArgument;
    try {
        auto started = std::make_unique<SoundPlayer>();
        started->module = module;
        started->mixing = kit.card.driver != SoundDriverNone && pcHost().wantsAudio();
        const int mode = kit.card.outputMode;
        const bool mono = started->mixing && (mode == SoundOutput16Mono || mode == SoundOutput8Mono);
        const bool eightBit = started->mixing && (mode == SoundOutput8Stereo || mode == SoundOutput8Mono);
        if (!module->player.start(started->mixing ? kit.card.mixRate : SilentMixRate, mono, eightBit, !started->mixing))
            return SoundErrorAudioOutput;
        started->origin = kit.tickClock.total;
        kit.mixLevel = started->mixing ? module->player.gain() : 0;
        started->info.pattern = module->sync.patternAt(0);
        kit.pending.clear();
        kit.pendingRead = 0;
        kit.player = std::move(started);
        *player = kit.player.get();
    } catch (const std::bad_alloc&) {
        return SoundErrorOutOfMemory;
    }
    return SoundOk;
}

int soundSetSyncCallback(SoundPlayer* player, SoundSyncCallback callback)
{
    if (!player) return SoundErrorInvalidArgument;
    player->syncCallback = callback;
    return SoundOk;
}

int soundGetInfo(SoundPlayer* player, SoundPlayInfo** info)
{
    if (!player || !info) return SoundErrorInvalidArgument;
    *info = &player->info;
    pcReportMusicPosition(static_cast<int32_t>(player->info.position), static_cast<int32_t>(player->info.row));
    return SoundOk;
}

int soundStopModule(SoundModule* module)
{
    if (!module) return SoundErrorInvalidArgument;
    SoundPlayer* player = kit.player.get();
    if (kit.timerRunning && player && player->module == module && player->mixing && pcHost().wantsAudioTail()) {
        // The show is over, the monitor still shows its last picture: the
        // music plays on for the tail, fading out, and nothing else runs.
        kit.tailLeft = SoundTailRefreshes;
        kit.tailDone = 0;
        kit.tailLength = uint64_t{SoundTailRefreshes} * static_cast<uint64_t>(kit.hostRate) * RefreshRateDenominator /
                         RefreshRateNumerator;
        while (kit.tailLeft) {
            pcRetrace();
            --kit.tailLeft;
        }
    }
    module->player.stop();
    kit.pending.clear();
    kit.pendingRead = 0;
    return SoundOk;
}

int soundFreeModule(SoundModule* module)
{
    const auto found = std::find_if(kit.modules.begin(), kit.modules.end(),
                                    [module](const auto& held) { return held.get() == module; });
    if (!module || found == kit.modules.end()) return SoundErrorInvalidArgument;
    if (kit.player && kit.player->module == module) kit.player.reset();
    kit.modules.erase(found);
    return SoundOk;
}

int soundClose()
{
    if (kit.initialised) pcSetRefreshHandler(nullptr);
    kit.initialised = false;
    kit.timerRunning = false;
    kit.beforeRetrace = kit.atRetraceStart = kit.duringRetrace = nullptr;
    kit.player.reset();
    kit.modules.clear();
    kit.pending.clear();
    kit.pendingRead = 0;
    return SoundOk;
}

void soundError(int code)
{
    soundClose();
    std::string text = "MIDAS Error: ";
    text += soundErrorMessage(code);
    text += '\n';
    consolePrint(text);
    std::fflush(stdout);
    std::exit(255);
}

SoundTimerRate soundTimerRate() { return kit.timerRate; }

int soundMixLevel() { return kit.mixLevel; }

void soundKnowLevel(int gain) { kit.knownLevel = gain > 0 ? gain : 0; }

void soundKnowFileLevel(uint64_t size, uint64_t hash, const char* library, int gain)
{
    kit.fileLevel = {size, hash, library ? library : "", gain > 0 ? gain : 0};
}
const XmSyncTable* soundModuleSync(const SoundModule* module)
{
    return module && module->isXm ? &module->sync : nullptr;
}

const char* soundModuleFormat(const SoundModule* module) { return module ? module->format.c_str() : ""; }

std::vector<SoundRow> soundModuleWalk(SoundModule* module)
{
    // On a copy of its own, so that the player the show hears is left as
    // loaded (and its level scan undisturbed).
    if (!module) return {};
    if (module->file.empty()) {
        // No bytes kept for a copy (a build without threads): the player
        // itself plays the song through before it is heard.
        if (module->player.playing()) return {};
        return module->player.playedRows();
    }
    XmPlayer copy;
    if (copy.load(module->file) != XmLoadResult::Ok) return {};
    return copy.playedRows();
}

void soundkitReset()
{
    soundClose();
    kit = Kit{};
}

}  // namespace platform
