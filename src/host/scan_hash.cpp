#include "host/scan_hash.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace host {

namespace {

constexpr uint64_t Basis = 0xcbf29ce484222325ull;
constexpr uint64_t Prime = 0x100000001b3ull;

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
    for (size_t i = 0; i < bytes; ++i)
        for (int k = 0; k < K; ++k) h[k] = (h[k] ^ p[k][i]) * Prime;
    for (int k = 0; k < K; ++k) *states[k] = h[k];
}

void hashRuns(const uint8_t* const* runs, uint64_t* const* states, int count, size_t bytes)
{
    while (count > 0) {
        const int k = count < ScanOutHasher::Batch ? count : ScanOutHasher::Batch;
        switch (k) {
        case 1: hashSideBySide<1>(runs, states, bytes); break;
        case 2: hashSideBySide<2>(runs, states, bytes); break;
        case 3: hashSideBySide<3>(runs, states, bytes); break;
        case 4: hashSideBySide<4>(runs, states, bytes); break;
        case 5: hashSideBySide<5>(runs, states, bytes); break;
        case 6: hashSideBySide<6>(runs, states, bytes); break;
        case 7: hashSideBySide<7>(runs, states, bytes); break;
        default: hashSideBySide<8>(runs, states, bytes); break;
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
}

void ScanOutHasher::push(const platform::ScanOut& shown)
{
    Frame& f = frames_[static_cast<size_t>(order_[static_cast<size_t>(1 + waiting_)])];
    std::memcpy(f.screen.data(), shown.screen, platform::ScreenBytes);
    std::memcpy(f.dac.data(), shown.dac, platform::DacBytes);
    f.entry = {shown.refresh, shown.musicPosition, shown.musicRow, 0};
    if (++waiting_ == Batch) hashWaiting();
}

void ScanOutHasher::finish()
{
    if (waiting_ > 0) hashWaiting();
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
    while (slot > 0 && row <= frames_[static_cast<size_t>(order_[static_cast<size_t>(slot)])].first) --slot;
    if (slot == 0 && !primed_) return Basis;  // only row 0 is asked for then
    return frames_[static_cast<size_t>(order_[static_cast<size_t>(slot)])].states[static_cast<size_t>(row)];
}

void ScanOutHasher::hashWaiting()
{
    const auto frame = [&](int slot) -> Frame& {
        return frames_[static_cast<size_t>(order_[static_cast<size_t>(slot)])];
    };
    int lowest = Rows;
    for (int s = 1; s <= waiting_; ++s) {
        Frame& f = frame(s);
        if (s == 1 && !primed_) {
            f.first = 0;
            f.dacSame = false;
        } else {
            const Frame& before = frame(s - 1);
            int row = 0;
            while (row < Rows && std::memcmp(before.screen.data() + row * RowBytes, f.screen.data() + row * RowBytes,
                                             RowBytes) == 0)
                ++row;
            f.first = row;
            f.dacSame = std::memcmp(before.dac.data(), f.dac.data(), platform::DacBytes) == 0;
        }
        if (f.first < lowest) lowest = f.first;
    }

    // Row by row, every frame that has changed by then, side by side. A frame's
    // first changed row starts from the state of the frame before, which is
    // complete up to that row by the time it is reached.
    const uint8_t* runs[Batch];
    uint64_t* states[Batch];
    for (int row = lowest; row < Rows; ++row) {
        int count = 0;
        for (int s = 1; s <= waiting_; ++s) {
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

    // Then the DACs, on from each whole screen's state; a refresh with nothing
    // changed takes the hash before.
    uint64_t dacStates[Batch];
    int count = 0;
    for (int s = 1; s <= waiting_; ++s) {
        Frame& f = frame(s);
        if (f.first == Rows && f.dacSame) continue;
        dacStates[count] = stateAt(s, Rows);
        runs[count] = f.dac.data();
        states[count] = &dacStates[count];
        ++count;
    }
    hashRuns(runs, states, count, platform::DacBytes);
    count = 0;
    for (int s = 1; s <= waiting_; ++s) {
        Frame& f = frame(s);
        f.entry.hash = (f.first == Rows && f.dacSame) ? frame(s - 1).entry.hash : dacStates[count++];
        done_.push_back(f.entry);
    }

    // The last frame becomes the one the next batch is compared with, its states
    // filled in below its first changed row.
    Frame& last = frame(waiting_);
    for (int row = 0; row <= std::min(last.first, Rows); ++row) last.states[static_cast<size_t>(row)] = stateAt(waiting_ - 1, row);
    last.first = 0;
    std::swap(order_[0], order_[static_cast<size_t>(waiting_)]);
    primed_ = true;
    waiting_ = 0;
}

}  // namespace host
