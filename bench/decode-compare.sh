#!/usr/bin/env bash
# Times reading the variants beyond the plain layout (RLE8, top-down 24-bit)
# with bmptool against Pillow and ImageMagick: each program reads the file and
# writes its pixels as a plain 24-bit BMP (the same work for all three: no
# palette search on the way out), whole processes taking turns, start-up (a
# 1 x 1 file) subtracted.
#   bench/decode-compare.sh [BUILD_DIR]      (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-bench}
python=/usr/bin/python3
helper=$root/bench/decode_compare.py
warmup=${QUARVEL_BENCH_WARMUP:-3}
runs=${QUARVEL_BENCH_RUNS:-15}

scripts/install-deps.sh bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bmptool >/dev/null

bin=$root/$build/bin
[[ "$build" = /* ]] && bin=$build/bin
work=$(dirname "$bin")/decode-compare
inputs=$work/inputs
outputs=$work/outputs
results=$work/results
mkdir -p "$inputs" "$outputs" "$results"
rm -f "$results"/*

echo "== generating inputs in $inputs"
"$python" "$helper" generate "$inputs"

echo "== timing ($warmup warm-up rounds, then $runs rounds, the programs taking turns)"
for case in rle8 topdown24; do
  for side in 1 4096; do
    input=$inputs/$case-$side.bmp
    count=$runs
    [[ $side == 1 ]] && count=$((runs * 3))
    "$python" "$root/bench/compare.py" time "$results/time-$case-$side.json" "$warmup" "$count" \
      "bmptool@$outputs/bmptool.bmp=$bin/bmptool convert $input $outputs/bmptool.bmp --bits 24" \
      "pillow@$outputs/pillow.bmp=$python $helper pillow $input $outputs/pillow.bmp" \
      "imagemagick@$outputs/imagemagick.bmp=/usr/bin/convert $input -type TrueColor -compress None BMP3:$outputs/imagemagick.bmp"
  done
done
rm -f "$outputs"/*.bmp
echo
"$python" "$helper" table "$results"
