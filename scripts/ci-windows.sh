#!/usr/bin/env bash
# The Windows build's checks, under Debian's wine with a private Xvfb: builds
# the zip, unpacks it, and from there
#   - sin, cos and atan2 where the show uses them agree with the native build's;
#   - the whole default show headless gives the golden frame log, and its
#     console texts are the native build's, byte for byte (UTF-8);
#   - started as Explorer starts it (no console), from another folder, it
#     plays from the data beside the exe and writes to no console;
#   - --wav writes the native build's WAV, byte for byte (the native one is
#     held to the sound golden by the test suite); --capture and --wav replace
#     the files they find;
#   - -V names the project's version; "dadado --help" typed in cmd (which
#     runs the console companion dadado.com) shows the help;
#   - --record makes a clip of each format --help offers that ffprobe reads
#     and decodes (the .mkv's frames and sound equal the native build's), and
#     refuses .mp4 naming what records instead;
#   - with no display, a window run ends with a message and status 1;
#   - the window opens and shows the title (an xwd grab, matched against the
#     native build's captures), and a key ends the show;
#   - with no audio device and nobody at a console, a window run plays
#     silently with the note Linux gives, and ends by itself;
#   - --loop starts a second round;
#   - started as cmd starts a windows program (in a console at code page 437,
#     from another folder): its texts go to that console, the code page is
#     437 again after the run, and it says the DAT file is missing; with only
#     standard output passed (to a pipe), the show's text goes to the pipe and
#     none of it to the console; and from a parent with no console passing
#     standard output alone, the data is still the current folder's;
#   - Ctrl+C ends a recording, leaves no file and puts the code page back.
# Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# CI: a warning in the project's own code fails the build.
export DADADO_WERROR=${DADADO_WERROR:-ON}
. scripts/common.sh

scripts/build-windows.sh
cmake --build --preset default -j "$jobs" --target dadado assets dadado_libm_check
version=$(scripts/project-version.sh)
zip="build-windows/dadado-$version-windows-x64.zip"
[ -f "$zip" ] || fail "no $zip"
echo "ci-windows: $zip is $(($(stat -c %s "$zip") / 1024)) KiB; built in $(($(date +%s) - start)) s" >&2

work=$(mktemp -d)
xvfb_pid=""
show_pid=""
cleanup() {
  [ -n "$show_pid" ] && kill "$show_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${wineserver:-}" ] && WINEPREFIX="$work/wine" "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A wine of its own: no Mono or Gecko to offer, no debugging chatter, and no
# display until the window test starts one.
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
[ -x "$wine" ] && [ -x "$wineserver" ] || fail "wine64 not installed"
# The prefix first, on its own, and settled before any test runs in it.
"$wine" wineboot --init </dev/null >"$work/wineboot.log" 2>&1 || fail "wineboot failed: $(cat "$work/wineboot.log")"
"$wineserver" -w
(cd "$work" && cmake -E tar xf "$root/$zip")
dir="$work/dadado-$version-windows-x64"
for f in dadado.exe dadado.com dadado module.xm README.txt LICENSE.txt licences/FFmpeg-LGPL-2.1.txt \
         licences/libxmp-LGPL-2.1.txt licences/libvpx-LICENSE.txt licences/opus-COPYING.txt; do
  [ -f "$dir/$f" ] || fail "the zip has no $f"
