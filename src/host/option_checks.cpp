#include "host/option_checks.h"

#include <cctype>
#include <regex>

namespace host {

std::string showPointProblem(const std::string& text)
{
    std::smatch m;
    static const std::regex minutesAndSeconds("[0-9]+:([0-9]+)(\\.[0-9]+)?s");
    static const std::regex positionAndRow("([0-9]+)(:([0-9]+))?");
    if (std::regex_match(text, m, minutesAndSeconds)) {
        if (m[1].length() == 2 && std::stoi(m[1]) >= 60) return "the seconds must be under 60: 1:05s, not 0:65s";
        if (m[1].length() != 2) return "the seconds take two digits after the minutes: 1:05s";
    }
    if (std::regex_match(text, m, positionAndRow)) {
        if (m[1].length() > 3 || std::stoi(m[1]) > 255) return "the music position must be 0 to 255";
        if (m[3].matched && (m[3].length() > 2 || std::stoi(m[3]) > 63)) return "the row must be 0 to 63";
    }
    return "POSITION[:ROW], or a time such as 83.5s or 1:23.5s";
}

std::string showPointOrderProblem(const ShowPoint& from, const ShowPoint& to)
{
    if (from.isTime != to.isTime) return {};
    const bool after = from.isTime ? from.refresh > to.refresh : from.musicKey() > to.musicKey();
    if (!after) return {};
    return "--from " + from.text + " lies after --to " + to.text + ", so nothing would be shown";
}

std::string recordNameProblem(const std::string& path)
{
    auto endsWith = [&](const char* suffix) {
        const size_t n = std::char_traits<char>::length(suffix);
        if (path.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != suffix[i]) return false;
        return true;
    };
#ifdef _WIN32
    // The .mp4's H.264 encoder (x264) is GPL, which this static MIT build
    // cannot carry.
    if (endsWith(".mkv")) return {};
    if (endsWith(".mp4"))
        return "this Windows build does not record .mp4 (the Linux build does); it records .mkv (lossless FFV1 + FLAC)";
    return "the name must end in .mkv (lossless FFV1 + FLAC)";
#else
    if (endsWith(".mp4") || endsWith(".mkv")) return {};
    return "the name must end in .mp4 (H.264 + AAC) or .mkv (lossless FFV1 + FLAC)";
#endif
}

}  // namespace host
