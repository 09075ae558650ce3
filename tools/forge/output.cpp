#include "forge/output.h"

#include <string>

#include "system/output_file.h"

namespace forge {

bool writeFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // The forge makes the build's files anew each time: it replaces its own.
    std::string error;
    return sys::writeWholeFile(path.string(), bytes.data(), bytes.size(), true, error);
}

}  // namespace forge
