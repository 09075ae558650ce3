#!/usr/bin/env bash
# Installs what of the named Debian packages this machine lacks, and with
# --source PACKAGE first makes PACKAGE's source package reachable for
# `apt-get source`: the machine's own archive entries again as deb-src, so the
# sources come from the same archive it installs from. Quiet and quick when
# everything is already there. Every bootstrap (scripts/bootstrap*.sh) installs
# through it.
#   scripts/apt-packages.sh NAME [--source PACKAGE] PACKAGE...
set -euo pipefail
name=$1
shift
source_of=""
if [ "${1:-}" = --source ]; then
  source_of=$2
  shift 2
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

update=0
if [ -n "$source_of" ] && ! apt-cache showsrc "$source_of" 2>/dev/null | grep -q "^Package: $source_of\$"; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # Each "Types: deb" stanza again as "Types: deb-src".
    sed -n 's/^Types: deb$/Types: deb-src/; p' /etc/apt/sources.list.d/debian.sources |
      $SUDO tee /etc/apt/sources.list.d/dadado-deb-src.sources >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/dadado-deb-src.list >/dev/null
  fi
  update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $update -eq 1 ]; then
  $SUDO apt-get -o DPkg::Lock::Timeout=1200 update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "$name: installing ${missing[*]}" >&2
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=1200 install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
fi
