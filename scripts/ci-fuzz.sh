#!/usr/bin/env bash
# Every libFuzzer harness for a bounded time (FUZZ_SECONDS, default 60), all
# at once, from the committed seeds. Fails on any find.
set -euo pipefail
cd "$(dirname "$0")/.."
# CI: a warning in the project's own code fails the build.
export DADADO_WERROR=${DADADO_WERROR:-ON}
rm -rf build-fuzz/corpus build-fuzz/finds
exec scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