done
# Windows' own DLLs only: nothing of mingw's, SDL's or the other libraries'.
imports=$(x86_64-w64-mingw32-objdump -p "$dir/dadado.exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
foreign=$(grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|imm32|version|winmm|setupapi|msvcrt|psapi|bcrypt)\.dll$' <<<"$imports" || true)
[ -z "$foreign" ] || fail "dadado.exe needs DLLs the zip does not hold: $foreign"
native="$root/build/share/dadado"
# Windows ends its console lines with CR LF.
unix_lines() { tr -d '\r'; }

echo "ci-windows: sin, cos and atan2 where the show uses them, native against Windows" >&2
"$wine" build-windows/bin/dadado_libm_check.exe </dev/null 2>"$work/err" | unix_lines >"$work/libm.windows" ||
  fail "dadado_libm_check.exe failed: $(cat "$work/err")"
diff <(build/bin/dadado_libm_check) "$work/libm.windows" >&2 || fail "the maths libraries disagree where the show uses them"

echo "ci-windows: the whole show headless against tests/data/golden/default-show.frames" >&2
(cd "$dir" && "$wine" ./dadado.exe --headless --frame-log "$work/frames" </dev/null >"$work/out.windows" 2>"$work/err") ||
  fail "the headless show failed: $(cat "$work/err")"
golden_frames "$work/frames" "the Windows build's"
(cd "$native" && "$root/build/bin/dadado" --headless </dev/null >"$work/out.native" 2>/dev/null)
unix_lines <"$work/out.windows" | cmp -s - "$work/out.native" || fail "the console texts differ from the native build's"
[ -s "$work/out.native" ] || fail "the show printed nothing to compare"

echo "ci-windows: started as Explorer starts it, from a folder without the data" >&2
# No console and no standard handles: the data is the exe's folder's.
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "$wine" start /wait /unix "$dir/dadado.exe" --headless --frame-log "Z:${work//\//\\}\\started" \
   </dev/null >"$work/started.out" 2>&1) || fail "started as from Explorer, the show failed: $(cat "$work/started.out")"
golden_frames "$work/started" "started as from Explorer, from another folder, the show's"
[ ! -s "$work/started.out" ] || fail "started as from Explorer, the show wrote to a console: $(head -3 "$work/started.out")"

echo "ci-windows: --wav against the native build's" >&2
(cd "$dir" && "$wine" ./dadado.exe --headless --wav "$work/show.wav" </dev/null >/dev/null 2>"$work/err") ||
  fail "--wav failed: $(cat "$work/err")"
(cd "$native" && "$root/build/bin/dadado" --headless --wav "$work/native.wav" </dev/null >/dev/null 2>&1)
cmp -s "$work/show.wav" "$work/native.wav" || fail "the Windows build's WAV differs from the native build's"
echo "ci-windows: $(($(stat -c %s "$work/show.wav") / 1048576)) MiB of WAV, equal" >&2

# What is there already is replaced with --force only, as on Linux, and no
# temporary file is left beside the target either way.
(cd "$dir" && "$wine" ./dadado.exe --headless --to 2 --capture 10 --capture-dir "$work" --wav "$work/short.wav" \
   </dev/null >/dev/null 2>"$work/err") || fail "--capture and --wav into new files: $(cat "$work/err")"
cp "$work/short.wav" "$work/short.first"
echo kept >"$work/short.wav"
if (cd "$dir" && "$wine" ./dadado.exe --headless --to 2 --wav "$work/short.wav" </dev/null >/dev/null 2>"$work/err"); then
  fail "--wav replaced a file without --force"
fi
grep -q "exists (use --force to replace it)" "$work/err" || fail "--wav over a file says: $(cat "$work/err")"
[ "$(cat "$work/short.wav")" = kept ] || fail "--wav without --force changed the file it found"
(cd "$dir" && "$wine" ./dadado.exe --headless --to 2 --force --capture 10 --capture-dir "$work" --wav "$work/short.wav" \
   </dev/null >/dev/null 2>"$work/err") || fail "--capture and --wav --force over their own files: $(cat "$work/err")"
cmp -s "$work/short.wav" "$work/short.first" || fail "--wav --force did not write the whole file anew"
if (cd "$dir" && "$wine" ./dadado.exe --headless --to 2 --frame-log "$work" </dev/null >/dev/null 2>"$work/err"); then
  fail "--frame-log wrote over a folder"
fi
grep -q "it is a folder, not a regular file" "$work/err" || fail "--frame-log on a folder says: $(cat "$work/err")"
# A file that appears while the show runs is not replaced either.
(cd "$dir" && exec "$wine" ./dadado.exe --headless --wav "$work/late.wav" </dev/null >/dev/null 2>"$work/err") &
late_pid=$!
for _ in $(seq 1 200); do
  [ -n "$(find "$work" -maxdepth 1 -name 'late.wav.tmp-*')" ] && break
  sleep 0.05
