#!/usr/bin/env bash
# Installs the Debian packages the build, the asset forge and the tests need.
# Only what is missing is installed; a machine that has everything is left alone.
# With --web, also what the web build and its browser test need.
set -euo pipefail

packages=(
  cmake g++ make pkg-config ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev
  libxmp-dev libsdl2-dev libpng-dev zlib1g-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libcairo2-dev libimagequant-dev
  clang libclang-rt-14-dev clang-format valgrind
  assimp-utils openmpt123 sox ffmpeg xvfb xdotool xauth x11-apps
  fonts-dejavu-core console-setup-linux openbox x11-utils
  desktop-file-utils man-db groff-base
  time bc
  python3-numpy
  debhelper dpkg-dev fakeroot lintian
)

"$(dirname "$0")/apt-packages.sh" bootstrap "${packages[@]}"

if [ "${1:-}" = "--web" ]; then
  "$(dirname "$0")/bootstrap-web.sh"
fi
