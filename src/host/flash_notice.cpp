/*
 * Keeps the flashing stretches in one fixed table and words the notice from it, so the times in
 * the text and those in the public span cannot differ. The notice is made in three passes:
 * stretches are grouped by scene, the groups are joined into one sentence, and that sentence is
 * broken into lines.
 */
#include "host/flash_notice.h"

#include <array>
#include <vector>

namespace host {
namespace {

constexpr std::array<FlashingStretch, 7> Stretches{{
    {"the rave", 18, 21},
    {"the rave", 26, 29},
    {"the swirl", 43, 49},
    {"the swirl", 54, 62},
    {"the tunnel", 89, 121},
    {"the chrome", 199, 203},
    {"the chrome", 213, 229},
}};
// The credits run to the end.
constexpr FlashingStretch Credits{"the credits", 282, 320};
// Copied entry by entry, so a stretch added above must be added here too, in show order.
constexpr std::array<FlashingStretch, 8> All{Stretches[0], Stretches[1], Stretches[2], Stretches[3],
                                             Stretches[4], Stretches[5], Stretches[6], Credits};

// Minutes and two-digit seconds: 89 gives "1:29", 121 gives "2:01".
std::string clock(uint32_t s)
{
    return std::to_string(s / 60) + ":" + (s % 60 < 10 ? "0" : "") + std::to_string(s % 60);
}

}  // namespace

const std::span<const FlashingStretch> FlashingStretches{All};

std::string stretchTimes(const FlashingStretch& stretch) { return clock(stretch.from) + "-" + clock(stretch.to); }

std::string flashingNotice(size_t width)
{
    // The stretches by scene, in show order.
    std::vector<std::string> groups;
    for (size_t i = 0; i < All.size(); ++i) {
        // Compares the text, not the pointers, and only with the entry before, so stretches of one
        // scene must be neighbours in the table. A group's bracket stays open here for more times.
        if (i == 0 || std::string(All[i].scenes) != All[i - 1].scenes)
            groups.push_back(std::string(All[i].scenes) + " (" + stretchTimes(All[i]));
        else groups.back() += ", " + stretchTimes(All[i]);
    }
    std::string text = "Flashing lights: the show has full-screen white flashes and a picture that pulses on "
                       "the beat, and more than three flashes a second over a quarter of the screen or more in";
    // Each separator closes the bracket of the group before it; the last group's is closed after
    // the loop.
    for (size_t i = 0; i < groups.size(); ++i)
        text += (i == 0 ? " " : i + 1 == groups.size() ? ") and " : "), ") + groups[i];
    text += "). --gentle shows it without them.";
    // Broken into lines at spaces.
    std::string out, line;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the space between: at width 78 a line of 70 takes a word of 7 but not one of 8.
        // An empty line takes a word of any length.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    if (!line.empty()) out += line + "\n";
    return out;
}

}  // namespace host
