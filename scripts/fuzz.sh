#!/usr/bin/env bash
# Builds the libFuzzer harnesses (the "fuzz" preset, clang) and runs each for
# SECONDS (default 60), all at once where the cores allow. The start-up
# harness needs the forged default archive (made here when it is missing).
#   scripts/fuzz.sh [SECONDS] [HARNESS...]   (no HARNESS: every one the build makes)
# New inputs go to build-fuzz/corpus/<harness>/ (the seeds in fuzz/corpus/ are
# read, never written); a crash, leak, timeout (1 s where every harness has a
# core of its own, more where they share) or memory overrun (256 MB) leaves its input in build-fuzz/finds/<harness>/ and makes the
# script fail. Every find becomes a fixture in tests/data/malformed/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
seconds=${1:-60}
shift || true
harnesses=("$@")

# The start-up harness replaces members of the forged default archive.
[ -n "${DADADO_FUZZ_ARCHIVE:-}" ] || default_assets
configure fuzz
cmake --build build-fuzz --target fuzzers -j "$jobs"
# Without names, every harness the fuzz build made (fuzz/*_fuzz.cpp).
if [ ${#harnesses[@]} -eq 0 ]; then
  for binary in build-fuzz/bin/*_fuzz; do harnesses+=("$(basename "$binary")"); done
fi

# One input may take a second at most; with harnesses sharing a core each gets
# a share of one, so the time an input may take grows with the sharing (the
# largest pictures take a quarter of a second alone, and more than a second
# with seven harnesses on two cores).
cores=$(nproc)
shared=$(( (${#harnesses[@]} + cores - 1) / cores ))
unit_timeout=1
[ "$shared" -gt 1 ] && unit_timeout=$((2 * shared))

logs=build-fuzz/logs
mkdir -p "$logs"
pids=()
for harness in "${harnesses[@]}"; do
  work=build-fuzz/corpus/$harness
  finds=build-fuzz/finds/$harness
  mkdir -p "$work" "$finds"
  build-fuzz/bin/"$harness" "$work" "fuzz/corpus/$harness" \
    -max_total_time="$seconds" -timeout="$unit_timeout" -rss_limit_mb=256 -print_final_stats=1 \
    -artifact_prefix="$finds/" >"$logs/$harness.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!harnesses[@]}"; do
  harness=${harnesses[$i]}
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; status=1; fi
  rm -f "/dev/shm/dadado-fuzz-${pids[$i]}" "${TMPDIR:-/tmp}/dadado-fuzz-${pids[$i]}"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$harness.log" | grep -o '[0-9]*$' || echo '?')
  corpus=$(find "build-fuzz/corpus/$harness" -type f | wc -l)
  finds=$(find "build-fuzz/finds/$harness" -type f | wc -l)
  printf '%-22s %-6s runs %-10s corpus %-6s finds %s\n' "$harness" "$result" "$runs" "$corpus" "$finds"
  if [ "$result" = FAILED ]; then tail -n 40 "$logs/$harness.log"; fi
done
exit $status
