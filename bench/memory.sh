#!/bin/sh
# Peak memory (maximum resident set size) of the program and the pack tool on
# the files that used to cost the most, beside the default show for scale.
# Not run in CI.
#
#   bench/memory.sh [BUILD_DIR]      (default: build)
#
# 1. The default show, headless.
# 2. An archive whose every picture claims the most pixels a picture may
#    have (16 MiB), its bodies cut short: the pictures cost only what the file
#    holds. Target: under 64 MB above the default show.
# 3. dadado-pack list and contact on a 16 MB archive of 40 members that all
#    start at offset 0: members are views of the file, decoded one at a time.
# 4. Recordings of the show's first seconds at the default size and at the
#    largest, 3840x2160. Target: under 1 GB at the default size.
set -eu
build=$(cd "${1:-build}" && pwd)
data="$build/share/dadado"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/memory-XXXXXX")
trap 'rm -rf "$tmp"' EXIT INT TERM

# peak LABEL COMMAND...: runs it and prints its peak resident set in MB.
peak() {
    label=$1
    shift
    /usr/bin/time -v "$@" >/dev/null 2>"$tmp/time.txt" || true
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$tmp/time.txt")
    printf '%-58s %8.1f MB\n' "$label" "$(echo "scale=1; $kb / 1024" | bc)"
}

python3 - "$data/dadado" "$tmp" <<'PY'
import struct, sys
src, tmp = sys.argv[1], sys.argv[2]
image = open(src, "rb").read()
start = len(image) + struct.unpack("<i", image[-4:])[0]
members = []
for i in range(40):
    name, size, offset = struct.unpack("<20sII", image[start + 28 * i:start + 28 * (i + 1)])
    name = name.split(b"\0")[0]
    if name:
        members.append((name, image[offset:offset + size]))
# Every picture: a header claiming 4096x4096, the palette, 64 bytes of body.
out, directory = b"", b""
for name, body in members:
    if name.endswith(b".scx") and len(body) >= 778:
        body = body[:4] + struct.pack("<hh", 4096, 4096) + body[8:778] + body[778:842]
    directory += struct.pack("<20sII", name, len(body), len(out))
    out += body
directory = directory.ljust(40 * 28, b"\0")
open(f"{tmp}/hostile", "wb").write(out + directory + struct.pack("<i", -(40 * 28 + 4)))
# One 16 MB picture and 40 names for it, all at offset 0.
picture = b"RIX3" + struct.pack("<hh", 4096, 4096) + b"\xaf\x00" + bytes(768) + bytes(4096 * 4096)
directory = b"".join(struct.pack("<20sII", b"m%02d.scx" % i, len(picture), 0) for i in range(40))
open(f"{tmp}/overlap", "wb").write(picture + directory + struct.pack("<i", -(40 * 28 + 4)))
PY
mkdir "$tmp/hostile-data"
mv "$tmp/hostile" "$tmp/hostile-data/dadado"
cp "$data/module.xm" "$tmp/hostile-data/"
echo "hostile archive: $(wc -c <"$tmp/hostile-data/dadado") bytes; overlapping archive: $(wc -c <"$tmp/overlap") bytes"

peak "default show, headless" "$build/bin/dadado" --data "$data" --headless
peak "hostile archive, every picture claiming 16 MiB, headless" "$build/bin/dadado" --data "$tmp/hostile-data" --headless
peak "dadado-pack list, 40 members at offset 0 of 16 MB" "$build/bin/dadado-pack" list "$tmp/overlap"
peak "dadado-pack contact, the same" "$build/bin/dadado-pack" contact "$tmp/overlap" "$tmp/sheet.png"
peak "recording, 1440x1080 (default), first 20 s" "$build/bin/dadado" --data "$data" --quiet --to 20s \
    --record "$tmp/default.mp4"
peak "recording, 3840x2160, first 20 s" "$build/bin/dadado" --data "$data" --quiet --to 20s --record-size 3840x2160 \
    --record "$tmp/large.mp4"
