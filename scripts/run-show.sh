#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages, build, default assets) and runs the
# show with the default archive and module. Options are passed to dadado.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
exec build/bin/dadado --data build/share/dadado "$@"
