# The picture code the forge and the pack tool share: the DAC's 6-bit rules and
# the mapping into a given palette. No drawing library.
file(GLOB DADADO_PICTURE_SOURCES CONFIGURE_DEPENDS tools/picture/*.cpp)
add_library(dadado_picture_lib STATIC ${DADADO_PICTURE_SOURCES})
target_include_directories(dadado_picture_lib PUBLIC tools)
target_link_libraries(dadado_picture_lib PUBLIC dadado_core)

# The asset forge (default archive and module).
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)

# Everything of the forge but its main() is a library, so the tests can look
# at what it makes without running it.
file(GLOB DADADO_FORGE_SOURCES CONFIGURE_DEPENDS tools/forge/*.cpp)
list(REMOVE_ITEM DADADO_FORGE_SOURCES ${CMAKE_SOURCE_DIR}/tools/forge/main.cpp)
add_library(dadado_forge_lib STATIC ${DADADO_FORGE_SOURCES})
target_include_directories(dadado_forge_lib PUBLIC tools)
# gomp: libimagequant runs under OpenMP; the kit pins it to one thread.
target_link_libraries(dadado_forge_lib PUBLIC dadado_picture_lib PkgConfig::CAIRO PkgConfig::IMAGEQUANT gomp)
add_executable(dadado-forge tools/forge/main.cpp)
target_link_libraries(dadado-forge PRIVATE dadado_forge_lib)

# The pack tool, likewise a library with a thin main(). It ships, so it links
# only what it uses: libpng, the player library, the shared picture code and
# the text screen's glyphs; none of the forge's drawing and quantizing
# libraries (ldd is checked by the tests).
file(GLOB DADADO_PACK_SOURCES CONFIGURE_DEPENDS tools/pack/*.cpp)
list(REMOVE_ITEM DADADO_PACK_SOURCES ${CMAKE_SOURCE_DIR}/tools/pack/main.cpp)
add_library(dadado_pack_lib STATIC ${DADADO_PACK_SOURCES})
target_link_libraries(dadado_pack_lib PUBLIC dadado_picture_lib dadado_console_font PkgConfig::PNG)
target_compile_definitions(dadado_pack_lib PRIVATE DADADO_VERSION="${PROJECT_VERSION}")
add_executable(dadado-pack tools/pack/main.cpp)
target_link_libraries(dadado-pack PRIVATE dadado_pack_lib)

if(DADADO_ASSETS)
  add_custom_command(
    OUTPUT ${DADADO_DATA_DIR}/dadado ${DADADO_DATA_DIR}/module.xm
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DADADO_DATA_DIR}
    COMMAND dadado-forge ${DADADO_DATA_DIR}
    DEPENDS dadado-forge
    COMMENT "Forging the default archive and module")
  # The desktop icon, at the sizes icon themes look for (192 and 512 for the
  # web page's manifest).
  set(DADADO_ICON_SIZES 256 48 192 512)
  set(DADADO_ICONS)
  foreach(size ${DADADO_ICON_SIZES})
    set(icon ${CMAKE_BINARY_DIR}/share/icons/hicolor/${size}x${size}/apps/dadado.png)
    add_custom_command(
      OUTPUT ${icon}
      COMMAND dadado-forge --icon ${size} ${icon}
      DEPENDS dadado-forge
      COMMENT "Forging the ${size}x${size} icon")
    list(APPEND DADADO_ICONS ${icon})
  endforeach()
  # The default music's level, measured here once: the program need not play
  # the song through to measure it again.
  set(DADADO_LEVEL_HEADER ${CMAKE_BINARY_DIR}/generated/default_music_level.h)
  add_custom_command(
    OUTPUT ${DADADO_LEVEL_HEADER}
    COMMAND dadado-forge --level ${DADADO_DATA_DIR}/module.xm ${DADADO_LEVEL_HEADER}
    DEPENDS dadado-forge ${DADADO_DATA_DIR}/module.xm
    COMMENT "Measuring the default music's level")
  target_sources(dadado PRIVATE ${DADADO_LEVEL_HEADER})
  target_include_directories(dadado PRIVATE ${CMAKE_BINARY_DIR}/generated)
  target_compile_definitions(dadado PRIVATE DADADO_DEFAULT_MUSIC_LEVEL)
  add_custom_target(assets ALL DEPENDS ${DADADO_DATA_DIR}/dadado ${DADADO_DATA_DIR}/module.xm ${DADADO_ICONS})
endif()

# The flash analyser: the show's frames measured against the three-flashes rule.
add_executable(dadado-flashcheck tools/flashcheck/main.cpp)
target_link_libraries(dadado-flashcheck PRIVATE dadado_host)
