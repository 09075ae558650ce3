// dadado-flashcheck: runs the show in lockstep and measures every refresh it
// shows against the three-flashes rule (host/flash_meter.h says how), as the
// default view shows it or, with --gentle, as gentle mode does. Prints the
// seconds that break the rule, with the scenes they fall in.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/scene_list.h"
#include "core/scenes.h"
#include "core/startup.h"
#include "core/timeline.h"
#include "host/flash_meter.h"
#include "host/forwarding_host.h"
#include "host/gentle.h"
#include "host/headless/null_host.h"
#include "platform/pc.h"
#include "platform/soundkit/soundkit.h"

namespace {

// Measures what would be shown; with gentle mode, after the gentle view.
class Meter final : public host::ForwardingHost {
public:
    // One refresh at a time reaches the meter, and the verdicts are stored for main to turn into
    // seconds once the show has ended.
    Meter(platform::Host& inner, bool gentle) : ForwardingHost(inner), gentle_(gentle) {}

    void retrace(const platform::ScanOut& shown) override
    {
        // The last scene whose first event has passed wins. With first events -1, 3 and 8 and
        // nextEvent at 5, scenes 0 and 1 qualify and 1 is taken. If none qualifies, the scene of
        // the previous refresh stays.
        int scene = sceneOf.empty() ? 0 : sceneOf.back();
        for (size_t i = 0; i < core::Scenes.size(); ++i) {
            const core::Scene& s = core::Scenes[i];
            if (s.firstEvent < 0 || core::nextEvent > static_cast<uint32_t>(s.firstEvent)) scene = static_cast<int>(i);
        }
        const platform::ScanOut seen = gentle_ ? view_.view(shown) : shown;
        const host::FlashMeter::Step step = meter_.add(seen.screen, seen.dac);
        breaks.push_back(step.breaks);
        // Multiplying by four tests for a quarter of the screen without a division that would
        // round.
        red.push_back(step.redPixels * 4 >= platform::ScreenBytes);
        sceneOf.push_back(scene);
        // The inner host gets the picture as the show made it; the gentle view changes only what
        // is measured.
        inner_.retrace(shown);
    }

