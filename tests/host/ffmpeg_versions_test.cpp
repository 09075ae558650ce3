#include "host/ffmpeg_versions.h"

#include <gtest/gtest.h>

#include "host/host_modules.h"
#include "support/ci.h"

namespace {

// Read from the libraries without the recorder module, the line is the one the
// module gives when it is loaded and asked.
TEST(FfmpegVersions, UnloadedTheyAreWhatTheModuleSays)
{
    if (!host::moduleInstalled(host::RecorderModuleName)) SKIP_OUTSIDE_CI("the recorder module is not built");
    std::string error;
    const std::string loaded = host::moduleLibraryVersions(host::RecorderModuleName, error);
    ASSERT_FALSE(loaded.empty()) << error;
    EXPECT_EQ(host::ffmpegVersionsUnloaded(), loaded);
}

}  // namespace
