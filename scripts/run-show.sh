#!/usr/bin/env bash
# Sets up a fresh Debian machine (packages, build, default assets) and runs the
# show with the default archive and module. Options are passed to dadado.
#
# With a display the show opens in a window. Without one (a server, a
# container) and with no options given, it records the whole show into
# dadado.mp4 in the current directory instead.
set -euo pipefail
here="$(pwd)"
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/bootstrap.sh"
cmake -S "$top" --preset default >/dev/null
cmake --build "$top/build" -j "$(nproc)" >/dev/null
cd "$here"
args=("$@")
if [ ${#args[@]} -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if [ -e "$here/dadado.mp4" ]; then
    # Options given here replace the default recording, so --force alone would
    # not reach it: name the whole command.
    echo "run-show: no display here, and $here/dadado.mp4 exists; to record over it:" >&2
    echo "  $0 --record dadado.mp4 --force" >&2
    exit 1
  fi
  echo "run-show: no display here, so the show is recorded into $here/dadado.mp4" >&2
  args=(--record dadado.mp4)
fi
exec "$top/build/bin/dadado" --data "$top/build/share/dadado" "${args[@]}"
