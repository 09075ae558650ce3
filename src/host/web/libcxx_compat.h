// Force-included in the web builds. Emscripten 3.1.6 ships an older libc++
// than the native build's: fill in what the show's sources use from C++20.
// libxmp's header includes emscripten.h inside its extern "C" block, which
// C++ rejects; having it included first makes that a no-op.
#pragma once

#include <emscripten.h>

#ifdef __cplusplus
#include <bit>
#include <type_traits>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>) constexpr To
    bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
#endif
