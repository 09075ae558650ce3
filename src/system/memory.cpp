#include "system/memory.h"

#ifdef _WIN32
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace sys {
namespace {

// From this size on, buffers are mapped pages of their own.
constexpr size_t MappedFrom = size_t{1} << 20;

}  // namespace

void* allocateZeroed(size_t bytes)
{
#if !defined(__EMSCRIPTEN__)
    if (bytes >= MappedFrom) {
#ifdef _WIN32
        // Committed pages are zero and take memory only once touched.
        void* memory = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!memory) throw std::bad_alloc();
#else
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
#endif
        return memory;
    }
#endif
#if defined(__EMSCRIPTEN__)
    if (bytes >= MappedFrom) {
        // The page's heap has no pages of its own to map, and its calloc
        // clears every block, which makes a tab hold all of a buffer a file
        // merely claims. Memory past the heap's end has never been handed out
        // and is still the zeros it was made as (the heap only grows): only
        // the part of the block below the old end needs clearing.
        const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
        void* memory = std::malloc(bytes);
        if (!memory) throw std::bad_alloc();
        const auto start = reinterpret_cast<uintptr_t>(memory);
        if (start < end) std::memset(memory, 0, std::min<uintptr_t>(bytes, end - start));
        return memory;
    }
#endif
    void* memory = std::calloc(bytes ? bytes : 1, 1);
    if (!memory) throw std::bad_alloc();
    return memory;
}

void releaseZeroed(void* memory, size_t bytes)
{
    if (!memory) return;
#if !defined(__EMSCRIPTEN__)
    if (bytes >= MappedFrom) {
#ifdef _WIN32
        VirtualFree(memory, 0, MEM_RELEASE);
#else
        munmap(memory, bytes);
#endif
        return;
    }
#else
    (void)bytes;
#endif
    std::free(memory);
}

bool sameBytes(const uint8_t* a, const uint8_t* b, size_t bytes)
{
#if defined(__EMSCRIPTEN__)
    // WebAssembly's C library compares a byte at a time; eight at a time
    // here is several times quicker.
    for (size_t i = 0; i < bytes; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return false;
    }
    return true;
#else
    return std::memcmp(a, b, bytes) == 0;
#endif
}

}  // namespace sys
