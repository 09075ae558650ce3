#!/usr/bin/env bash
# The whole default show in lockstep under valgrind memcheck (a few minutes):
# fails on any invalid read or write, use of uninitialised memory, or memory
# definitely lost. Uses the default build (made here when it is missing).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
configure default
cmake --build --preset default --target dadado assets -j "$jobs"
show=$(mktemp -d)
trap 'rm -rf "$show"' EXIT
cp build/share/dadado/dadado build/share/dadado/module.xm "$show"/
cd "$show"
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --track-origins=yes --log-file=valgrind.log \
  "$root/build/bin/dadado" --headless --frame-log frames.log </dev/null >console.txt || {
  cat valgrind.log
  exit 1
}
grep -E 'ERROR SUMMARY|definitely lost|All heap blocks' valgrind.log
echo "valgrind show: $(wc -l <frames.log) refreshes"
