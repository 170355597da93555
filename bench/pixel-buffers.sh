#!/usr/bin/env bash
# ExportPixels and ImportPixels at 4096 x 4096 in every format against a
# memcpy of the same buffer bytes, and against a memcpy of the image's own
# 64 MiB store (what every export reads and every import writes), as a
# table of milliseconds and ratios for each run; below it, gray8 against
# reading and against writing that store alone, the least it can cost.
#
# Each run is one quarvel_bench process whose repetitions of all the
# benchmarks take turns in random order, so a slow spell of the machine
# lands on the copies and on the floors alike; the figures are medians of
# the repetitions and the ratios are taken within the run. Run it on an
# otherwise idle machine.
#   bench/pixel-buffers.sh [BUILD_DIR [RUNS [REPETITIONS]]]   (build-bench 3 9)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
runs=${2:-3}
repetitions=${3:-9}
if [[ ! -x $build/bin/quarvel_bench ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j2 --target quarvel_bench >/dev/null
fi
work=$(mktemp -d /tmp/quarvel-pixel-buffers.XXXXXX)
trap 'rm -rf "$work"' EXIT

for run in $(seq 1 "$runs"); do
  "$build/bin/quarvel_bench" --benchmark_filter='BM_(Export|Import)Pixels|Floor' \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true \
    --benchmark_format=json --benchmark_out_format=json --benchmark_out="$work/run.json" \
    >/dev/null 2>&1
  python3 - "$work/run.json" "$run" <<'EOF'
import json, sys

medians = {}
for entry in json.load(open(sys.argv[1]))["benchmarks"]:
    if entry.get("aggregate_name") == "median":
        medians[entry["run_name"].replace("/real_time", "")] = entry["real_time"]

image = medians["BM_MemcpyImageFloor"]
print(f"Run {sys.argv[2]}: memcpy of the image's store {image:.2f} ms")
print("| Format | memcpy (ms) | export (ms) | export / memcpy | import (ms) | import / memcpy "
      "| export / image memcpy | import / image memcpy |")
print("|---|---:|---:|---:|---:|---:|---:|---:|")
for number, name in enumerate(["gray8", "rgb8", "bgr8", "rgba8", "bgra8"]):
    floor = medians[f"BM_MemcpyFloor/format:{number}"]
    out = medians[f"BM_ExportPixels/format:{number}"]
    back = medians[f"BM_ImportPixels/format:{number}"]
    print(f"| {name} | {floor:.2f} | {out:.2f} | {out / floor:.2f} | {back:.2f} "
          f"| {back / floor:.2f} | {out / image:.2f} | {back / image:.2f} |")
read, fill = medians["BM_ReadImageFloor"], medians["BM_FillImageFloor"]
gray_out, gray_in = medians["BM_ExportPixels/format:0"], medians["BM_ImportPixels/format:0"]
print(f"gray8: the image's store read {read:.2f} ms, written {fill:.2f} ms; "
      f"export / read {gray_out / read:.2f}, import / write {gray_in / fill:.2f}")
print()
EOF
done
