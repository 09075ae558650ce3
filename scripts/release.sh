#!/usr/bin/env bash
# Builds everything a release offers, from the committed tree, into
# build-release/:
#   dadado-VERSION-windows-x64.zip   the Windows program (scripts/build-windows.sh)
#   dadado_VERSION_ARCH.deb          the Debian package (scripts/build-deb.sh)
#   dadado-VERSION-web.tar.gz        the web page, for any static web server
#   dadado-VERSION.tar.gz            the source (git archive of HEAD)
#   SHA256SUMS                       sha256sum -c SHA256SUMS checks them
# VERSION is the CMake project version. A tree with uncommitted changes is
# refused: the source tarball and the programs must be the same code.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

[ -z "$(git status --porcelain --untracked-files=normal)" ] ||
  fail "the work tree has uncommitted changes; commit them (or stash them) first"
version=$(scripts/project-version.sh)
arch=$(dpkg --print-architecture)
out="$root/build-release"
rm -rf "$out"
mkdir -p "$out"

configure default
cmake --build --preset default -j "$jobs" --target dadado assets
scripts/build-windows.sh
scripts/build-web.sh
scripts/build-deb.sh

cp "build-windows/dadado-$version-windows-x64.zip" "$out/"
cp "build-deb/dadado_${version}_${arch}.deb" "$out/"
# The page's files under one folder, dated as the commit for a tarball that
# is the same from the same commit.
stamp=$(git log -1 --format=%ct)
tar -C build-web --transform "s,^site,dadado-$version-web," --sort=name --owner=0 --group=0 --numeric-owner \
  --mtime="@$stamp" -cf - site | gzip -9n >"$out/dadado-$version-web.tar.gz"
git archive --format=tar.gz --prefix="dadado-$version/" -o "$out/dadado-$version.tar.gz" HEAD
(cd "$out" && sha256sum -- *.zip *.deb *.tar.gz >SHA256SUMS)
echo "release: dadado $version in $(($(date +%s) - start)) s:" >&2
(cd "$out" && ls -l --time-style=+ -- *.zip *.deb *.tar.gz SHA256SUMS | awk '{print "  " $6 " (" int($5 / 1024) " KiB)"}') >&2