done
echo late >"$work/late.wav"
if wait "$late_pid"; then fail "--wav replaced a file that appeared while it wrote"; fi
grep -q "exists (use --force to replace it)" "$work/err" || fail "--wav over a late file says: $(cat "$work/err")"
[ "$(cat "$work/late.wav")" = late ] || fail "--wav changed a file that appeared while it wrote"
leftover=$(find "$work" -maxdepth 1 -name '*.tmp-*')
[ -z "$leftover" ] || fail "temporary files were left: $leftover"

# A device is no file to replace, as /dev/null is not on Linux.
if (cd "$dir" && "$wine" ./dadado.exe --headless --to 2 --frame-log NUL </dev/null >/dev/null 2>"$work/err"); then
  fail "--frame-log NUL succeeded"
fi
grep -q "it is a device, not a regular file" "$work/err" || fail "--frame-log NUL says: $(cat "$work/err")"

first=$("$wine" "$dir/dadado.exe" -V </dev/null 2>/dev/null | unix_lines | head -1)
[ "$first" = "dadado $version" ] || fail "-V says '$first', not 'dadado $version'"
# "dadado" typed in cmd runs dadado.com (.COM comes first), which waits for
# dadado.exe and passes its output on.
(cd "$dir" && "$wine" cmd /c dadado --help </dev/null >"$work/help" 2>"$work/err") || fail "dadado --help in cmd failed: $(cat "$work/err")"
unix_lines <"$work/help" | grep -q '^Usage: dadado' || fail "dadado --help in cmd shows: $(head -3 "$work/help")"

echo "ci-windows: recording" >&2
status=0
"$wine" "$dir/dadado.com" --record "$work/show.mp4" </dev/null >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "--record FILE.mp4 ended with status $status"
grep -q "does not record .mp4" "$work/err" && grep -q "records .*\.mkv" "$work/err" ||
  fail "--record FILE.mp4 says: $(cat "$work/err")"
[ ! -e "$work/show.mp4" ] || fail "--record FILE.mp4 left a file"
# Every format the help offers for --record, recorded and read back.
formats=$(unix_lines <"$work/help" | sed -n '/--record FILE/,/--record-/p' | grep -o '\.\(mkv\|webm\|gif\|mp4\)\b' |
  tr -d . | sort -u | tr '\n' ' ')
case " $formats " in *" mkv "*) ;; *) fail "--help offers no .mkv to record: $formats" ;; esac
# Named as a Windows user names a file (C:\... or Z:\...).
work_windows=$("$wine" winepath -w "$work" 2>/dev/null | unix_lines)
for format in $formats; do
  [ "$format" = mp4 ] && continue
  (cd "$dir" && "$wine" ./dadado.com --record "$work_windows\\clip.$format" --record-size 320x200 --to 2 --quiet \
     </dev/null >/dev/null 2>"$work/err") || fail "--record FILE.$format failed: $(cat "$work/err")"
  ffprobe -v error -show_entries stream=codec_name,codec_type,width,height -of csv=p=0 "$work/clip.$format" \
    >"$work/probe" 2>&1 || fail "ffprobe cannot read the .$format: $(cat "$work/probe")"
  # Decodes without an error, to the last frame.
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 \
    "$work/clip.$format" 2>"$work/err")
  [ ! -s "$work/err" ] || fail "the .$format decodes with errors: $(head -3 "$work/err")"
  echo "ci-windows: .$format: $(tr '\n' ' ' <"$work/probe")with $frames frames" >&2
  case $format in
    mkv) grep -q '^[a-z0-9]*,video,320,200$' "$work/probe" && grep -qx 'flac,audio' "$work/probe" ||
      fail "the .mkv holds: $(cat "$work/probe")" ;;
    webm) grep -qx 'vp9,video,320,200' "$work/probe" && grep -qx 'opus,audio' "$work/probe" ||
      fail "the .webm holds: $(cat "$work/probe")" ;;
    gif) grep -q '^gif,video,' "$work/probe" || fail "the .gif holds: $(cat "$work/probe")" ;;
  esac
  # Two music positions of the title: one frame a refresh, or for a GIF one
  # for each change at its 2/100 s steps.
  [ "${frames:-0}" -gt "$([ "$format" = gif ] && echo 10 || echo 1000)" ] ||
    fail "the .$format has ${frames:-no} frames"
  # Lossless: the same frames and sound as the native build's recording.
  if [ "$format" = mkv ]; then
    (cd "$native" && "$root/build/bin/dadado" --record "$work/native.mkv" --record-size 320x200 --to 2 --quiet \
       </dev/null >/dev/null 2>&1) || fail "the native build's .mkv failed"
    cmp -s <(ffmpeg -v error -i "$work/clip.mkv" -f framemd5 -) <(ffmpeg -v error -i "$work/native.mkv" -f framemd5 -) ||
      fail "the .mkv's frames or sound differ from the native build's"
    rm -f "$work/native.mkv"
  fi
  # The GIF writer is the program's own: the same bytes as the native build's.
  if [ "$format" = gif ]; then
    (cd "$native" && "$root/build/bin/dadado" --record "$work/native.gif" --record-size 320x200 --to 2 --quiet \
       </dev/null >/dev/null 2>&1) || fail "the native build's .gif failed"
    cmp -s "$work/clip.gif" "$work/native.gif" || fail "the .gif differs from the native build's"
    rm -f "$work/native.gif"
  fi
