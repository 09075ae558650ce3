#include "host/web/web_seek.h"

// Implemented by the page (web/seek_host.js): yields until the page has had
// its turn (an Asyncify import).
extern "C" void dadado_web_seeking(uint32_t refresh);

namespace host {

namespace {
// Long enough that yielding costs nothing worth measuring, short enough that
// the page still answers a click.
constexpr auto SeekSlice = std::chrono::milliseconds(100);
}  // namespace

void WebSeek::retrace(const platform::ScanOut& shown)
{
    inner_.retrace(shown);
    if (ahead_.reached()) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - since_ < SeekSlice) return;
    dadado_web_seeking(shown.refresh);
    since_ = std::chrono::steady_clock::now();
}

}  // namespace host
