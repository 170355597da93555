#!/usr/bin/env bash
# Peak memory of bmpchecker on the largest headers the reader accepts: every
# accepted file must cost at most 4 bytes per pixel plus a few MiB, whatever
# its shape. Prints each peak and exits 1 when one passes 1.15 GiB.
#   bench/memory-bound.sh [BUILD_DIR]      (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bin=$build/bin
limit_kib=$((1178 * 1024)) # 1.15 GiB

scripts/install-deps.sh bench
if [[ ! -x $bin/bmpchecker ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target bmpchecker quarvel_module >/dev/null
fi
work=$(mktemp -d /tmp/quarvel-memory.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Headers only (and a 2-entry palette at 1 bit): the rows never arrive, so the
# whole image is the white of a file cut short, painted and written out.
header() { # width height depth offbits
  /usr/bin/python3 -c '
import struct, sys
w, h, d, off = map(int, sys.argv[1:5])
out = struct.pack("<2sIHHI", b"BM", off, 0, 0, off)
out += struct.pack("<IiiHHIIiiII", 40, w, h, 1, d, 0, 0, 3780, 3780, 0, 0)
out += b"\0\0\0\0\xff\xff\xff\0" if d == 1 else b""
sys.stdout.buffer.write(out)' "$@"
}
header 268435456 1 1 62 >"$work/wide-1bit.bmp"
header 16384 16384 24 54 >"$work/square-24bit.bmp"

failures=0
for case in "wide-1bit:268435456 x 1 at 1 bit" "square-24bit:16384 x 16384 at 24 bits"; do
  file=${case%%:*}
  label=${case#*:}
  start=$(date +%s.%N)
  status=0
  /usr/bin/time -f %M -o "$work/peak" "$bin/bmpchecker" "$work/$file.bmp" "$work/out.bmp" \
    >/dev/null 2>&1 || status=$?
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  peak_kib=$(tail -n 1 "$work/peak")
  rm -f "$work/out.bmp"
  verdict=ok
  if ((status != 0)); then
    verdict="FAILED (exit status $status)"
    failures=$((failures + 1))
  elif ((peak_kib > limit_kib)); then
    verdict="OVER the bound of 1.15 GiB"
    failures=$((failures + 1))
  fi
  printf '   %-38s peak %7.1f MiB  %5.1f s  %s\n' "$label:" "$(echo "$peak_kib / 1024" | bc -l)" \
    "$seconds" "$verdict"
done
exit $((failures > 0))