done

echo "ci-windows: a window with no display" >&2
status=0
(cd "$dir" && "$wine" ./dadado.com --to 0:6 --exit-at-end </dev/null >/dev/null 2>"$work/err") || status=$?
[ "$status" -eq 1 ] || fail "with no display the window run ended with status $status: $(grep -v ALSA "$work/err")"
grep -q "no display for a window" "$work/err" || fail "with no display the window run says: $(grep -v ALSA "$work/err")"

echo "ci-windows: where the settings and the screenshots are" >&2
# The settings live under the profile's application data, and screenshots go
# to its Pictures folder.
appdata=$("$wine" cmd /c echo %APPDATA% </dev/null 2>/dev/null | unix_lines | tail -1)
profile=$("$wine" cmd /c echo %USERPROFILE% </dev/null 2>/dev/null | unix_lines | tail -1)
appdata_unix=$("$wine" winepath -u "$appdata" 2>/dev/null | unix_lines)
profile_unix=$("$wine" winepath -u "$profile" 2>/dev/null | unix_lines)
[ -n "$appdata_unix" ] && [ -n "$profile_unix" ] || fail "wine names no APPDATA ($appdata) or profile ($profile)"
mkdir -p "$appdata_unix/dadado" "$profile_unix/Pictures"
printf 'volume = 42\n' >"$appdata_unix/dadado/dadado.conf"
"$wine" "$dir/dadado.exe" --print-config </dev/null >"$work/config" 2>"$work/err" || fail "--print-config failed: $(cat "$work/err")"
grep -q '^volume = 42 .*dadado\\dadado.conf:1' "$work/config" || fail "the config under APPDATA was not read: $(cat "$work/config")"
grep -q '^screenshot-dir = .*Pictures .*the pictures folder' "$work/config" ||
  fail "screenshots do not go to the profile's Pictures: $(grep screenshot-dir "$work/config")"
rm -rf "$appdata_unix/dadado"
echo "ci-windows: the settings come from $appdata\\dadado\\dadado.conf, screenshots go to $profile\\Pictures" >&2

echo "ci-windows: the window under Xvfb: the title, then a key ends the show" >&2
# The native build's title, every third refresh from where it is bright
# enough to tell from a black window (25 dB against black) to the last before
# the landscape.
mkdir "$work/title"
(cd "$native" && "$root/build/bin/dadado" --headless --capture "$(seq -s, 60 3 300)" --capture-dir "$work/title" \
   --to 12 </dev/null >/dev/null 2>&1)
exec 3< <(Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp -br 2>/dev/null & echo "pid $!"; wait)
read -r _ xvfb_pid <&3
read -r display <&3
export DISPLAY=":$display"
# Wine's desktop process from the runs above knows no display, and a program
# started while it lingers would get its desktop: end that session first.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -w
# Standard input from a pipe: no terminal to ask on, as from Explorer.
(cd "$dir" && : | exec "$wine" ./dadado.exe --exit-at-end >"$work/window.out" 2>"$work/window.err") &
show_pid=$!
window=""
for _ in $(seq 1 600); do
  window=$(xdotool search --name '^dadado$' 2>/dev/null | head -1 || true)
  [ -n "$window" ] && break
  kill -0 "$show_pid" 2>/dev/null || fail "the show ended before its window opened: $(grep -v ALSA "$work/window.err")"
  sleep 0.1
