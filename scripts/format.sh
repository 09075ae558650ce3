#!/usr/bin/env bash
# The house style (.clang-format) on the project's own C++: src/, tools/,
# tests/, fuzz/ and bench/, never third-party code or generated files.
#   scripts/format.sh           formats the files in place
#   scripts/format.sh --check   changes nothing; lists the files that differ and
#                               fails when there are any
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
scripts/apt-packages.sh format clang-format
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' \
  'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' 'bench/*.h')
if [ "${1:-}" = --check ]; then
  differ=()
  for f in "${files[@]}"; do
    clang-format "$f" | cmp -s - "$f" || differ+=("$f")
  done
  [ ${#differ[@]} -eq 0 ] || fail "${#differ[@]} files differ from the house style: ${differ[*]}"
  echo "format: ${#files[@]} files in the house style" >&2
else
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$jobs" clang-format -i
  echo "format: ${#files[@]} files formatted" >&2
fi
