// Where a run ends besides the show's own end: at --to, and, on a host nobody
// presses keys on (headless, a recording), when the module has played to its
// end or gone back to play again, since the show would then wait for a
// position that never comes. Either way the show is handed a key, so it ends
// as on any key: sound off, text mode, the closing text.
#pragma once

#include "host/fast_forward.h"
#include "platform/host.h"

namespace host {

struct RunLimitOptions {
    bool hasTo = false;
    ShowPoint to;               // --to: the first refresh there is the last one shown
    bool endWithMusic = false;  // end when the module has ended or looped
};

class RunLimit final : public ForwardingHost {
public:
    RunLimit(platform::Host& inner, RunLimitOptions options) : ForwardingHost(inner), options_(std::move(options)) {}

    void retrace(const platform::ScanOut& shown) override;
    bool nextKey(int& key) override;
    void musicEnded(int32_t position, int32_t row) override;
    // Says where the show ended when that was before --to.
    void finish() override;

    // Whether this host has asked the show to end.
    bool ending() const { return ending_; }

private:
    RunLimitOptions options_;
    bool ending_ = false;
    bool keySent_ = false;
    bool keyPressed_ = false;  // the show ended on a key of its own host
    bool finished_ = false;
    platform::ScanOut last_{nullptr, nullptr, 0, -1, -1};
    bool shownAny_ = false;
};

}  // namespace host
