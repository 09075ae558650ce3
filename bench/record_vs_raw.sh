#!/bin/sh
# The recorder against the bound its encoder sets: the same frames encoded by
# ffmpeg's x264 from raw YUV with the recorder's own settings (preset, rate
# factor, key-frame distance; threads and lookahead x264's own), measured in one run on the
# same machine. Not run in CI.
#
#   bench/record_vs_raw.sh [BUILD_DIR]      (default: build)
#
# 1. A clip (music position 36 to the end): the recorder's .mp4, then x264
#    reading the clip's frames from a raw file. The recorder first runs the
#    show up to position 36 without output; that run-up is timed on its own
#    (headless, with the sound mixed, to position 36) and given as well.
# 2. The whole show: the recorder's .mp4, then x264 reading the same frames
#    raw through a pipe from a decoder (as a file they would take 52 GB); the
#    decoder alone is timed as well, to show that it is not what limits.
# 3. The whole show into a lossless .mkv on four cores (taskset: the first
#    four of those the script runs on, so that `taskset -c 5-8 bench/...`
#    keeps it there), against the show's own length.
# Each step gives its wall time and its CPU time (user and system, all threads).
set -eu
build=$(cd "${1:-build}" && pwd)
data="$build/share/dadado"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/record-vs-raw-XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM
size=1440x1080
rate=125875/1796
# x264 with its own threads and look-ahead: the recorder takes as many where
# its memory bound allows (at 1440x1080 it always does).
x264="-c:v libx264 -preset superfast -crf 18 -g 70 -pix_fmt yuv420p"

now() { date +%s.%N; }
elapsed() { echo "scale=2; ($2 - $1) / 1" | bc; }
ratio() { echo "scale=2; $1 / $2" | bc; }
# cpu NAME COMMAND...: runs it, and keeps its CPU seconds in $tmp/NAME.cpu.
cpu() {
    name=$1
    shift
    /usr/bin/time -f "%U %S" -o "$tmp/$name.time" "$@"
    awk '{ printf "%.2f\n", $1 + $2 }' "$tmp/$name.time" >"$tmp/$name.cpu"
}
cpuOf() { cat "$tmp/$1.cpu"; }
# The first four cores this script may run on, as a list for taskset.
fourCores() {
    taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' |
        awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); ++c) print c }' | head -n 4 | paste -sd, -
}

echo "recorder against raw x264, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)"

t0=$(now)
cpu clip "$build/bin/dadado" --data "$data" --from 36 --record "$tmp/clip.mp4" --quiet >/dev/null
t1=$(now)
ffmpeg -v error -i "$tmp/clip.mp4" -f rawvideo -pix_fmt yuv420p -y "$tmp/clip.yuv"
frames=$(( $(stat -c %s "$tmp/clip.yuv") / (1440 * 1080 * 3 / 2) ))
cat "$tmp/clip.yuv" >/dev/null  # into the page cache
t2=$(now)
cpu raw ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s $size -r $rate -i "$tmp/clip.yuv" $x264 -y "$tmp/clip-raw.mp4"
t3=$(now)
rm -f "$tmp/clip.yuv"
t4=$(now)
cpu runup "$build/bin/dadado" --data "$data" --headless --wav "$tmp/runup.wav" --to 36 >/dev/null
t5=$(now)
clipRecord=$(elapsed "$t0" "$t1")
clipRaw=$(elapsed "$t2" "$t3")
runUp=$(elapsed "$t4" "$t5")
echo "clip from position 36, $frames frames: recorder $clipRecord s (run-up to position 36: $runUp s)," \
     "raw x264 $clipRaw s, recorder at $(ratio "$clipRaw" "$clipRecord")x the raw speed," \
     "$(ratio "$clipRaw" "$(echo "$clipRecord - $runUp" | bc)")x without the run-up"
clipCpu=$(echo "$(cpuOf clip) - $(cpuOf runup)" | bc)
echo "clip CPU: recorder $(cpuOf clip) s (run-up $(cpuOf runup) s), raw x264 $(cpuOf raw) s," \
     "recorder at $(ratio "$(cpuOf clip)" "$(cpuOf raw)")x the CPU of x264 alone," \
     "$(ratio "$clipCpu" "$(cpuOf raw)")x without the run-up"

t0=$(now)
"$build/bin/dadado" --data "$data" --record "$tmp/show.mp4" --quiet >/dev/null
t1=$(now)
ffmpeg -v error -i "$tmp/show.mp4" -f rawvideo -pix_fmt yuv420p - |
    ffmpeg -v error -f rawvideo -pix_fmt yuv420p -s $size -r $rate -i - $x264 -y "$tmp/show-raw.mp4"
t2=$(now)
ffmpeg -v error -i "$tmp/show.mp4" -f rawvideo -pix_fmt yuv420p -y /dev/null
t3=$(now)
showRecord=$(elapsed "$t0" "$t1")
showRaw=$(elapsed "$t1" "$t2")
echo "whole show: recorder $showRecord s, raw x264 $showRaw s (its decoder alone $(elapsed "$t2" "$t3") s)," \
     "recorder at $(ratio "$showRaw" "$showRecord")x the raw speed," \
     "$(ratio 319.5 "$showRecord")x real time"

cores=$(fourCores)
t0=$(now)
cpu mkv taskset -c "$cores" "$build/bin/dadado" --data "$data" --record "$tmp/show.mkv" --quiet >/dev/null
t1=$(now)
showMkv=$(elapsed "$t0" "$t1")
echo "whole show into .mkv on 4 cores ($cores): $showMkv s, $(ratio 319.5 "$showMkv")x real time," \
     "CPU $(cpuOf mkv) s"
