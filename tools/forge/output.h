#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace forge {

// Writes through a temporary name, so a failed run leaves no half-written file.
bool writeFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace forge
