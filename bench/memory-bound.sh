#!/usr/bin/env bash
# Peak memory on the largest headers the reader accepts: a load must cost at
# most 4 bytes per pixel plus a few MiB, whatever the image's shape. Measured
# for the library's load and save (bmptool dpi, which loads the whole image
# and saves it) and for bmpchecker (which streams). Prints each peak and
# exits 1 when one passes 1.15 GiB, or when bmpchecker passes 16 MiB on the
# widest rows it accepts (its memory does not grow with the row).
#   bench/memory-bound.sh [BUILD_DIR]      (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
bin=$build/bin
limit_kib=$((1178 * 1024)) # 1.15 GiB

scripts/install-deps.sh bench
if [[ ! -x $bin/bmpchecker ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j2 --target bmpchecker quarvel_module bmptool >/dev/null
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
  for program in bmptool bmpchecker; do
    start=$(date +%s.%N)
    status=0
    if [[ $program == bmptool ]]; then
      command=("$bin/bmptool" dpi "$work/$file.bmp" "$work/out.bmp" --dpi 96,96)
    else
      command=("$bin/bmpchecker" "$work/$file.bmp" "$work/out.bmp")
    fi
    /usr/bin/time -f %M -o "$work/peak" "${command[@]}" >/dev/null 2>&1 || status=$?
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
    printf '   %-38s %-28s peak %7.1f MiB  %5.1f s  %s\n' "$label:" \
      "$([[ $program == bmptool ]] && echo "load and save (bmptool dpi)" || echo "bmpchecker (stream)")" \
      "$(echo "$peak_kib / 1024" | bc -l)" "$seconds" "$verdict"
  done
done
# The widest row at each depth: the pixel bound at 1 bit, else depth x width
# within 31 bits. One row, never arriving: written out white, a piece at a time.
stream_limit_kib=$((16 * 1024))
for depth in 1 16 24 32; do
  width=$((depth == 1 ? 268435456 : 2147483647 / depth))
  header "$width" 1 "$depth" "$((depth == 1 ? 62 : 54))" >"$work/row.bmp"
  status=0
  /usr/bin/time -f %M -o "$work/peak" "$bin/bmpchecker" "$work/row.bmp" "$work/out.bmp" \
    >/dev/null 2>&1 || status=$?
  peak_kib=$(tail -n 1 "$work/peak")
  rm -f "$work/out.bmp"
  verdict=ok
  if ((status != 0)); then
    verdict="FAILED (exit status $status)"
    failures=$((failures + 1))
  elif ((peak_kib > stream_limit_kib)); then
    verdict="OVER 16 MiB"
    failures=$((failures + 1))
  fi
  printf '   %-38s %-28s peak %7.1f MiB  %s\n' "$width x 1 at $depth bits:" "bmpchecker (stream)" \
    "$(echo "$peak_kib / 1024" | bc -l)" "$verdict"
done
exit $((failures > 0))
