#!/usr/bin/env bash
# Writes the damaged-file fixtures of tests/data/malformed/ again from their
# generator (tests/support/malformed.h), then checks them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build build --target dadado_tests -j "$(nproc)"
DADADO_WRITE_FIXTURES=1 build/bin/dadado_tests --gtest_filter='MalformedFixtures.*'
build/bin/dadado_tests --gtest_filter='Malformed*'
