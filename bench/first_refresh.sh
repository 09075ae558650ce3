#!/bin/sh
# CPU time from exec to the first title refresh, with sound (the show mixed
# into a WAV file) and without, as --benchmark
# reports it; the median of seven runs each. Not run in CI.
#
#   bench/first_refresh.sh [BUILD_DIR]      (default: build)
set -eu
build=$(cd "${1:-build}" && pwd)
data="$build/share/dadado"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

first() {  # options; prints the median CPU in ms
    for _ in 1 2 3 4 5 6 7; do
        "$build/bin/dadado" --data "$data" --headless --benchmark "$@" 2>&1 >/dev/null |
            sed -n 's/.*first refresh .* ms after main, \([0-9.]*\) ms of CPU.*/\1/p'
    done | sort -n | sed -n 4p
}

silent=$(first)
sound=$(first --force --wav "$tmp/show.wav")
echo "first title refresh: ${sound} ms of CPU with sound, ${silent} ms without" \
     "($(echo "scale=2; $sound / $silent" | bc)x)"
