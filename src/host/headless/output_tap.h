// The headless outputs beside another host: the frame log, the captures and
// the scripted key presses of --frame-log, --capture and --key-at, taken from
// every refresh the wrapped host is shown (a window's, for one), so that they
// work the same in a window as without one.
#pragma once

#include "host/forwarding_host.h"
#include "host/headless/null_host.h"

namespace host {

class OutputTap final : public ForwardingHost {
public:
    // `outputs` is opened already, with the lockstep clock: it never waits.
    OutputTap(platform::Host& inner, NullHost& outputs) : ForwardingHost(inner), outputs_(outputs) {}

    void retrace(const platform::ScanOut& shown) override
    {
        outputs_.retrace(shown);
        inner_.retrace(shown);
    }
    bool nextKey(int& key) override { return inner_.nextKey(key) || outputs_.nextKey(key); }
    void finish() override
    {
        outputs_.finish();
        inner_.finish();
    }

private:
    NullHost& outputs_;
};

}  // namespace host
