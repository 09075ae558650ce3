# Every test run replays the fuzz corpora through the harnesses' own contract
# checks: each harness is built with fuzz/replay.cpp in place of libFuzzer's
# main, with whatever compiler builds the rest. Besides its corpus, a harness
# replays the damaged-file fixtures of its own input format, the finds among
# them included.
if(NOT DADADO_TESTS)
  return()
endif()

include(${CMAKE_SOURCE_DIR}/cmake/fuzz_harnesses.cmake)
set(DADADO_MALFORMED ${CMAKE_SOURCE_DIR}/tests/data/malformed)
set(DADADO_REPLAY_archive_fuzz "${DADADO_MALFORMED}/*.dat")
set(DADADO_REPLAY_picture_fuzz "${DADADO_MALFORMED}/*.scx")
set(DADADO_REPLAY_scene_fuzz "${DADADO_MALFORMED}/*.3ds")
set(DADADO_REPLAY_xm_sync_fuzz "${DADADO_MALFORMED}/*.xm")
set(DADADO_REPLAY_cue_fuzz "${DADADO_MALFORMED}/*.xm")
set(DADADO_REPLAY_file_kind_fuzz "${DADADO_MALFORMED}/*")
set(DADADO_REPLAY_png_fuzz "${DADADO_MALFORMED}/*.png")

file(GLOB DADADO_REPLAY_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(source ${DADADO_REPLAY_SOURCES})
  get_filename_component(harness ${source} NAME_WE)
  add_executable(${harness}_replay ${source} ${CMAKE_SOURCE_DIR}/fuzz/replay.cpp)
  target_include_directories(${harness}_replay PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
  target_link_libraries(${harness}_replay PRIVATE dadado_core)
  target_compile_definitions(${harness}_replay PRIVATE DADADO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  dadado_harness_extras(${harness}_replay ${harness})
  add_dependencies(dadado_tests ${harness}_replay)
  add_test(NAME FuzzReplay.${harness}
           COMMAND ${harness}_replay ${CMAKE_SOURCE_DIR}/fuzz/corpus/${harness} ${DADADO_REPLAY_${harness}})
endforeach()

# The start-up harness replaces members of the forged default archive.
if(TARGET startup_member_fuzz_replay)
  set_tests_properties(FuzzReplay.startup_member_fuzz PROPERTIES ENVIRONMENT DADADO_FUZZ_ARCHIVE=${DADADO_DATA_DIR}/dadado)
  if(TARGET assets)
    add_dependencies(startup_member_fuzz_replay assets)
  endif()
endif()
