// The page's way to a point of the show: the show runs from the start with no
// output, as --from does, and hands control back to the page now and then so
// that the page stays alive (and can say how far it has got) on the way.
#pragma once

#include <chrono>
#include <cstdint>

#include "host/fast_forward.h"
#include "host/forwarding_host.h"

namespace host {

class WebSeek final : public ForwardingHost {
public:
    // `ahead` is the FastForward between this host and the page's.
    // (Handed on as a Host: as a ForwardingHost it would be copied, and this
    // host would wrap the one behind it.)
    explicit WebSeek(FastForward& ahead) : ForwardingHost(static_cast<platform::Host&>(ahead)), ahead_(ahead) {}

    void retrace(const platform::ScanOut& shown) override;

private:
    FastForward& ahead_;
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

}  // namespace host
