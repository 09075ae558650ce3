#!/usr/bin/env bash
# Regenerates the golden files of the default show: its frame log, its sound
# (a hash of the --wav output per 1,000 refreshes) and the sync commands of
# its module (position and row of each). Run it only when a change is meant
# to alter the show, and say in the commit why it did.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build --preset default >/dev/null
golden="$PWD/tests/data/golden"
(cd build/share/dadado && ../../bin/dadado --headless --force --frame-log "$golden/default-show.frames" >/dev/null)
# The sound and sync files are written by the tests that compare them.
if ! log=$(DADADO_WRITE_GOLDEN=1 build/bin/dadado_tests \
    --gtest_filter='GoldenRun.DefaultShowSound*:GoldenRun.DefaultModuleSync*' 2>&1); then
  echo "$log" >&2
  exit 1
fi
echo "wrote $golden/default-show.frames ($(wc -l <"$golden/default-show.frames") refreshes)"
echo "wrote $golden/default-show.sound ($(wc -l <"$golden/default-show.sound") blocks of 1,000 refreshes)"
echo "wrote $golden/default-module.sync ($(wc -l <"$golden/default-module.sync") sync commands)"
