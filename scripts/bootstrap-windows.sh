#!/usr/bin/env bash
# What the Windows build and its tests need, on top of scripts/bootstrap.sh:
# Debian's mingw-w64 (posix threads) and wine, and the libraries the program
# links, built for Windows from Debian's source packages into .deps/windows:
# zlib and libpng (PNG captures and screenshots), libxmp (the music), SDL2
# (window, keyboard, audio), and for the recorder libopus, libvpx (VP9 encoder
# only) and FFmpeg's LGPL libraries with just the encoders and muxers it uses,
# each configured with only what the program uses, all static. Quick when
# everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

deps="$root/.deps"
prefix="$deps/windows"
stamp="$prefix/.complete"
# The stamp holds this script's hash: a changed recipe builds the libraries anew.
recipe=$(sha256sum "$0" | cut -d' ' -f1)
built() { [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$recipe" ]; }
jobs=${DADADO_JOBS:-6}

# The sources come from the same archive the machine installs from.
source_args=()
built || source_args=(--source libsdl2)
scripts/apt-packages.sh bootstrap-windows "${source_args[@]}" \
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 xvfb x11-apps xdotool dpkg-dev nasm

built && exit 0

src_root="$deps/windows-src"
logs="$deps/windows-logs"
rm -rf "$src_root" "$prefix"
mkdir -p "$src_root" "$logs" "$prefix"

# apt-get source of the newest version the lists know; where that one cannot be
# fetched (an archive that lists more than it serves), the next older one.
fetch() {
  local package=$1
  (cd "$src_root" && apt-get source -qq "$package" >"$logs/$package-source.log" 2>&1) && return 0
  local version
  for version in $(apt-cache showsrc "$package" | awk '/^Version:/ {print $2}' | sort -urV); do
    (cd "$src_root" && apt-get source -qq "$package=$version" >>"$logs/$package-source.log" 2>&1) && return 0
  done
  echo "bootstrap-windows: apt-get source $package gave no source, see $logs/$package-source.log" >&2
  exit 1
}
source_dir() { find "$src_root" -maxdepth 1 -type d -name "$1-*" -print -quit; }

toolchain="$root/cmake/mingw-w64.cmake"
cmake_build() {
  local name=$1 dir=$2
  shift 2
  local start=$(date +%s)
  if ! { cmake -S "$dir" -B "$dir/build-mingw" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
           -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
           -DCMAKE_FIND_ROOT_PATH="$prefix" "$@" &&
         cmake --build "$dir/build-mingw" -j "$jobs" &&
         cmake --install "$dir/build-mingw"; } >"$logs/$name-build.log" 2>&1; then
    echo "bootstrap-windows: $name failed, see $logs/$name-build.log" >&2
    exit 1
  fi
  echo "bootstrap-windows: $name built in $(($(date +%s) - start)) s" >&2
}

start=$(date +%s)
for p in zlib libpng1.6 libxmp libsdl2 opus libvpx ffmpeg; do fetch "$p"; done
echo "bootstrap-windows: sources fetched in $(($(date +%s) - start)) s" >&2

# zlib: the static library alone (Debian's source leaves out the Windows
# resources its DLL would need), also as libz.a for FFmpeg's configure.
zlib=$(source_dir zlib)
start=$(date +%s)
if ! { cmake -S "$zlib" -B "$zlib/build-mingw" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
         -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" &&
       cmake --build "$zlib/build-mingw" -j "$jobs" --target zlibstatic &&
       mkdir -p "$prefix/lib" "$prefix/include" &&
       cp "$zlib/build-mingw/libzlibstatic.a" "$prefix/lib/" &&
       cp "$zlib/build-mingw/libzlibstatic.a" "$prefix/lib/libz.a" &&
       cp "$zlib/zlib.h" "$zlib/build-mingw/zconf.h" "$prefix/include/"; } >"$logs/zlib-build.log" 2>&1; then
  echo "bootstrap-windows: zlib failed, see $logs/zlib-build.log" >&2
  exit 1
fi
echo "bootstrap-windows: zlib built in $(($(date +%s) - start)) s" >&2
cmake_build libpng "$(source_dir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF -DZLIB_LIBRARY="$prefix/lib/libzlibstatic.a" \
  -DZLIB_INCLUDE_DIR="$prefix/include"

# libxmp: the player only (no module loaders but the XM's are needed, yet its
# build has no switch per format; the depacker, which reads packed files, goes).
xmp=$(source_dir libxmp)
start=$(date +%s)
if ! (
  cd "$xmp"
  ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --enable-static --disable-shared \
    --disable-depackers --disable-prowizard --prefix="$prefix" CFLAGS=-O2 &&
  make -j "$jobs" && make install
) >"$logs/libxmp-build.log" 2>&1; then
  echo "bootstrap-windows: libxmp failed, see $logs/libxmp-build.log" >&2
  exit 1
fi
echo "bootstrap-windows: libxmp built in $(($(date +%s) - start)) s" >&2

# SDL2: video, rendering, events, audio, timers and what they stand on; no
# joysticks, haptics, sensors, Vulkan or OpenGL ES.
off=()
for o in JOYSTICK HAPTIC HIDAPI SENSOR POWER LOCALE MISC VULKAN OPENGLES SHARED TEST DISKAUDIO \
         DUMMYAUDIO XINPUT; do
  off+=("-DSDL_$o=OFF")
done
cmake_build SDL2 "$(source_dir libsdl2)" "${off[@]}" -DSDL_STATIC=ON -DSDL_CCACHE=OFF -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_INSTALL=OFF

# libopus: the encoder and decoder library (there is no switch for less); its
# configure forces _FORTIFY_SOURCE, whose checked functions mingw's runtime
# does not have.
opus=$(source_dir opus)
start=$(date +%s)
if ! (
  cd "$opus"
  ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --enable-static --disable-shared \
    --disable-doc --disable-extra-programs --disable-stack-protector --prefix="$prefix" CFLAGS=-O2 &&
  sed -i 's/ -D_FORTIFY_SOURCE=2//' Makefile &&
  make -j "$jobs" && make install
) >"$logs/opus-build.log" 2>&1; then
  echo "bootstrap-windows: opus failed, see $logs/opus-build.log" >&2
  exit 1
fi
echo "bootstrap-windows: opus built in $(($(date +%s) - start)) s" >&2

# libvpx: the VP9 encoder alone, with its assembly (nasm).
vpx=$(source_dir libvpx)
start=$(date +%s)
if ! (
  mkdir -p "$vpx/build-mingw" && cd "$vpx/build-mingw"
  CROSS=x86_64-w64-mingw32- CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix \
    AR=x86_64-w64-mingw32-ar ../configure --target=x86_64-win64-gcc --prefix="$prefix" --enable-static \
    --disable-shared --disable-examples --disable-tools --disable-docs --disable-unit-tests --disable-vp8 \
    --disable-vp9-decoder --enable-vp9-encoder --disable-webm-io --disable-libyuv --as=nasm &&
  make -j "$jobs" && make install
) >"$logs/libvpx-build.log" 2>&1; then
  echo "bootstrap-windows: libvpx failed, see $logs/libvpx-build.log" >&2
  exit 1
fi
echo "bootstrap-windows: libvpx built in $(($(date +%s) - start)) s" >&2

# FFmpeg: libavformat, libavcodec, libswresample and libavutil (LGPL, nothing
# GPL or nonfree), with only the recorder's encoders (FFV1, FLAC, ZMBV, VP9
# through libvpx, Opus through libopus), the Matroska and WebM muxers and
# plain files. No programs, no devices, filters or scaler, nothing found by
# looking around the build machine.
ffmpeg=$(source_dir ffmpeg)
start=$(date +%s)
if ! (
  mkdir -p "$ffmpeg/build-mingw" && cd "$ffmpeg/build-mingw"
  PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" ../configure --prefix="$prefix" --target-os=mingw32 --arch=x86_64 \
    --enable-cross-compile --cross-prefix=x86_64-w64-mingw32- --cc=x86_64-w64-mingw32-gcc-posix \
    --pkg-config=pkg-config --pkg-config-flags=--static --enable-static --disable-shared \
    --disable-programs --disable-doc --disable-debug --disable-autodetect --disable-everything \
    --disable-network --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc \
    --disable-x86asm --enable-zlib --enable-libvpx --enable-libopus \
    --enable-encoder=ffv1,flac,zmbv,libvpx_vp9,libopus --enable-muxer=matroska,webm --enable-protocol=file \
    --extra-cflags="-I$prefix/include" --extra-ldflags="-L$prefix/lib" &&
  make -j "$jobs" && make install
) >"$logs/ffmpeg-build.log" 2>&1; then
  echo "bootstrap-windows: FFmpeg failed, see $logs/ffmpeg-build.log" >&2
  exit 1
fi
echo "bootstrap-windows: FFmpeg built in $(($(date +%s) - start)) s" >&2

# The licences whose notices go with the program: FFmpeg's and libxmp's LGPL,
# and libvpx's and libopus's BSD terms (the zip carries them).
licences="$prefix/share/licences"
mkdir -p "$licences"
cp "$ffmpeg/COPYING.LGPLv2.1" "$licences/FFmpeg-LGPL-2.1.txt"
cp "$xmp/docs/COPYING.LIB" "$licences/libxmp-LGPL-2.1.txt"
cp "$vpx/LICENSE" "$licences/libvpx-LICENSE.txt"
cp "$vpx/PATENTS" "$licences/libvpx-PATENTS.txt"
cp "$opus/COPYING" "$licences/opus-COPYING.txt"
echo "$recipe" >"$stamp"
