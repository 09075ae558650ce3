// dadado in WebAssembly. In the page (no arguments) the show runs on the
// browser's host; under Node, `--headless` runs it in lockstep on the null host,
// with the same frame log as the native program.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/startup.h"
#include "host/forwarding_host.h"
#include "host/null_host.h"
#include "host/run_limit.h"
#include "host/web_host.h"
#include "platform/pc.h"

namespace {

[[noreturn]] void usageError(const std::string& message)
{
    std::fprintf(stderr, "dadado: %s\n", message.c_str());
    std::fprintf(stderr, "usage: dadado [--headless [--frame-log FILE] [--force] [--key-at N]... [--data DIR]]\n");
    std::exit(2);
}

// The null host, yielding at every retrace as the page does, so that a Node
// run goes through the same unwinding and rewinding of the show's stack.
class YieldingHost final : public host::ForwardingHost {
public:
    explicit YieldingHost(platform::Host& inner) : ForwardingHost(inner) {}
    void retrace(const platform::ScanOut& shown) override
    {
        inner_.retrace(shown);
        host::webWait(shown.refresh);
    }
};

int runHeadless(int argc, char** argv)
{
    host::NullHostOptions options;
    options.clock = host::RefreshClock::Mode::Lockstep;
    std::string dataDir;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--headless") continue;
        if (arg == "--force") {
            options.replace = true;
            continue;
        }
        if ((arg == "--frame-log" || arg == "--key-at" || arg == "--data") && !hasValue)
            usageError("option '" + arg + "' needs a value");
        if (arg == "--frame-log") {
            options.frameLog = argv[++i];
        } else if (arg == "--data") {
            dataDir = argv[++i];
        } else if (arg == "--key-at") {
            const char* text = argv[++i];
            char* end = nullptr;
            errno = 0;
            const unsigned long v = std::strtoul(text, &end, 10);
            if (errno || end == text || *end || text[0] == '-' || v > 0xFFFFFFFFul)
                usageError(std::string("bad refresh '") + text + "'");
            options.keyAt.push_back(static_cast<uint32_t>(v));
        } else {
            usageError("unknown option '" + arg + "'");
        }
    }
    // The log belongs where the user is, not in the data folder.
    if (!options.frameLog.empty() && options.frameLog[0] != '/') {
        if (char* cwd = getcwd(nullptr, 0)) {
            options.frameLog = std::string(cwd) + "/" + options.frameLog;
            std::free(cwd);
        }
    }
    if (!dataDir.empty() && chdir(dataDir.c_str()) != 0) {
        std::fprintf(stderr, "dadado: cannot change to %s: %s\n", dataDir.c_str(), std::strerror(errno));
        return 1;
    }
    host::NullHost nullHost(options);
    std::string error;
    if (!nullHost.open(error)) {
        std::fprintf(stderr, "dadado: %s\n", error.c_str());
        return 1;
    }
    // Nobody presses keys here: a module that ends or loops ends the run.
    host::RunLimitOptions limit;
    limit.endWithMusic = true;
    host::RunLimit limited(nullHost, limit);
    YieldingHost yielding(limited);
    platform::pcSetHost(&yielding);
    const int status = core::runShow();
    yielding.finish();
    platform::pcSetHost(nullptr);
    if (!nullHost.writeError().empty()) {
        std::fprintf(stderr, "dadado: %s\n", nullHost.writeError().c_str());
        return status ? status : 1;
    }
    return status;
}

}  // namespace

// Once the stack has been unwound, a value returned from main reaches no one:
// the status leaves through exit().
int main(int argc, char** argv)
{
    if (argc > 1) {
        if (std::strcmp(argv[1], "--headless") != 0)
            usageError("this build has no window: it runs in the page, or here with --headless");
        std::exit(runHeadless(argc, argv));
    }
    static host::WebHost page;
    platform::pcSetHost(&page);
    const int status = core::runShow();
    page.finish();
    platform::pcSetHost(nullptr);
    std::exit(status);
}
