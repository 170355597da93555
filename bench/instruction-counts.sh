#!/usr/bin/env bash
# Instructions bmpchecker executes against the floor program on the checker
# job, counted by valgrind's callgrind: deterministic, so it can guide work
# on a busy machine where timings cannot. Prints each count and the ratio.
#   bench/instruction-counts.sh [BUILD_DIR]      (default build-bench)
# Inputs: the files of 32 MiB and more that bench/compare.sh times (1 bit at
# 16384 x 16384, 4 and 8 bits at 8192 x 8192) and 4096 x 4096 at 16, 24 and
# 32 bits, made by bench/compare.py into BUILD_DIR/compare/inputs. The counts
# leave out what the kernel does for reads and writes.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
python=/usr/bin/python3

scripts/install-deps.sh bench
command -v valgrind >/dev/null || {
  echo "instruction-counts: valgrind is needed" >&2
  exit 2
}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARVEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bmpchecker floor >/dev/null
bin=$build/bin
inputs=$build/compare/inputs
mkdir -p "$inputs"
work=$(mktemp -d /tmp/quarvel-counts.XXXXXX)
trap 'rm -rf "$work"' EXIT

count() { # program input -> instructions
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$bin/$1" "$2" "$work/$1.bmp" \
    >/dev/null 2>"$work/log"
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/log"
}

printf '%-22s %15s %15s %8s\n' "input" "bmpchecker" "floor" "ratio"
for input in 1:16384 4:8192 8:8192 16:4096 24:4096 32:4096; do
  depth=${input%%:*}
  side=${input#*:}
  file=$inputs/in-$depth-$side.bmp
  if [[ ! -f $file ]]; then
    "$python" -c 'import sys; sys.path.insert(0, "bench"); import compare
compare.generate_one(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]),
                     seed=int(sys.argv[2]) * 100000 + int(sys.argv[3]))' "$file" "$depth" "$side"
  fi
  ours=$(count bmpchecker "$file")
  floor=$(count floor "$file")
  cmp -s "$work/bmpchecker.bmp" "$work/floor.bmp" || echo "   (outputs differ at $depth bits)" >&2
  printf '%-22s %15s %15s %8.3f\n' "$depth bits $side x $side" "$ours" "$floor" \
    "$(echo "$ours / $floor" | bc -l)"
done
