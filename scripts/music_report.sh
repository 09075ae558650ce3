#!/usr/bin/env bash
# Renders module.xm at 48 kHz with full stereo separation (openmpt123) and
# prints the length, the peak and RMS level of each section of the show, and
# writes a spectrogram of the whole piece. (Order 41, after the show's end,
# is left empty.)
#   scripts/music_report.sh [build/share/dadado/module.xm] [OUTDIR]
set -euo pipefail
module=${1:-build/share/dadado/module.xm}
out=${2:-/tmp/dadado-music}
mkdir -p "$out"
cp "$module" "$out/module.xm"
openmpt123 --quiet --render --force --samplerate 48000 --stereo 100 --no-float --dither 0 \
  --output-type wav -- "$out/module.xm" >/dev/null
wav="$out/module.xm.wav"
echo "length: $(soxi -D "$wav") s"
# One pattern is 64 rows of 6 ticks at 125 BPM: 7.68 s.
while read -r name first last; do
  start=$(echo "$first * 7.68" | bc)
  length=$(echo "($last - $first + 1) * 7.68" | bc)
  stats=$(sox "$wav" -n trim "$start" "$length" stats 2>&1)
  peak=$(awk '/^Pk lev dB/ {print $4}' <<<"$stats")
  rms=$(awk '/^RMS lev dB/ {print $4}' <<<"$stats")
  printf "%-9s orders %2d-%2d  peak %6s dBFS  RMS %6s dBFS\n" "$name" "$first" "$last" "$peak" "$rms"
done <<'SECTIONS'
mushroom 0 0
rave 1 3
still 4 4
swirl 5 7
glow 8 8
figure 9 10
tunnel 11 14
fight 15 24
cool 25 28
slides 29 35
credits 36 40
SECTIONS
sox "$wav" -n remix - spectrogram -x 1800 -y 500 -z 90 -t "module.xm" -o "$out/spectrogram.png"
echo "spectrogram: $out/spectrogram.png"
