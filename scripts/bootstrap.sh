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
  clang libclang-rt-14-dev valgrind
  assimp-utils openmpt123 sox ffmpeg xvfb xdotool xauth x11-apps
  fonts-dejavu-core console-setup-linux openbox x11-utils
  desktop-file-utils man-db groff-base
  time bc
  debhelper dpkg-dev fakeroot lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}" >&2
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get -o DPkg::Lock::Timeout=1200 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if [ "${1:-}" = "--web" ]; then
  "$(dirname "$0")/bootstrap-web.sh"
fi
