# The browser test's module: a tone on the left channel only, written with the
# forge's XM writer.
add_executable(dadado_web_fixture tools/web_fixture/web_fixture.cpp)
target_link_libraries(dadado_web_fixture PRIVATE dadado_forge_lib)
