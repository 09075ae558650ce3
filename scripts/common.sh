# Sourced by the scripts from the top of the work tree (their root): what they
# all do the same way.

root=$PWD
start=$(date +%s)

# Messages and failures carry the script's name.
script_name=$(basename "$0" .sh)
fail() {
  echo "$script_name: $*" >&2
  exit 1
}

# Parallel jobs: the machine's cores, unless DADADO_JOBS says otherwise. The
# scripts this one starts inherit the same number.
export DADADO_JOBS=${DADADO_JOBS:-$(nproc)}
jobs=$DADADO_JOBS

# Configures a build tree from its preset. With DADADO_WERROR=ON (the CI
# stages set it) every warning in the project's own code is an error.
configure() {
  cmake --preset "$1" -DDADADO_WERROR="${DADADO_WERROR:-OFF}" >/dev/null
}

# The native build's default archive and module, its icons and the text
# screen's converted font, built when any is missing: the web, Windows and
# fuzzing builds take them from there.
default_assets() {
  local f
  for f in build/share/dadado/dadado build/share/dadado/module.xm \
    build/share/icons/hicolor/512x512/apps/dadado.png build/generated/cp437_font.cpp; do
    if [ ! -f "$f" ]; then
      configure default
      cmake --build --preset default -j "$jobs" --target assets console_font
      return
    fi
  done
}

# Compares a whole show's frame log with the golden one, refresh by refresh:
# the count when they are equal; the first differences, and failure, when not.
#   golden_frames FRAMES WHOSE     (WHOSE: "the Node build's", ...)
golden_frames() {
  local golden=tests/data/golden/default-show.frames
  if ! cmp -s "$1" "$golden"; then
    echo "$script_name: $2 frames differ from $golden; first difference:" >&2
    diff "$1" "$golden" | head -5 >&2 || true
    exit 1
  fi
  echo "$script_name: $2 frames: $(wc -l <"$1") refreshes, all equal to the golden log" >&2
}
