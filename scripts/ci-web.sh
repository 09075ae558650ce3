#!/usr/bin/env bash
# The web build's checks: build the page and the Node build, run the whole
# default show under Node and compare its frame log with the golden one refresh
# by refresh, then play the page in headless Chromium (tests/web). Non-zero on
# any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# CI: a warning in the project's own code fails the build.
export DADADO_WERROR=${DADADO_WERROR:-ON}
. scripts/common.sh

scripts/bootstrap.sh --web
# The native program forges the default assets and makes the captures the
# browser test compares with.
configure default
cmake --build --preset default -j "$jobs" --target dadado assets dadado_libm_check dadado_web_fixture
scripts/build-web.sh

echo "ci-web: sin, cos and atan2 where the show uses them, native against WebAssembly" >&2
diff <(build/bin/dadado_libm_check) <(node build-web/node/dadado_libm_check.js) >&2 ||
  fail "the maths libraries disagree where the show uses them"

echo "ci-web: the whole show under Node against tests/data/golden/default-show.frames" >&2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
(cd build/share/dadado && node "$root/build-web/node/dadado.js" --headless --force --frame-log "$log" >/dev/null)
golden_frames "$log" "the Node build's"

gzipped=$(tar -C build-web/site -cf - . | gzip -9 | wc -c)
echo "ci-web: the site is $((gzipped / 1024)) KiB gzip-compressed (budget 4096 KiB)" >&2
[ "$gzipped" -le $((4 * 1024 * 1024)) ] || fail "the site is over its budget"

echo "ci-web: the page in headless Chromium" >&2
(cd tests/web && node --test resampler.test.mjs dropped-files.test.mjs browser.test.mjs player.test.mjs clip.test.mjs memory.test.mjs)
echo "ci-web: done in $(($(date +%s) - start)) s" >&2
