#!/usr/bin/env bash
# Prints the project's one version, the CMake project version, which -V, the
# Windows zip, the Debian package and the page all carry.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(dadado VERSION \([0-9][0-9.]*\)[ )].*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "project-version: no project(dadado VERSION ...) in CMakeLists.txt" >&2; exit 1; }
echo "$version"
