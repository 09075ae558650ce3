// The frame log's hashes (scanOutHash: FNV-1a over the screen, then the DAC),
// at a fraction of the cost of hashing each refresh whole on its own:
//  - the hash state is kept at the end of every screen row, so a refresh is
//    hashed only from its first row that differs from the refresh before, and
//    one whose screen and DAC are both unchanged takes the hash before;
//  - refreshes are taken a few at a time and their rows hashed side by side:
//    FNV-1a waits on its multiply at every byte, and several hashes at once keep
//    the multiplier busy.
// A refresh whose screen and DAC are both those of the refresh before is not
// kept at all: it takes the hash of the one it repeats, and a batch is Batch
// refreshes that changed. So a hash comes out up to MaxWaiting refreshes after
// its refresh went in (finish() hands out the rest); the values are always
// those of scanOutHash.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/host.h"

namespace host {

struct HashedRefresh {
    uint32_t refresh;
    int32_t musicPosition;
    int32_t musicRow;
    uint64_t hash;
};

class ScanOutHasher {
public:
    static constexpr int Batch = 8;
    static constexpr size_t MaxWaiting = 64;

    ScanOutHasher();
    void push(const platform::ScanOut& shown);
    // Hashes what is still waiting.
    void finish();
    // The next hashed refresh, in the order they were pushed.
    bool pop(HashedRefresh& out);

private:
    static constexpr size_t RowBytes = platform::ScreenWidth;
    static constexpr int Rows = static_cast<int>(platform::ScreenBytes / RowBytes);

    struct Frame {
        std::array<uint8_t, platform::ScreenBytes> screen;
        std::array<uint8_t, platform::DacBytes> dac;
        // states[r]: the hash after the first r rows (those from `first` on are
        // this frame's own; below it they are the frame before's).
        std::array<uint64_t, Rows + 1> states;
        int first = 0;  // the first row that differs from the frame before
        uint64_t hash = 0;
    };
    // A refresh waiting for its hash: that of the kept frame in `slot`.
    struct Waiting {
        HashedRefresh entry;
        int slot;
    };

    Frame& frame(int slot) { return frames_[static_cast<size_t>(order_[static_cast<size_t>(slot)])]; }
    const Frame& frame(int slot) const { return frames_[static_cast<size_t>(order_[static_cast<size_t>(slot)])]; }
    void hashWaiting();
    // The hash state of frame `slot` (an index into order_) after `row` rows.
    uint64_t stateAt(int slot, int row) const;

    // Batch + 1: slot 0 is the last frame hashed, then the changed ones waiting.
    std::vector<Frame> frames_;
    std::array<int, Batch + 1> order_{};
    int kept_ = 0;         // changed frames waiting, in slots 1 to kept_
    bool primed_ = false;  // slot 0 holds a hashed frame
    std::vector<Waiting> waiting_;
    std::deque<HashedRefresh> done_;
};

}  // namespace host
