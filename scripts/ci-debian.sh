#!/usr/bin/env bash
# The Debian package's checks: builds it (scripts/build-deb.sh), then
#   - lintian finds no error and no warning (overrides, if any, in
#     debian/dadado.lintian-overrides with the reason beside each);
#   - Depends holds what dpkg-shlibdeps found: the libraries the program and
#     its modules link;
#   - it holds the program, its modules, the launcher, the pack tool, the data,
#     the manual pages, the desktop entry, the icons and the copyright file;
#   - unpacked with dpkg-deb -x into a temporary folder, the launcher from there
#     plays the whole default show headless, giving the golden frame log.
# Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

scripts/build-deb.sh
version=$(scripts/project-version.sh)
arch=$(dpkg --print-architecture)
deb="build-deb/dadado_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $deb"

echo "ci-debian: lintian" >&2
if ! report=$(lintian --fail-on error,warning --display-level ">=warning" "build-deb/dadado_${version}_${arch}.changes" 2>&1); then
  # Root is what CI runs as; lintian only says it would rather not.
  grep -v '^running with root privileges' <<<"$report" >&2 || true
  fail "lintian reports errors or warnings"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libsdl2-2.0-0 libxmp4 libpng16-16 libavcodec libavformat libswresample; do
  [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/games/dadado ./usr/games/dadado-pack ./usr/libexec/dadado/dadado \
         ./usr/libexec/dadado/dadado-window.so ./usr/libexec/dadado/dadado-recorder.so \
         ./usr/share/dadado/dadado ./usr/share/dadado/module.xm \
         ./usr/share/man/man6/dadado.6.gz ./usr/share/man/man1/dadado-pack.1.gz \
         ./usr/share/applications/dadado.desktop ./usr/share/icons/hicolor/48x48/apps/dadado.png \
         ./usr/share/icons/hicolor/256x256/apps/dadado.png ./usr/share/doc/dadado/copyright; do
  grep -qxF "$f" <<<"$contents" || fail "the package has no $f"
done

echo "ci-debian: the show from the unpacked package against tests/data/golden/default-show.frames" >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
first=$("$work/root/usr/games/dadado" -V | head -1)
[ "$first" = "dadado $version" ] || fail "-V says '$first', not 'dadado $version'"
(cd "$work" && "$work/root/usr/games/dadado" --headless --frame-log "$work/frames" >/dev/null) ||
  fail "the unpacked program did not play the show"
golden_frames "$work/frames" "the unpacked program's"
grep -q "Exec=/usr/games/dadado" "$work/root/usr/share/applications/dadado.desktop" ||
  fail "the desktop entry does not start /usr/games/dadado"
echo "ci-debian: done in $(($(date +%s) - start)) s" >&2
