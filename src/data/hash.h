// The program's one 64-bit hash, FNV-1a: the frame log's hash of the screen
// and the DAC, and the module file's fingerprint.
#pragma once

#include <cstddef>
#include <cstdint>

namespace data {

inline constexpr uint64_t Fnv1aBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t Fnv1aPrime = 0x100000001b3ull;

// One more byte into the hash.
constexpr uint64_t fnv1aStep(uint64_t hash, uint8_t byte) { return (hash ^ byte) * Fnv1aPrime; }

// Continues `hash` over `size` bytes.
inline uint64_t fnv1a64(const uint8_t* bytes, size_t size, uint64_t hash = Fnv1aBasis)
{
    for (size_t i = 0; i < size; ++i) hash = fnv1aStep(hash, bytes[i]);
    return hash;
}

}  // namespace data
