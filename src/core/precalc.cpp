/*
 * Fills the five lookup maps in one pass over the screen, row by row, with the index growing in
 * step with the column. Each pixel's offset from the centre (160, 100) gives a distance, from
 * which radius, shade and depth follow, and an angle, stored at two scales.
 */
#include "core/precalc.h"

#include <cmath>

namespace core {

std::vector<uint8_t> RadiusMap;
std::vector<uint8_t> ShadeLevelMap;
std::vector<uint16_t> AngleMap;
std::vector<uint16_t> AngleMap4;
std::vector<uint8_t> DepthMap;

void precalcTables()
{
    RadiusMap.assign(MapSize, 0);
    ShadeLevelMap.assign(MapSize, 0);
    AngleMap.assign(MapSize, 0);
    AngleMap4.assign(MapSize, 0);
    DepthMap.assign(MapSize, 0);

    size_t index = 0;
    for (int i = 0; i < MapHeight; ++i) {
        for (int j = 0; j < MapWidth; ++j, ++index) {
            const int dx = j - 160;
            const int dy = i - 100;
            // 0.79 squeezes the x axis so that the rings look round on the
            // screen's tall pixels.
            const double r = 1.2 * std::sqrt(0.79 * static_cast<double>(dx * dx) + static_cast<double>(dy * dy));
            // The farthest corner, dx = -160 and dy = -100, gives about 208.6, stored as 208, so
            // the byte never wraps.
            RadiusMap[index] = static_cast<uint8_t>(static_cast<int32_t>(r));

            const float rf = static_cast<float>(r);
            const double v = static_cast<double>(rf) * 1.6 * 0.55;
            // The factor is 0.88 in all: distance 50 gives 44, and from about 71.6 outwards the
            // level stays at 63.
            ShadeLevelMap[index] = static_cast<uint8_t>(v < 63.0 ? static_cast<int32_t>(v) : 63);

            // The centre's quotient is infinite and stores 0.
            DepthMap[index] = rf == 0.0f ? 0
                                         : static_cast<uint8_t>(
                                               static_cast<int32_t>(200.0 / static_cast<double>(rf) * 50.0) & 0xFF);

            // With dx as the first argument, straight down is 0 and right is a quarter turn,
            // 16384. Left is -16384, which the mask turns into 49152.
            const double a = std::atan2(static_cast<double>(dx), static_cast<double>(dy));
            const double t = a * 0.15915494309189535 * 65536.0;
            AngleMap[index] = static_cast<uint16_t>(static_cast<int32_t>(t) & 0xFFFF);
            AngleMap4[index] = static_cast<uint16_t>(static_cast<int32_t>(t * 4.0) & 0xFFFF);
        }
    }
}

}  // namespace core
