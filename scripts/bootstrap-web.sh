#!/usr/bin/env bash
# What the web build and its tests need, on top of scripts/bootstrap.sh:
# Debian's Emscripten (with node-acorn for its optimiser), Debian's Chromium,
# libxmp built for WebAssembly from Debian's source package, and the browser
# test's npm packages (puppeteer-core, which downloads no browser).
# Quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

# libxmp's source comes from the same archive the machine installs from.
deps="$root/.deps"
prefix="$deps/wasm"
source_args=()
[ -f "$prefix/lib/libxmp.a" ] || source_args=(--source libxmp)
scripts/apt-packages.sh bootstrap-web "${source_args[@]}" emscripten node-acorn chromium dpkg-dev python3

. scripts/web-env.sh

if [ ! -f "$prefix/lib/libxmp.a" ]; then
  echo "bootstrap-web: building libxmp for WebAssembly" >&2
  rm -rf "$deps/src"
  mkdir -p "$deps/src"
  (cd "$deps/src" && apt-get source -qq libxmp >/dev/null 2>&1)
  src=$(find "$deps/src" -maxdepth 1 -type d -name 'libxmp-*' -print -quit)
  [ -n "$src" ] || fail "apt-get source libxmp gave no source"
  (
    cd "$src"
    emconfigure ./configure --host=wasm32-unknown-emscripten --enable-static --disable-shared \
      --prefix="$prefix" CFLAGS=-O2 >"$deps/libxmp-configure.log" 2>&1
    emmake make -j "$jobs" >"$deps/libxmp-make.log" 2>&1
    emmake make install >"$deps/libxmp-install.log" 2>&1
  ) || fail "libxmp build failed, see $deps/libxmp-*.log"
fi

# The browser test's packages, exactly as locked.
if [ ! -f tests/web/node_modules/.package-lock.json ] ||
   ! cmp -s tests/web/package-lock.json tests/web/node_modules/.lock-copy 2>/dev/null; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >&2 && cp package-lock.json node_modules/.lock-copy)
fi
