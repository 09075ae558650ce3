// What the command line's values cannot be, said before the show runs: each
// check gives the reason as the message's tail, or an empty string when the
// value will do.
#pragma once

#include <string>

#include "host/fast_forward.h"

namespace host {

// Why `text` is no music position or time for --from or --to.
std::string showPointProblem(const std::string& text);

// --from and --to: a music position, a time, or a scene's name ("river", the
// scene's first refresh); false for anything else.
bool parseShowPointOrScene(const char* text, ShowPoint& point);
// Why `text` is none of those.
std::string showPointOrSceneProblem(const char* text);

// Why --from cannot come before --to (both times, or both music positions;
// a time and a position cannot be compared before the show runs).
std::string showPointOrderProblem(const ShowPoint& from, const ShowPoint& to);

// The kinds of recording, told by the name's ending (in any case).
enum class RecordFormat { None, Mp4, Mkv, Webm, Gif };
RecordFormat recordFormatOf(const std::string& path);

// Why a recording cannot be written under this name.
std::string recordNameProblem(const std::string& path);

}  // namespace host
