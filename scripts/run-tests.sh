#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages, build, default assets) and runs the
# whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
scripts/bootstrap.sh
configure default
cmake --build --preset default -j "$jobs"
# The window tests measure real time (70.086 refreshes a second under Xvfb), so
# they run on their own after the rest, not beside a machine full of tests.
timed='Window|RealTime'
ctest --preset default -E "$timed" "$@"
ctest --preset default -R "$timed" -j 1 "$@"
