#!/bin/bash
# Runs the benchmarks and the whole show in benchmark mode, and writes the
# "Performance" section of README.md from what it measured, with the machine it
# ran on. Every ratio is against a 64000-byte memcpy timed in the same process.
# Its subsection "Recording and the window" (figures from bench/*.sh) stays.
#   scripts/bench.sh [BUILD_DIR]     (default: build; builds it first)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
build=${1:-build}
[ -d "$build" ] || configure default
cmake --build "$build" -j "$jobs" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One core, so that the figures are those of the targets; three repetitions, the
# median of each kept. The recorder's and the forge's own benchmarks take
# minutes and are left to DADADO_BENCH_FILTER (a Google Benchmark regex).
core=${DADADO_BENCH_CORE:-0}
filter=${DADADO_BENCH_FILTER:--BM_(RecordRefresh|Scale|ColourCube)}
taskset -c "$core" "$build/bin/dadado_bench" --benchmark_filter="$filter" \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json --benchmark_out="$out/bench.json" --benchmark_out_format=json >/dev/null
# The whole show three times each way, the ways taken in turn so that a change
# in the machine's load falls on all of them alike; the median run of each kept.
(cd "$build/share/dadado" && for i in 1 2 3; do
  taskset -c "$core" ../../bin/dadado --headless --benchmark 2>"$out/show$i.txt" >/dev/null
  rm -f "$out/frames.log"
  taskset -c "$core" ../../bin/dadado --headless --benchmark --frame-log "$out/frames.log" 2>"$out/log$i.txt" >/dev/null
  rm -f "$out/show.wav"
  taskset -c "$core" ../../bin/dadado --headless --benchmark --wav "$out/show.wav" 2>"$out/wav$i.txt" >/dev/null
done)
load=$(cut -d' ' -f1 /proc/loadavg)

python3 - "$out" README.md "$build/bin/dadado" "$core" "$load" <<'PY'
import json, re, statistics, subprocess, sys, time
out, readme, program, core, load = sys.argv[1:6]
data = json.load(open(f"{out}/bench.json"))
rows = []
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median" or b.get("error_occurred"):
        continue
    name = b["run_name"]
    label = b.get("label", "")
    if label:
        name += f" ({label})"
    ns = b.get("ns_per_frame")
    if ns is None:
        continue
    pixel = b.get("ns_per_pixel")
    rows.append((name, ns, pixel, b.get("vs_memcpy")))

def show(path):
    text = open(path).read()
    get = lambda pattern: re.search(pattern, text).group(1)
    return {"speed": get(r"([0-9.]+)x real time"), "wall": get(r"wall ([0-9.]+) s"),
            "first": get(r"([0-9.]+) ms of CPU since exec"), "peak": get(r"peak memory ([0-9.]+) MB"),
            "refreshes": get(r"(\d+) refreshes")}
def median_run(kind):
    runs = [show(f"{out}/{kind}{i}.txt") for i in (1, 2, 3)]
    return sorted(runs, key=lambda r: float(r["wall"]))[1]
plain, logged, wav = median_run("show"), median_run("log"), median_run("wav")
log_cost = (float(logged["wall"]) / float(plain["wall"]) - 1) * 100

# dadado --version, exec to exit: the median of 21 runs.
def version_ms():
    start = time.perf_counter()
    subprocess.run([program, "--version"], stdout=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - start) * 1000
version = statistics.median(version_ms() for _ in range(21))

by_name = {name: (ns, pixel) for name, ns, pixel, _ in rows}
gather = by_name.get("BM_PureGather", (None, None))[1]
model = "unknown"
for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
    if line.startswith("Model name:"):
        model = line.split(":", 1)[1].strip()
cores = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
date = subprocess.run(["date", "-u", "+%Y-%m-%d"], capture_output=True, text=True).stdout.strip()

lines = ["## Performance", "",
         f"Measured {date} on {model}, {cores} cores, one core used (`scripts/bench.sh` writes this section),",
         f"on a machine shared with other work (load average {load} at the end).",
         "Ratios are against one 64000-byte memcpy timed in the same process; medians of three runs.", "",
         "| whole show, headless lockstep | figure |", "|---|---|",
         f"| no audio output | {plain['speed']}x real time ({plain['refreshes']} refreshes in {plain['wall']} s) |",
         f"| `--frame-log` | {logged['speed']}x real time ({logged['wall']} s, {log_cost:+.0f} % on the run without) |",
         f"| `--wav` (48 kHz) | {wav['speed']}x real time ({wav['wall']} s) |",
         f"| process start to the first title refresh | {plain['first']} ms of CPU |",
         f"| `dadado --version`, exec to exit | {version:.1f} ms |",
         f"| peak memory | {plain['peak']} MB |", ""]
if gather:
    lines += ["| full-screen filler, one frame | ns per pixel | x a pure gather over the same maps |", "|---|---:|---:|"]
    for name in ("BM_PureGather", "BM_FillMapped", "BM_FillMappedWarped", "BM_FillMappedShaded"):
        if name in by_name and by_name[name][1] is not None:
            lines.append(f"| {name} | {by_name[name][1]:.2f} | {by_name[name][1] / gather:.2f} |")
    lines.append("")
lines += ["| benchmark | ns per call | ns per pixel | x memcpy |", "|---|---:|---:|---:|"]
for name, ns, pixel, ratio in rows:
    lines.append(f"| {name} | {ns:,.0f} | {'' if pixel is None else f'{pixel:.2f}'} | {'' if ratio is None else f'{ratio:.1f}'} |")
section = "\n".join(lines) + "\n"
text = open(readme).read()
match = re.search(r"^## Performance\n.*?(?=^## |^### Recording and the window|\Z)", text, flags=re.S | re.M)
if match:
    text = text[:match.start()] + section + ("\n" if match.end() < len(text) else "") + text[match.end():]
else:
    text = text.rstrip("\n") + "\n\n" + section
open(readme, "w").write(text)
print(section)
PY
