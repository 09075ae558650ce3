#!/bin/sh
# The window's CPU use under Xvfb (no window manager, Mesa's software OpenGL
# where GLX is there): share of one core taken by the program over 20 s of the
# show at 1280x960, for each way of scaling the picture. Not run in CI.
#
#   bench/window_cpu.sh [BUILD_DIR]      (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
data="$build/share/dadado"
seconds=${WINDOW_CPU_SECONDS:-20}
tmp=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$tmp"' EXIT INT TERM

# A display of its own, large enough for the 1280x960 window.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$tmp/display")
export DISPLAY SDL_AUDIODRIVER=dummy

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

measure() {  # label, then the program's options
    label=$1
    shift
    "$build/bin/dadado" --data "$data" "$@" >/dev/null 2>"$tmp/err" &
    pid=$!
    sleep 6  # the start and the window's first draws
    a=$(ticks "$pid")
    sleep "$seconds"
    b=$(ticks "$pid")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$label: $(( (b - a) * 100 / (hz * seconds) )) % of one core"
}

echo "window CPU over ${seconds} s of the show, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"
measure "scaled on the CPU (what auto picks here)" --window-scaling cpu
measure "scaled by the renderer (Mesa software OpenGL)" --window-scaling renderer
SDL_RENDER_DRIVER=software measure "scaled by SDL's software renderer" --window-scaling renderer
