#!/usr/bin/env bash
# Builds the show for 64-bit Windows into build-windows/ and packs
# build-windows/dadado-VERSION-windows-x64.zip: dadado.exe (static, no DLLs),
# the default archive and module, README.txt and LICENSE.txt. The default
# assets come from the native build's forge.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${DADADO_JOBS:-6}
scripts/bootstrap.sh
DADADO_JOBS=$jobs scripts/bootstrap-windows.sh
# The default assets and the text screen's font come from the native build.
if [ ! -f build/share/dadado/dadado ] || [ ! -f build/share/dadado/module.xm ] ||
  [ ! -f build/generated/cp437_font.cpp ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$jobs" --target assets console_font
fi
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
cmake --build --preset windows --target windows_zip >/dev/null
echo "build-windows: $(ls build-windows/dadado-*-windows-x64.zip)" >&2
