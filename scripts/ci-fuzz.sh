#!/usr/bin/env bash
# Every libFuzzer harness for a bounded time (FUZZ_SECONDS, default 60), all
# at once, from the committed seeds. Fails on any find.
set -euo pipefail
cd "$(dirname "$0")/.."
rm -rf build-fuzz/corpus build-fuzz/finds
exec scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
