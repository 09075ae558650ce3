# The maths check: the same program natively and in WebAssembly must print the
# same hashes (scripts/ci-web.sh compares them). It runs the effects' own code,
# so it lives with the tests, but it is a program of its own, not a gtest.
add_executable(dadado_libm_check tests/web/libm_check.cpp)
target_link_libraries(dadado_libm_check PRIVATE dadado_core)
