# The maths check: the same program natively and in WebAssembly must print the
# same hashes (scripts/ci-web.sh compares them).
add_executable(dadado_libm_check tools/libm_check/libm_check.cpp)
target_link_libraries(dadado_libm_check PRIVATE dadado_core)
