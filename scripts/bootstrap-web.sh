#!/usr/bin/env bash
# What the web build and its tests need, on top of scripts/bootstrap.sh:
# Debian's Emscripten (with node-acorn for its optimiser), Debian's Chromium,
# libxmp built for WebAssembly from Debian's source package, and the browser
# test's npm packages (puppeteer-core, which downloads no browser).
# Quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

packages=(emscripten node-acorn chromium dpkg-dev python3)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# libxmp's source comes from the same archive the machine installs from: the
# machine's own entry for it, as deb-src.
deps="$root/.deps"
prefix="$deps/wasm"
if [ ! -f "$prefix/lib/libxmp.a" ] && ! apt-cache showsrc libxmp 2>/dev/null | grep -c '^Package: libxmp' >/dev/null; then
  src_list=/etc/apt/sources.list.d/dadado-deb-src.sources
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # Each "Types: deb" stanza again as "Types: deb-src".
    sed -n 's/^Types: deb$/Types: deb-src/; p' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$src_list" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/dadado-deb-src.list >/dev/null
  fi
  missing+=(__update__)
fi

if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  real=()
  for p in "${missing[@]}"; do [ "$p" != __update__ ] && real+=("$p"); done
  if [ ${#real[@]} -gt 0 ]; then
    echo "bootstrap-web: installing ${real[*]}" >&2
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${real[@]}" >&2
  fi
fi

. scripts/web-env.sh

if [ ! -f "$prefix/lib/libxmp.a" ]; then
  echo "bootstrap-web: building libxmp for WebAssembly" >&2
  rm -rf "$deps/src"
  mkdir -p "$deps/src"
  (cd "$deps/src" && apt-get source -qq libxmp >/dev/null 2>&1)
  src=$(find "$deps/src" -maxdepth 1 -type d -name 'libxmp-*' -print -quit)
  [ -n "$src" ] || { echo "bootstrap-web: apt-get source libxmp gave no source" >&2; exit 1; }
  (
    cd "$src"
    emconfigure ./configure --host=wasm32-unknown-emscripten --enable-static --disable-shared \
      --prefix="$prefix" CFLAGS=-O2 >"$deps/libxmp-configure.log" 2>&1
    emmake make -j "$(nproc)" >"$deps/libxmp-make.log" 2>&1
    emmake make install >"$deps/libxmp-install.log" 2>&1
  ) || { echo "bootstrap-web: libxmp build failed, see $deps/libxmp-*.log" >&2; exit 1; }
fi

# The browser test's packages, exactly as locked.
if [ ! -f tests/web/node_modules/.package-lock.json ] ||
   ! cmp -s tests/web/package-lock.json tests/web/node_modules/.lock-copy 2>/dev/null; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error >&2 && cp package-lock.json node_modules/.lock-copy)
fi
