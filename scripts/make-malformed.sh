#!/usr/bin/env bash
# Writes the damaged-file fixtures of tests/data/malformed/ again from their
# generator (tests/support/malformed.h), then checks them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
configure default
cmake --build build --target dadado_tests -j "$jobs"
DADADO_WRITE_FIXTURES=1 build/bin/dadado_tests --gtest_filter='MalformedFixtures.*'
build/bin/dadado_tests --gtest_filter='Malformed*'
