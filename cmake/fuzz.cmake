# libFuzzer harnesses (clang). The show's own libraries are built with the
# same sanitizers and the fuzzer's coverage hooks, so every finding points at
# our code, not at the harness.
if(NOT DADADO_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "DADADO_FUZZ needs clang (use the \"fuzz\" preset)")
endif()

include(${CMAKE_SOURCE_DIR}/cmake/fuzz_harnesses.cmake)
set(DADADO_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
foreach(library dadado_core dadado_host)
  target_compile_options(${library} PRIVATE ${DADADO_FUZZ_SANITIZERS} -fsanitize=fuzzer-no-link)
endforeach()

file(GLOB DADADO_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
add_custom_target(fuzzers)
foreach(source ${DADADO_FUZZ_SOURCES})
  get_filename_component(harness ${source} NAME_WE)
  add_executable(${harness} ${source})
  target_include_directories(${harness} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  target_compile_options(${harness} PRIVATE ${DADADO_FUZZ_SANITIZERS} -fsanitize=fuzzer)
  target_link_options(${harness} PRIVATE ${DADADO_FUZZ_SANITIZERS} -fsanitize=fuzzer)
  target_link_libraries(${harness} PRIVATE dadado_core)
  target_compile_definitions(${harness} PRIVATE DADADO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  dadado_harness_extras(${harness} ${harness})
  add_dependencies(fuzzers ${harness})
endforeach()

# Writes the seed corpora (fuzz/corpus/<harness>/) from the project's own writers.
add_executable(fuzz_seeds ${CMAKE_SOURCE_DIR}/fuzz/seeds.cpp)
target_include_directories(fuzz_seeds PRIVATE ${CMAKE_SOURCE_DIR}/fuzz ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(fuzz_seeds PRIVATE ${DADADO_FUZZ_SANITIZERS})
target_link_options(fuzz_seeds PRIVATE ${DADADO_FUZZ_SANITIZERS})
target_link_libraries(fuzz_seeds PRIVATE dadado_core)
add_dependencies(fuzzers fuzz_seeds)
