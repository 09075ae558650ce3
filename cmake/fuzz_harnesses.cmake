# What a harness needs beyond the show's own library, for the fuzz build and
# the test suite's replays alike.
function(dadado_harness_extras target harness)
  if(harness STREQUAL "cue_fuzz")
    # The pack tool's cue command needs nothing of the tool but itself.
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/pack/cue.cpp)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools)
  elseif(harness STREQUAL "png_fuzz")
    # The PNG reader of the pack tool, on libpng.
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/pack/png_io.cpp)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(${target} PRIVATE PkgConfig::PNG z)
  elseif(harness STREQUAL "config_fuzz")
    # The settings file's parser and the option table it takes its keys from,
    # without the hosts around them.
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src/host/user_config.cpp
                   ${CMAKE_SOURCE_DIR}/src/host/options.cpp ${CMAKE_SOURCE_DIR}/src/host/option_checks.cpp
                   ${CMAKE_SOURCE_DIR}/src/host/flash_notice.cpp
                   ${CMAKE_SOURCE_DIR}/src/host/record/record_size.cpp ${CMAKE_SOURCE_DIR}/src/host/fast_forward.cpp)
  endif()
endfunction()
