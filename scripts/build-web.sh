#!/usr/bin/env bash
# Builds the show for the browser and for Node into build-web/:
#   build-web/site/  the page, ready for any static web server
#   build-web/node/  dadado.js for `node dadado.js --headless --frame-log FILE`
# The default assets come from the native build's forge.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
scripts/bootstrap.sh --web
. scripts/web-env.sh
default_assets
configure web
cmake --build --preset web -j "$jobs"
echo "build-web: page in build-web/site/, Node build in build-web/node/" >&2