    const host::GentleView& view() const { return view_; }
    // These run in parallel with sceneOf: one entry per refresh, with the refresh number as the
    // index.
    std::vector<bool> breaks, red;
    std::vector<int> sceneOf;

private:
    bool gentle_;
    host::GentleView view_;
    host::FlashMeter meter_;
};

// Minutes and two-digit seconds: 65 gives "1:05".
std::string clock(uint32_t second)
{
    return std::to_string(second / 60) + ":" + (second % 60 < 10 ? "0" : "") + std::to_string(second % 60);
}

int usage()
{
    std::fputs("Usage: dadado-flashcheck [--gentle] [--data DIR]\n"
               "Runs the show without output and prints the seconds in which more than three\n"
               "flashes, or red flashes, cover a quarter of the screen or more.\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    bool gentle = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--gentle") gentle = true;
        else if (arg == "--data" && i + 1 < argc) {
            // The change of directory takes effect at once, before the show starts. A --data
            // without a directory after it ends in the usage text.
            if (chdir(argv[++i]) != 0) {
                std::fprintf(stderr, "dadado-flashcheck: cannot change to %s: %s\n", argv[i], std::strerror(errno));
                return 1;
            }
        } else return usage();
    }
    platform::SoundkitSettings sound;
    sound.forcedDriver = platform::SoundDriverNone;
    platform::soundkitSetSettings(sound);
    host::NullHostOptions quiet;
    quiet.clock = host::RefreshClock::Mode::Lockstep;
    std::vector<bool> breaks, red;
    std::vector<int> sceneOf;
    uint32_t unchanged = 0;
    // The meter lives only inside this callback, so its results are moved out to the variables
    // above before it returns.
    const int status = host::runUnattended(quiet, [&](platform::Host& ending) {
        Meter meter(ending, gentle);
        // The show's own console texts are not this tool's output.
        std::fflush(stdout);
        // The descriptor itself is redirected, so output that bypasses stdio is silenced too. If
        // either call fails, the show still runs, with its texts visible.
        const int savedOut = dup(STDOUT_FILENO);
        const int nowhere = open("/dev/null", O_WRONLY);
        if (savedOut >= 0 && nowhere >= 0) dup2(nowhere, STDOUT_FILENO);
        if (nowhere >= 0) close(nowhere);
        platform::pcSetHost(&meter);
        const int shown = core::runShow();
        meter.finish();
        platform::pcSetHost(nullptr);
        // Text still buffered must go out while the descriptor points to /dev/null, or it would
        // appear in the report.
        std::fflush(stdout);
        if (savedOut >= 0) {
            dup2(savedOut, STDOUT_FILENO);
            close(savedOut);
        }
        breaks = std::move(meter.breaks);
        red = std::move(meter.red);
        sceneOf = std::move(meter.sceneOf);
        unchanged = meter.view().unchanged();
        return shown;
    });
    if (status != 0) {
        std::fprintf(stderr, "dadado-flashcheck: the show did not run (status %d)\n", status);
        return 1;
    }
    // A refresh that breaks the rule does so for the second up to it: every
    // second that second touches is marked.
    const double rate = 125875.0 / 1796.0;
    const size_t window = static_cast<size_t>(host::FlashRule{}.window);
    // The extra one gives the last, partial second a slot: 7000 refreshes last about 99.9 s and
    // need 100 entries, the last refresh falling in entry 99.
    const uint32_t seconds = static_cast<uint32_t>(static_cast<double>(breaks.size()) / rate) + 1;
    std::vector<bool> bad(seconds), badRed(seconds);
    std::vector<std::vector<bool>> scenes(seconds, std::vector<bool>(core::Scenes.size()));
    for (size_t t = 0; t < breaks.size(); ++t) {
        if (!breaks[t]) continue;
        // The window ends at t and includes it: with a window of 70, t = 100 covers refreshes 31
        // to 100. Near the start it is cut at 0, as the unsigned subtraction would wrap.
        for (size_t r = t + 1 > window ? t + 1 - window : 0; r <= t; ++r) {
            const uint32_t s = static_cast<uint32_t>(static_cast<double>(r) / rate);
            bad[s] = true;
            if (red[t]) badRed[s] = true;
            // The scene is looked up for each refresh of the window, so a window across a scene
            // change names both scenes.
            scenes[s][static_cast<size_t>(sceneOf[r])] = true;
        }
    }
    std::printf("%s view: %zu refreshes measured (%s)\n", gentle ? "gentle" : "default", breaks.size(),
                core::showTime(static_cast<uint32_t>(breaks.size())).c_str());
    // The count comes from the gentle view, which is consulted only in gentle mode. An empty run
    // prints 100 % instead of dividing by zero.
    if (gentle)
        std::printf("shown unchanged: %u of %zu refreshes (%.1f %%)\n", unchanged, breaks.size(),
                    breaks.empty() ? 100.0 : 100.0 * unchanged / static_cast<double>(breaks.size()));
    uint32_t total = 0;
    for (uint32_t s = 0; s < seconds;) {
        if (!bad[s]) {
            ++s;
            continue;
        }
        // Neighbouring bad seconds are joined into one line, and end is exclusive: seconds 12, 13
        // and 14 print as 0:12-0:15 (3 s).
        uint32_t end = s;
        std::vector<bool> in(core::Scenes.size());
        bool anyRed = false;
        while (end < seconds && bad[end]) {
            for (size_t i = 0; i < in.size(); ++i) in[i] = in[i] || scenes[end][i];
            anyRed = anyRed || badRed[end];
            ++end;
        }
        std::string names;
        for (size_t i = 0; i < in.size(); ++i)
            if (in[i]) names += (names.empty() ? "" : ", ") + std::string(core::Scenes[i].name);
        std::printf("breaks the rule: %s-%s (%u s) %s%s\n", clock(s).c_str(), clock(end).c_str(), end - s,
                    names.c_str(), anyRed ? " (red flashes)" : "");
        total += end - s;
        s = end;
    }
    std::printf("seconds that break the rule: %u\n", total);
    // Breaking the rule is a finding and not a failure: the exit status is 0 as long as the show
    // ran.
    return 0;
}
