// The program's desktop icon, as PNG bytes (empty if it cannot be encoded).
#pragma once

#include <cstdint>
#include <vector>

namespace forge {

// A square RGBA picture of size x size pixels.
std::vector<uint8_t> forgeIconPng(int size);

}  // namespace forge
