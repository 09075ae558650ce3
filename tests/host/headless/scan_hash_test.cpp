#include "host/headless/scan_hash.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "host/headless/null_host.h"

namespace {

// Refreshes that change in every way the hasher takes a short cut on: nothing,
// only the DAC, only rows far down, from the first row, the last byte of the
// screen alone; in runs that start and end anywhere in a batch, and a still
// picture held for longer than the hasher holds refreshes back.
TEST(ScanOutHasherTest, EveryHashIsThatOfTheWholeScanOut)
{
    std::mt19937 random(27);
    std::vector<uint8_t> screen(platform::ScreenBytes), dac(platform::DacBytes);
    for (auto& b : screen) b = static_cast<uint8_t>(random());
    for (auto& b : dac) b = static_cast<uint8_t>(random() & 63);

    host::ScanOutHasher hasher;
    std::vector<uint64_t> expected;
    std::vector<host::HashedRefresh> got;
    const auto drain = [&] {
        host::HashedRefresh line{};
        while (hasher.pop(line)) got.push_back(line);
    };
    for (uint32_t refresh = 0; refresh < 403; ++refresh) {
        switch (refresh >= 150 && refresh < 300 ? 0 : random() % 7) {
        case 0: break;                                            // nothing
        case 1: dac[random() % dac.size()] ^= 1; break;           // the DAC alone
        case 2: screen[random() % screen.size()] ^= 0x80; break;  // one pixel anywhere
        case 3: screen[0] ^= 1; break;                            // the very first byte
        case 4: screen.back() ^= 1; break;                        // the very last byte
        case 5:                                                   // a band of rows
            for (size_t i = (random() % 200) * 320; i < screen.size(); i += 7) screen[i] ^= 0x11;
            break;
        default:
            screen[(random() % 200) * 320] ^= 2;
            dac[0] ^= 2;
            break;
        }
        const platform::ScanOut shown{screen.data(), dac.data(), refresh, static_cast<int32_t>(refresh) - 3, 5};
        expected.push_back(host::scanOutHash(shown));
        hasher.push(shown);
        drain();
        // A hash is handed out at most MaxWaiting refreshes later.
        ASSERT_GT(got.size() + host::ScanOutHasher::MaxWaiting, refresh);
    }
    hasher.finish();
    drain();
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].refresh, i);
        EXPECT_EQ(got[i].musicPosition, static_cast<int32_t>(i) - 3);
        EXPECT_EQ(got[i].hash, expected[i]) << "refresh " << i;
    }
}

}  // namespace
