#!/usr/bin/env bash
# Instruction counts of ExportPixels and ImportPixels at 4096 x 4096 in every
# format, each beside a memcpy of the same bytes, from callgrind: the counts
# do not depend on how busy the machine is, unlike times. Counts only the
# work itself (Measured() in bench/PixelBuffersCount.cpp), not the set-up.
# Instructions are not time: a memcpy moves 16 or 32 bytes per instruction
# and waits on memory, so time ratios come from the benchmark
# (quarvel_bench --benchmark_filter=Pixels\|Memcpy) on a quiet machine.
#   bench/pixel-buffers-callgrind.sh [BUILD_DIR]      (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
if [[ ! -x $build/bin/pixel_buffers_count ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j2 --target pixel_buffers_count >/dev/null
fi
work=$(mktemp -d /tmp/quarvel-callgrind.XXXXXX)
trap 'rm -rf "$work"' EXIT

count() { # operation format
  valgrind --tool=callgrind --callgrind-out-file="$work/out" --collect-atstart=no \
    --toggle-collect='*Measured*' "$build/bin/pixel_buffers_count" "$1" "$2" 2>/dev/null
  awk '/^totals:/ { print $2 }' "$work/out"
}

echo "| Format | memcpy Ir | export Ir | export / memcpy | import Ir | import / memcpy |"
echo "|---|---:|---:|---:|---:|---:|"
for format in gray8 rgb8 bgr8 rgba8 bgra8; do
  floor=$(count memcpy $format)
  out=$(count export $format)
  in=$(count import $format)
  awk -v f=$format -v m="$floor" -v e="$out" -v i="$in" \
    'BEGIN { printf "| %s | %d | %d | %.2f | %d | %.2f |\n", f, m, e, e / m, i, i / m }'
done
