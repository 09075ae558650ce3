#!/usr/bin/env bash
# Builds the Debian package build-deb/dadado_VERSION_ARCH.deb (with its
# .changes and .buildinfo) by dpkg-buildpackage -b -us -uc, in a copy of the
# work tree: dpkg-buildpackage writes its results beside the source folder.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh

scripts/bootstrap.sh

# One version: the package's is the project's.
version=$(scripts/project-version.sh)
package_version=$(dpkg-parsechangelog -S Version)
[ "$package_version" = "$version" ] ||
  fail "debian/changelog is at $package_version, the project at $version: add a changelog entry"

for page in dist/dadado.6 dist/dadado-pack.1; do
  grep -m1 "^\.TH" "$page" | grep -qF "\"dadado $version\"" || fail "$page does not name dadado $version in its .TH line"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/dadado-$version"
mkdir "$tree"
# The tracked files and the new ones not ignored, as they are in the work tree.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -C "$tree" -xf -

out="$root/build-deb"
mkdir -p "$out"
start=$(date +%s)
if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc) >"$out/dpkg-buildpackage.log" 2>&1; then
  tail -30 "$out/dpkg-buildpackage.log" >&2
  fail "dpkg-buildpackage failed, see $out/dpkg-buildpackage.log"
fi
rm -f "$out"/dadado_* "$out"/dadado-dbgsym_*
mv "$work"/dadado_* "$work"/dadado-dbgsym_* "$out/"
echo "build-deb: $(cd "$out" && ls dadado_*.deb) in $(($(date +%s) - start)) s" >&2
