#!/usr/bin/env bash
# Builds the page and serves it on this machine: open the address it prints.
# PORT chooses the port (default 8000).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-web.sh
port=${PORT:-8000}
echo "run-web: http://127.0.0.1:$port/ (Ctrl+C stops the server)" >&2
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