done
[ -n "$window" ] || fail "no window named dadado in a minute: $(grep -v ALSA "$work/window.err" | tail -5)"
# Grabs until one is a picture of the title (the best match with one of the
# native captures at 40 dB or better), for at most 15 seconds.
best=0
deadline=$(($(date +%s) + 15))
while [ "$(date +%s)" -lt "$deadline" ]; do
  xwd -silent -id "$window" >"$work/grab.xwd" 2>/dev/null || break
  ffmpeg -v error -i "$work/grab.xwd" -pattern_type glob -i "$work/title/*.png" \
    -lavfi "[0:v]scale=320:200:flags=area,loop=-1:1[g];[g][1:v]psnr=stats_file=$work/psnr:shortest=1" -f null - \
    2>/dev/null || continue
  best=$(sed -n 's/.*psnr_avg:\([0-9.]*\).*/\1/p' "$work/psnr" | sort -n | tail -1)
  awk -v p="${best:-0}" 'BEGIN { exit !(p >= 40) }' && break
done
awk -v p="${best:-0}" 'BEGIN { exit !(p >= 40) }' || fail "no grab of the window showed the title (best match $best dB)"
echo "ci-windows: the window shows the title (a grab matches the native capture at $best dB)" >&2
xdotool windowfocus --sync "$window" key space >/dev/null 2>&1 || true
for _ in $(seq 1 150); do
  kill -0 "$show_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$show_pid" 2>/dev/null; then fail "a key did not end the show"; fi
status=0
wait "$show_pid" || status=$?
show_pid=""
[ "$status" -eq 0 ] || fail "the windowed show ended with status $status: $(grep -v ALSA "$work/window.err")"

