# Sourced by the web scripts. Debian's emcc runs its optimiser on Debian's
# acorn (package node-acorn); this machine's node may not be Debian's, so it
# is told where Debian keeps its Node modules.
acorn_dir=$(dpkg -L node-acorn 2>/dev/null | awk '/\/acorn$/ && !found { print; found = 1 }')
if [ -z "$acorn_dir" ]; then
  echo "web-env: node-acorn is not installed (scripts/bootstrap.sh --web)" >&2
  return 1
fi
export NODE_PATH="$(dirname "$acorn_dir")${NODE_PATH:+:$NODE_PATH}"
