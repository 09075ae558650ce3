/*
 * Turns command-line text that has been refused into a reason a user can act on, and judges
 * recording names and the order of two show points. Text for a point is tried as a position or
 * time first, then as a scene name; only when both fail is the text taken apart again to find what
 * is wrong with it. Nothing here keeps state, and most reasons are sentence tails that the caller
 * puts after the offending value.
 */
#include "host/option_checks.h"

#include <cctype>

#include "core/scenes.h"
#include "core/timeline.h"

namespace host {
namespace {

// How many digits stand in `text` from `at` on.
size_t digitsAt(const std::string& text, size_t at)
{
    size_t n = 0;
    while (at + n < text.size() && std::isdigit(static_cast<unsigned char>(text[at + n]))) ++n;
    return n;
}

}  // namespace

// Expects text that parsing has already refused: every path returns a reason, so an acceptable
// value would get one too. The two forms are tried in turn, and whatever fits neither falls
// through to the general hint.
std::string showPointProblem(const std::string& text)
{
    const size_t lead = digitsAt(text, 0);
    // MINUTES:SECONDS[.FRACTION]s
    if (lead > 0 && lead < text.size() && text[lead] == ':') {
        const size_t seconds = digitsAt(text, lead + 1);
        size_t end = lead + 1 + seconds;
        if (end < text.size() && text[end] == '.') {
            const size_t fraction = digitsAt(text, end + 1);
            // A dot without digits moves the end to the text's length, so the test below cannot
            // hold: "1:05.s" gets the general hint, not one about its seconds.
            end = fraction > 0 ? end + 1 + fraction : text.size();
        }
        if (seconds > 0 && end + 1 == text.size() && text[end] == 's') {
            if (seconds == 2 && std::stoi(text.substr(lead + 1, 2)) >= 60)
                return "the seconds must be under 60: 1:05s, not 0:65s";
            if (seconds != 2) return "the seconds take two digits after the minutes: 1:05s";
        }
    }
    // POSITION[:ROW]
    if (lead > 0) {
        const size_t row = lead < text.size() && text[lead] == ':' ? digitsAt(text, lead + 1) : 0;
        if (lead == text.size() || (row > 0 && lead + 1 + row == text.size())) {
            // The length is tested first, which keeps std::stoi from overflowing on a long run of
            // digits. "300" fails on its value, "0005" on its length.
            if (lead > 3 || std::stoi(text.substr(0, lead)) > 255) return "the music position must be 0 to 255";
            if (row > 0 && (row > 2 || std::stoi(text.substr(lead + 1)) > 63)) return "the row must be 0 to 63";
        }
    }
    return "POSITION[:ROW], or a time such as 83.5s or 1:23.5s";
}

std::string showPointOrderProblem(const ShowPoint& from, const ShowPoint& to)
{
    if (from.isTime != to.isTime) return {};
    // Equal points are not "after", so they raise no objection.
    const bool after = from.isTime ? from.refresh > to.refresh : from.musicKey() > to.musicKey();
    if (!after) return {};
    return "--from " + from.text + " lies after --to " + to.text + ", so nothing would be shown";
}

RecordFormat recordFormatOf(const std::string& path)
{
    auto endsWith = [&](const char* suffix) {
        const size_t n = std::char_traits<char>::length(suffix);
        // Without this, the unsigned subtraction below would wrap for a path shorter than the
        // suffix. Only the path is lowered, so suffixes must be passed in lower case.
        if (path.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != suffix[i]) return false;
        return true;
    };
    if (endsWith(".mp4")) return RecordFormat::Mp4;
    if (endsWith(".mkv")) return RecordFormat::Mkv;
    if (endsWith(".webm")) return RecordFormat::Webm;
    if (endsWith(".gif")) return RecordFormat::Gif;
    return RecordFormat::None;
}

std::string recordNameProblem(const std::string& path)
{
    const RecordFormat format = recordFormatOf(path);
#ifdef _WIN32
    // The .mp4's H.264 encoder (x264) is GPL, which this static MIT build
    // cannot carry.
    if (format == RecordFormat::Mp4)
        return "this Windows build does not record .mp4 (the Linux build does); it records .webm (VP9 + Opus), .mkv "
               "(lossless) and .gif (a clip)";
    if (format != RecordFormat::None) return {};
    return "the name must end in .webm (VP9 + Opus), .mkv (lossless) or .gif (a clip)";
#else
    if (format != RecordFormat::None) return {};
    return "the name must end in .mp4 (H.264 + AAC), .webm (VP9 + Opus), .mkv (lossless) or .gif (a clip)";
#endif
}

// A music position, a time, or a scene's name.
bool parseShowPointOrScene(const char* text, ShowPoint& point)
{
    if (parseShowPoint(text, point)) return true;
    const core::Scene* scene = core::findScene(text);
    if (!scene) return false;
    // Starts afresh, so that nothing remains of a point set by an earlier use of the same option.
    point = ShowPoint{};
    point.text = text;
    if (scene->firstEvent < 0) {
        point.isTime = true;  // the title: the show's first refresh
        return true;
    }
    // The key counts 64 rows to a position: key 1290 gives position 20, row 10.
    const uint32_t key = core::sceneKey(*scene);
    point.position = static_cast<int32_t>(key / 64);
    point.row = static_cast<int32_t>(key % 64);
    point.event = scene->firstEvent;
    point.eventsStarted = &core::nextEvent;
    return true;
}

// A time or a position that is wrong says what is wrong with it; anything
// else may have been meant as a scene.
std::string showPointOrSceneProblem(const char* text)
{
    const std::string problem = showPointProblem(text);
    // Recognises the general hint by its first word, so the last return of showPointProblem must
    // go on beginning with "POSITION", or the scene names vanish from the message.
    const bool general = problem.rfind("POSITION", 0) == 0;
    return std::string("bad music position, time or scene '") + text + "' (" + problem +
           (general ? std::string("; or a scene: ") + core::sceneNameList() : std::string()) + ")";
}

}  // namespace host