echo "ci-windows: a window with no audio device, standard input on NUL" >&2
# NUL is a character device, which the C runtime takes for a terminal: the
# set-up menu must not wait on it.
status=0
(cd "$dir" && WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winealsa.drv,winepulse.drv,wineoss.drv=d" \
   timeout 90 "$wine" ./dadado.com --to 0:6 --exit-at-end </dev/null >"$work/silent.out" 2>"$work/silent.err") ||
  status=$?
[ "$status" -eq 0 ] || fail "with no audio device the window run ended with status $status: $(grep -v ALSA "$work/silent.err")"
grep -q "no audio output, and no terminal to ask on: the show runs silently" "$work/silent.err" ||
  fail "with no audio device the window run says: $(grep -v ALSA "$work/silent.err")"
! grep -q "Sound set-up" "$work/silent.out" || fail "with no audio device the set-up menu showed"

echo "ci-windows: started as cmd starts a windows program, from another folder" >&2
checker="$root/build-windows/bin/dadado_start_check.exe"
winexe="$("$wine" winepath -w "$dir/dadado.exe" 2>/dev/null | unix_lines)"
dir_windows="$("$wine" winepath -w "$dir" 2>/dev/null | unix_lines)"
# No standard handles: dadado.exe attaches to the console, writes there, and
# leaves its code page as it found it; the data is the current folder's.
(cd "$work/elsewhere" && "$wine" "$checker" "$winexe" --headless --to 0:1 </dev/null >"$work/console" 2>"$work/err") ||
  fail "the start checker failed: $(cat "$work/err")"
unix_lines <"$work/console" >"$work/console.txt"
grep -qx 'status 1' "$work/console.txt" || fail "from another folder: $(head -1 "$work/console.txt")"
grep -qx 'codepage 437' "$work/console.txt" || fail "the console's code page after the run: $(sed -n 2p "$work/console.txt")"
grep -qx "console | Couldn't locate DAT file! Please, check your head." "$work/console.txt" ||
  fail "from another folder the console shows: $(cat "$work/console.txt")"
grep -q '^console | dadado: cannot open the archive' "$work/console.txt" || fail "the console shows no explanation"
# Only standard output passed, to a pipe: the show's text goes there, the
# explanation on standard error to the console.
(cd "$work/elsewhere" && "$wine" "$checker" --stdout-pipe "$winexe" --headless --to 0:1 </dev/null \
   >"$work/console" 2>"$work/err") || fail "the start checker failed: $(cat "$work/err")"
unix_lines <"$work/console" >"$work/console.txt"
grep -qx 'status 1' "$work/console.txt" || fail "from another folder, one handle: $(head -1 "$work/console.txt")"
grep -qx 'codepage 437' "$work/console.txt" || fail "one handle: the code page after the run: $(sed -n 2p "$work/console.txt")"
grep -qx "pipe | Couldn't locate DAT file! Please, check your head." "$work/console.txt" ||
  fail "one handle: the pipe got: $(grep '^pipe' "$work/console.txt")"
! grep -q "^console | Couldn't locate" "$work/console.txt" || fail "one handle: the redirected text went to the console"
grep -q '^console | dadado: cannot open the archive' "$work/console.txt" || fail "one handle: no explanation on the console"
# A parent with no console passing standard output alone: a start from a
# command line all the same, whose data is the current folder's.
(cd "$work/elsewhere" && "$wine" "$checker" --no-console --stdout-pipe "$winexe" --headless --to 0:1 </dev/null \
   >"$work/console" 2>"$work/err") || fail "the start checker failed: $(cat "$work/err")"
unix_lines <"$work/console" >"$work/console.txt"
grep -qx 'status 1' "$work/console.txt" && grep -qx "pipe | Couldn't locate DAT file! Please, check your head." \
  "$work/console.txt" || fail "no console, one handle, from another folder: $(head -3 "$work/console.txt")"
# Ctrl+C in the console ends a recording, leaves no file and puts the code
# page back. (Whether a Ctrl+C the parent has the program ignore stays
# ignored cannot be seen here: wine does not deliver it to the program at all.)
(cd "$work/elsewhere" && "$wine" "$checker" --ctrl-c-after 1500 "$winexe" --data "$dir_windows" --quiet --to 4 \
   --record-size 640x480 --record "$work_windows\\ctrl-c.mkv" </dev/null >"$work/console" 2>"$work/err") ||
  fail "the start checker failed: $(cat "$work/err")"
unix_lines <"$work/console" >"$work/console.txt"
grep -qx 'ctrl-c sent' "$work/console.txt" || fail "the recording ended before Ctrl+C: $(head -2 "$work/console.txt")"
grep -qx 'codepage 437' "$work/console.txt" || fail "Ctrl+C left the code page at $(sed -n 2p "$work/console.txt")"
! grep -qx 'status 0' "$work/console.txt" || fail "Ctrl+C did not end the recording"
leftover=$(find "$work" -maxdepth 1 -name 'ctrl-c.mkv*')
[ -z "$leftover" ] || fail "Ctrl+C left $leftover"
# cmd from another folder, the documented way.
(cd "$work/elsewhere" && "$wine" cmd /c "$("$wine" winepath -w "$dir/dadado.com" 2>/dev/null | unix_lines)" \
   --headless --to 0:1 </dev/null >"$work/cmd.out" 2>&1) && fail "in cmd from another folder the show found data"
grep -q "Couldn't locate DAT file" "$work/cmd.out" || fail "in cmd from another folder: $(head -3 "$work/cmd.out")"

echo "ci-windows: --loop starts the show again" >&2
(cd "$dir" && exec "$wine" ./dadado.com --loop --exit-at-end --from 5:18s </dev/null >"$work/loop.out" 2>"$work/loop.err") &
show_pid=$!
rounds=0
for _ in $(seq 1 240); do
  rounds=$(grep -c "^Loading music" "$work/loop.out" || true)
  [ "$rounds" -ge 2 ] && break
  kill -0 "$show_pid" 2>/dev/null || break
  sleep 0.25
done
[ "$rounds" -ge 2 ] || fail "--loop played $rounds rounds: $(grep -v ALSA "$work/loop.err" | tail -3)"
kill "$show_pid" 2>/dev/null || true
show_pid=""
"$wineserver" -k 2>/dev/null || true
echo "ci-windows: done in $(($(date +%s) - start)) s" >&2
