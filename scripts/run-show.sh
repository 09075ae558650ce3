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
. "$top/scripts/common.sh"
"$top/scripts/bootstrap.sh"

# The build's own output goes to a log; the terminal gets one line of progress
# and, should the build fail, what the compiler said.
log="$(mktemp)"
build_failed() {
  echo "run-show: $1 failed:" >&2
  # Ninja's progress lines are noise here; everything else is the tools' own.
  if grep -q '^FAILED: ' "$log"; then
    sed -n '/^FAILED: /,$p' "$log" | grep -v '^\[[0-9]*/[0-9]*\] ' >&2
  else
    grep -v '^\[[0-9]*/[0-9]*\] ' "$log" >&2
  fi
  rm -f "$log"
  exit 1
}
cmake -S "$top" --preset default -DDADADO_WERROR="${DADADO_WERROR:-OFF}" >"$log" 2>&1 || build_failed "configuring the build"
set +e
if [ -t 2 ]; then
  cmake --build "$top/build" -j "$jobs" 2>&1 | tee "$log" | while IFS= read -r line; do
    case "$line" in
      \[*/*\]\ *) step="${line%%]*}"; printf '\rrun-show: building %s] ' "$step" >&2 ;;
    esac
  done
  status=${PIPESTATUS[0]}
  printf '\r\033[K' >&2
else
  echo "run-show: building (the first build takes a few minutes)" >&2
  cmake --build "$top/build" -j "$jobs" >"$log" 2>&1
  status=$?
fi
set -e
[ "$status" -eq 0 ] || build_failed "the build"
rm -f "$log"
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
