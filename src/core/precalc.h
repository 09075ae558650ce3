// Screen-sized lookup maps built once at start-up: for every pixel of the
// 320x200 frame, how far it lies from the centre and at which angle.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host.h"

namespace core {

inline constexpr int MapWidth = platform::ScreenWidth;
inline constexpr int MapHeight = platform::ScreenHeight;
inline constexpr int MapSize = MapWidth * MapHeight;

// Entry index = row * 320 + column. Empty until precalcTables has run.
extern std::vector<uint8_t> RadiusMap;      // elliptical distance, 0..208
extern std::vector<uint8_t> ShadeLevelMap;  // 0..63, growing with the distance
extern std::vector<uint16_t> AngleMap;      // full turn = 65536, 0 straight down
extern std::vector<uint16_t> AngleMap4;     // four times the angle
extern std::vector<uint8_t> DepthMap;       // 10000 / distance, low 8 bits

void precalcTables();

}  // namespace core
