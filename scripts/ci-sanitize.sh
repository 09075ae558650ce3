#!/usr/bin/env bash
# The whole test suite, then one full headless show, built with the address
# and undefined-behaviour sanitizers (the "sanitize" preset, gcc). Any report
# fails the run: the sanitizers stop at the first one.
set -euo pipefail
cd "$(dirname "$0")/.."
# CI: a warning in the project's own code fails the build.
export DADADO_WERROR=${DADADO_WERROR:-ON}
. scripts/common.sh
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# The presets carry the same suppressions for their builds and tests; this one
# is for the runs outside them (the whole show below).
export LSAN_OPTIONS=suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0

configure sanitize
cmake --build --preset sanitize -j "$jobs"
timed='Window|RealTime'
# The RIFF limit's test writes two 4 GiB files through the writer whose every
# path the suite already runs here with small limits: under the sanitizers it
# measures the disk, so it runs in the normal build only.
# On a machine of one to three cores the tests that play the whole show again
# and again (to its end, twice, once for every member of the archive, or into
# a recording, or scale its frames at ten sizes two ways) are left to the
# normal suite too: under the sanitizers they would take most of an hour
# there, and the whole show still runs sanitized once below.
long=RiffLimit
if [ "$(nproc)" -lt 4 ]; then
  long="$long|WholeShow\.|GoldenRun\.|Cli\.FromPastTheEnd|PackCue\.ACuedModule|HostShow\.Record|ModuleEnd\.RecordingEnds"
  long="$long|HostShow\.StraightScaling"
fi
ctest --preset sanitize -E "$timed|$long"
# The window tests run on their own (they measure real time). SDL loads and
# unloads X and D-Bus libraries that keep a few bytes until exit; their stacks
# point into libraries already gone, so no suppression can name them. Memory
# errors still stop these runs; only the leak check is off for them.
# The real-time pacing checks are left to the normal build: under the
# sanitizers' slowdown they would measure the sanitizers, not the clock.
# So are the whole-program window shows, which must take a screenshot within
# the title's 4.7 seconds of real time.
ASAN_OPTIONS=${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0} ctest --preset sanitize -R "$timed" -E 'RealTime|WindowShow\.' -j 1

# The show from start to end in lockstep, on the default archive and module.
show=$(mktemp -d)
trap 'rm -rf "$show"' EXIT
cp build-sanitize/share/dadado/dadado build-sanitize/share/dadado/module.xm "$show"/
(cd "$show" && "$root/build-sanitize/bin/dadado" --headless --frame-log frames.log </dev/null >console.txt)
golden_frames "$show/frames.log" "the sanitized show's"
echo "ci-sanitize: no reports" >&2
