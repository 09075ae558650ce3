// The settings file's parser over arbitrary text: every setting it keeps is
// within its range and names the line it came from, and no warning carries a
// control character to the terminal.
#include "fuzz_support.h"
#include "host/user_config.h"

namespace {

bool printableText(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    const host::Environment env = [](const char* name) -> const char* {
        return std::string(name) == "HOME" ? "/home/user" : nullptr;
    };
    for (const host::FolderRules rules : {host::FolderRules::Xdg, host::FolderRules::Windows}) {
        std::vector<std::string> warnings;
        const host::UserConfig config = host::parseUserConfig(text, "dadado.conf", env, warnings, rules);
        for (const std::string& warning : warnings) FUZZ_CHECK(printableText(warning));
        if (config.volume) FUZZ_CHECK(*config.volume >= 0 && *config.volume <= 100);
        FUZZ_CHECK(config.windowWidth.has_value() == config.windowHeight.has_value());
        if (config.windowWidth) {
            FUZZ_CHECK(*config.windowWidth >= 320 && *config.windowWidth <= 16384);
            FUZZ_CHECK(*config.windowHeight >= 240 && *config.windowHeight <= 16384);
        }
        if (config.windowScaling)
            FUZZ_CHECK(*config.windowScaling == "auto" || *config.windowScaling == "cpu" ||
                       *config.windowScaling == "renderer");
        for (const auto& [key, where] : config.origin) FUZZ_CHECK(where.rfind("dadado.conf:", 0) == 0);
    }
    return 0;
}
