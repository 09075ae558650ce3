#!/usr/bin/env bash
# Regenerates the golden frame log of the default show. Run it only when a
# change is meant to alter the show, and say in the commit why it did.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset default >/dev/null
out="$PWD/tests/data/golden/default-show.frames"
(cd build/share/dadado && ../../bin/dadado --headless --frame-log "$out" >/dev/null)
echo "wrote $out ($(wc -l <"$out") refreshes)"
