#include "host/headless/scan_hash.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "data/hash.h"
#include "platform/host.h"

namespace host {

namespace {

// Continues K FNV-1a hashes, one over each of K runs of `bytes` bytes.
template <int K>
void hashSideBySide(const uint8_t* const* runs, uint64_t* const* states, size_t bytes)
{
    uint64_t h[K];
    const uint8_t* p[K];
    for (int k = 0; k < K; ++k) {
        h[k] = *states[k];
        p[k] = runs[k];
    }
    // Four bytes a turn: the loop's own count and jump are the least of it.
    size_t i = 0;
    for (; i + 4 <= bytes; i += 4)
        for (size_t b = 0; b < 4; ++b)
            for (int k = 0; k < K; ++k) h[k] = data::fnv1aStep(h[k], p[k][i + b]);
    for (; i < bytes; ++i)
        for (int k = 0; k < K; ++k) h[k] = data::fnv1aStep(h[k], p[k][i]);
    for (int k = 0; k < K; ++k) *states[k] = h[k];
}

// Four hashes side by side keep the multiplier busy; more than that no longer
// fit in the registers. So five to eight go as two groups of about half each.
void hashRuns(const uint8_t* const* runs, uint64_t* const* states, int count, size_t bytes)
{
    while (count > 0) {
        const int k = count <= 4 ? count : std::min(4, (count + 1) / 2);
        switch (k) {
        case 1: hashSideBySide<1>(runs, states, bytes); break;
        case 2: hashSideBySide<2>(runs, states, bytes); break;
        case 3: hashSideBySide<3>(runs, states, bytes); break;
        default: hashSideBySide<4>(runs, states, bytes); break;
        }
        runs += k;
        states += k;
        count -= k;
    }
}

}  // namespace

ScanOutHasher::ScanOutHasher() : frames_(Batch + 1)
{
    std::iota(order_.begin(), order_.end(), 0);
    waiting_.reserve(MaxWaiting);
}

void ScanOutHasher::push(const platform::ScanOut& shown)
{
    const HashedRefresh entry{shown.refresh, shown.musicPosition, shown.musicRow, 0};
    int first = 0;
    bool dacSame = false;
    if (kept_ > 0 || primed_) {
        const Frame& before = frame(kept_);
        if (std::memcmp(before.screen.data(), shown.screen, platform::ScreenBytes) == 0) {
            first = Rows;
        } else {  // some row differs, so the search ends before the last
            while (std::memcmp(before.screen.data() + first * RowBytes, shown.screen + first * RowBytes, RowBytes) == 0)
                ++first;
        }
        dacSame = std::memcmp(before.dac.data(), shown.dac, platform::DacBytes) == 0;
    }
    // The very refresh before, again, takes its frame's hash; any other is kept.
    if (first != Rows || !dacSame) {
        Frame& f = frame(++kept_);
        std::memcpy(f.screen.data(), shown.screen, platform::ScreenBytes);
        std::memcpy(f.dac.data(), shown.dac, platform::DacBytes);
        f.first = first;
    }
    waiting_.push_back({entry, kept_});
    if (kept_ == Batch || waiting_.size() == MaxWaiting) hashWaiting();
}

void ScanOutHasher::finish()
{
    if (!waiting_.empty()) hashWaiting();
}

bool ScanOutHasher::pop(HashedRefresh& out)
{
    if (done_.empty()) return false;
    out = done_.front();
    done_.pop_front();
    return true;
}

uint64_t ScanOutHasher::stateAt(int slot, int row) const
{
    // Below its first changed row a frame shares the states of the one before.
    while (slot > 0 && row <= frame(slot).first) --slot;
    if (slot == 0 && !primed_) return data::Fnv1aBasis;  // only row 0 is asked for then
    return frame(slot).states[static_cast<size_t>(row)];
}

void ScanOutHasher::hashWaiting()
{
    if (kept_ > 0) {
        int lowest = Rows;
        for (int s = 1; s <= kept_; ++s) lowest = std::min(lowest, frame(s).first);

        // Row by row, every frame that has changed by then, side by side. A
        // frame's first changed row starts from the state of the frame before,
        // which is complete up to that row by the time it is reached.
        const uint8_t* runs[Batch];
        uint64_t* states[Batch];
        for (int row = lowest; row < Rows; ++row) {
            int count = 0;
            for (int s = 1; s <= kept_; ++s) {
                Frame& f = frame(s);
                if (row < f.first) continue;
                if (row == f.first) f.states[static_cast<size_t>(row)] = stateAt(s - 1, row);
                f.states[static_cast<size_t>(row) + 1] = f.states[static_cast<size_t>(row)];
                runs[count] = f.screen.data() + static_cast<size_t>(row) * RowBytes;
                states[count] = &f.states[static_cast<size_t>(row) + 1];
                ++count;
            }
            hashRuns(runs, states, count, RowBytes);
        }

        // Then the DACs, on from each whole screen's state (every frame kept
        // has changed in one or the other).
        for (int s = 1; s <= kept_; ++s) {
            Frame& f = frame(s);
            f.hash = stateAt(s, Rows);
            runs[s - 1] = f.dac.data();
            states[s - 1] = &f.hash;
        }
        hashRuns(runs, states, kept_, platform::DacBytes);
    }
    for (Waiting& w : waiting_) {
        w.entry.hash = frame(w.slot).hash;
        done_.push_back(w.entry);
    }
    waiting_.clear();
    if (kept_ == 0) return;

    // The last frame becomes the one the next batch is compared with, its
    // states filled in below its first changed row.
    Frame& last = frame(kept_);
    for (int row = 0; row <= std::min(last.first, Rows); ++row)
        last.states[static_cast<size_t>(row)] = stateAt(kept_ - 1, row);
    last.first = 0;
    std::swap(order_[0], order_[static_cast<size_t>(kept_)]);
    primed_ = true;
    kept_ = 0;
}

}  // namespace host
