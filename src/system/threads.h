// What the build can do besides the one thread the show runs on.
#pragma once

namespace sys {

// Whether threads can be started: not in a WebAssembly build without them.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
inline constexpr bool HasThreads = false;
#else
inline constexpr bool HasThreads = true;
#endif

}  // namespace sys
