#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages, build, default assets) and runs the
# whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
ctest --preset default "$@"
