// The frame log's hashes (scanOutHash: FNV-1a over the screen, then the DAC),
// at a fraction of the cost of hashing each refresh whole on its own:
//  - the hash state is kept at the end of every screen row, so a refresh is
//    hashed only from its first row that differs from the refresh before, and
//    one whose screen and DAC are both unchanged takes the hash before;
//  - refreshes are taken a few at a time and their rows hashed side by side:
//    FNV-1a waits on its multiply at every byte, and several hashes at once keep
//    the multiplier busy.
// So a hash comes out up to Batch refreshes after its refresh went in (finish()
// hands out the rest); the values are always those of scanOutHash.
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
    static constexpr int Batch = 4;

    ScanOutHasher();
    void push(const platform::ScanOut& shown);
    // Hashes what is still waiting.
    void finish();
    // The next hashed refresh, in the order they were pushed.
    bool pop(HashedRefresh& out);

private:
    static constexpr size_t RowBytes = 320;
    static constexpr int Rows = static_cast<int>(platform::ScreenBytes / RowBytes);

    struct Frame {
        std::array<uint8_t, platform::ScreenBytes> screen;
        std::array<uint8_t, platform::DacBytes> dac;
        // states[r]: the hash after the first r rows (those from `first` on are
        // this frame's own; below it they are the frame before's).
        std::array<uint64_t, Rows + 1> states;
        int first = 0;  // the first row that differs from the frame before
        bool dacSame = false;
        HashedRefresh entry{};
    };

    void hashWaiting();
    // The hash state of frame `slot` (an index into order_) after `row` rows.
    uint64_t stateAt(int slot, int row) const;

    std::vector<Frame> frames_;  // Batch + 1: the last frame hashed, then the waiting ones
    std::array<int, Batch + 1> order_{};
    int waiting_ = 0;
    bool primed_ = false;  // order_[0] holds a hashed frame
    std::deque<HashedRefresh> done_;
};

}  // namespace host
