#!/usr/bin/env bash
# Builds the show for 64-bit Windows into build-windows/ and packs
# build-windows/dadado-VERSION-windows-x64.zip: dadado.exe (static, no DLLs),
# the default archive and module, README.txt and LICENSE.txt. The default
# assets come from the native build's forge.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
scripts/bootstrap.sh
scripts/bootstrap-windows.sh
# The default assets and the text screen's font come from the native build.
default_assets
configure windows
cmake --build --preset windows -j "$jobs"
cmake --build --preset windows --target windows_zip >/dev/null
echo "build-windows: $(ls build-windows/dadado-*-windows-x64.zip)" >&2
