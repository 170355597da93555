#!/usr/bin/env bash
# Times bmpchecker against the streaming floor program, stb and Pillow on the
# same checker job, after checking that their outputs agree with ours.
#   bench/compare.sh [BUILD_DIR]      (default build-bench; about 6 minutes)
#
# Inputs: deterministic files at 1, 4, 8, 16, 24 and 32 bits, 4096 x 4096 for
# the times and 8192 x 8192 for memory, 1 x 1 for each program's start-up,
# and 24-bit files at 1024 x 1024 and 8192 x 8192 for the cost per pixel and
# at 16384 x 16384 for memory, and files of 32 MiB and more (1 bit at
# 16384 x 16384, 4 and 8 bits at 8192 x 8192) timed against the floor;
# generated once into BUILD_DIR/compare/inputs.
# The programs of one input run in turns, one run of each per round (warm-up
# rounds, then at least 10; medians), so that a machine whose speed drifts
# during the measurement weighs on every program alike; the files stay in
# the page cache. Ratios are given raw and with each program's own
# 1 x 1 time (its start-up) subtracted. Peak memory is GNU time's maximum
# resident set of one separate run. Every program is built by this build
# folder with the same optimisation (Release).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-bench}
python=/usr/bin/python3
helper=$root/bench/compare.py
warmup=${QUARVEL_BENCH_WARMUP:-3}
runs=${QUARVEL_BENCH_RUNS:-15}
if ((runs < 10)); then
  echo "compare: at least 10 runs per median" >&2
  exit 2
fi

scripts/install-deps.sh bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bmpchecker bmptool quarvel_module quarvel_bench floor stb_peer >/dev/null

bin=$root/$build/bin
[[ "$build" = /* ]] && bin=$build/bin
work=$(dirname "$bin")/compare
inputs=$work/inputs
outputs=$work/outputs
results=$work/results
mkdir -p "$inputs" "$outputs" "$results"
rm -f "$results"/*

echo "== generating inputs in $inputs"
"$python" "$helper" generate "$inputs"

ours() { echo "$bin/bmpchecker $1 $2"; }
floor() { echo "$bin/floor $1 $2"; }
stb() { echo "$bin/stb_peer $1 $2"; }
pillow() { echo "$python $root/bench/peers/pillow_peer.py $1 $2"; }

# The peers each program is compared with at a depth, and what must agree:
# floor everywhere byte for byte; stb at 24 and 32 bits; Pillow everywhere but
# 16 bits, which it cannot write (colours compared, as Pillow writes 4-bit
# pictures at 8 bits).
peers_for() {
  case $1 in
    24 | 32) echo "floor stb pillow" ;;
    16) echo "floor" ;;
    *) echo "floor pillow" ;;
  esac
}

failures=0
check_outputs() {
  local depth=$1 side=$2 input=$inputs/in-$1-$2.bmp
  local mine=$outputs/bmpchecker-$depth-$side.bmp channels=bgr
  [[ $depth == 32 ]] && channels=bgra
  $(ours "$input" "$mine") >/dev/null
  for peer in $(peers_for "$depth"); do
    [[ $side != 4096 && $peer != floor ]] && continue
    local theirs=$outputs/$peer-$depth-$side.bmp
    $($peer "$input" "$theirs")
    if [[ $peer == floor ]]; then
      if cmp -s "$mine" "$theirs"; then
        echo "   $depth bits ${side}: floor output identical to bmpchecker's, byte for byte"
      else
        echo "   $depth bits ${side}: FLOOR OUTPUT DIFFERS from bmpchecker's"
        failures=$((failures + 1))
      fi
    elif "$python" "$helper" same "$mine" "$theirs" "$channels"; then
      echo "   $depth bits ${side}: $peer pixels ($channels) identical to bmpchecker's"
    else
      failures=$((failures + 1))
    fi
  done
}

time_input() {
  local depth=$1 side=$2 input=$inputs/in-$1-$2.bmp
  local runs=$runs
  # Start-up runs are short: more of them for a steady median.
  [[ $side == 1 ]] && runs=$((runs * 3))
  local names=(bmpchecker) commands=("$(ours "$input" "$outputs/t-bmpchecker.bmp")")
  for peer in $(peers_for "$depth"); do
    [[ $side != 4096 && $side != 1 && $peer != floor ]] && continue
    names+=("$peer")
    commands+=("$($peer "$input" "$outputs/t-$peer.bmp")")
  done
  # Every program writes a new file each run: replacing an existing one costs
  # more on some file systems (ext4 flushes a file renamed or truncated over
  # another), which would weigh on whichever program happened to do it.
  local args=()
  for i in "${!names[@]}"; do
    args+=("${names[$i]}@$outputs/t-${names[$i]}.bmp=${commands[$i]}")
  done
  "$python" "$helper" time "$results/time-$depth-$side.json" "$warmup" "$runs" "${args[@]}"
  for i in "${!names[@]}"; do
    /usr/bin/time -f %M -o "$results/mem-${names[$i]}-$depth-$side.txt" ${commands[$i]} >/dev/null
  done
}

echo "== checking outputs against bmpchecker's"
for depth in 1 4 8 16 24 32; do check_outputs "$depth" 4096; done
for side in 1024 8192; do check_outputs 24 "$side"; done

echo "== timing ($warmup warm-up rounds, then $runs rounds, the programs taking turns)"
for depth in 1 4 8 16 24 32; do
  echo "   $depth bits 1 x 1 (start-up) and 4096 x 4096"
  time_input "$depth" 1
  time_input "$depth" 4096
done
for side in 1024 8192; do
  echo "   24 bits $side x $side"
  time_input 24 "$side"
done
# Files of 32 MiB and more (16 bits at 4096 x 4096 is timed above): against
# the floor alone.
for large in 1:16384 4:8192 8:8192; do
  echo "   ${large%%:*} bits ${large#*:} x ${large#*:}"
  time_input "${large%%:*}" "${large#*:}"
done

# Memory alone on the larger files: one run of ours and the floor's each.
echo "== peak memory at 8192 x 8192 (every depth) and 16384 x 16384 (24 bits)"
for input in "$inputs"/in-*-8192.bmp "$inputs"/in-24-16384.bmp; do
  name=$(basename "$input" .bmp)
  name=${name#in-}
  for program in ours floor; do
    label=$program
    [[ $program == ours ]] && label=bmpchecker
    /usr/bin/time -f %M -o "$results/mem-$label-$name.txt" \
      $($program "$input" "$outputs/m-$label.bmp") >/dev/null
  done
  rm -f "$outputs"/m-*.bmp
done

echo "== rescaling 4096 -> 8192 on one core"
if "$bin/quarvel_bench" --benchmark_list_tests=true | grep -q BM_RescaleImage; then
  "$bin/quarvel_bench" --benchmark_filter=BM_RescaleImage --benchmark_format=json \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/rescale.json" --benchmark_out_format=json >/dev/null
fi
"$python" "$helper" resize-pillow 4096 8192 >"$results/rescale-pillow.txt"
rm -f "$outputs"/t-*.bmp

echo "== peak memory on the largest headers the reader accepts"
bench/memory-bound.sh "$build" || failures=$((failures + 1))

echo
"$python" "$helper" table "$results"
if [[ $failures -ne 0 ]]; then
  echo "compare: $failures output comparison(s) failed" >&2
  exit 1
fi
