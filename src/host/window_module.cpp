// The window module's entry point (see host_modules.h).
#include "host/host_modules.h"

extern "C" __attribute__((visibility("default"))) platform::Host* dadadoOpenWindow(const host::WindowOptions& options,
                                                                                    std::string& error)
{
    // Ownership passes to the caller as a bare pointer; null means the window could not be opened.
    return host::WindowHost::open(options, error).release();
}
