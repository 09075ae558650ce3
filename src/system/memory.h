// Memory from the operating system: fresh zero pages for large buffers, and a
// byte compare that is quick in every build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sys {

// Zeroed memory that costs nothing until written: from 1 MiB on, pages mapped
// for it alone (untouched pages cost nothing, whatever the allocator did with
// earlier blocks); smaller blocks from the C library. Throws std::bad_alloc.
void* allocateZeroed(size_t bytes);
// Gives back what allocateZeroed gave, with the same size; null is ignored.
void releaseZeroed(void* memory, size_t bytes);

// Whether the `bytes` bytes at a and b are the same (memcmp == 0). `bytes` is a
// multiple of eight.
bool sameBytes(const uint8_t* a, const uint8_t* b, size_t bytes);

}  // namespace sys
