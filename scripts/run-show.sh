#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages, build, default assets) and runs the
# show with the default archive and module. Options are passed to dadado.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
scripts/bootstrap.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" >/dev/null
# With no display to show it on, and no options saying otherwise, the show is
# recorded to dadado.mp4 in the directory the command was run from.
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-show: no display; recording the show to $here/dadado.mp4" >&2
  set -- --record "$here/dadado.mp4"
fi
exec build/bin/dadado --data build/share/dadado "$@"
