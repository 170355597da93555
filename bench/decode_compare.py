"""Helpers of decode-compare.sh (run with /usr/bin/python3, which has Pillow and numpy).

    decode_compare.py generate DIR     RLE8 and top-down 24-bit inputs, 4096 x 4096 and 1 x 1
    decode_compare.py pillow IN OUT    Pillow reads IN and writes it as a plain 24-bit BMP
    decode_compare.py table DIR        the table from the timings in DIR
"""
import os
import struct
import sys

import numpy as np

SIDE = 4096
CASES = ("rle8", "topdown24")


def input_name(case, side):
    return "%s-%d.bmp" % (case, side)


def rle8_rows(rng, side):
    """Rows of runs of 1 to 64 equal indices, as a scanned or drawn picture
    has them: runs of 3 or more pixels encoded, shorter ones gathered into
    absolute runs. Returns the RLE8 data, ending with end of bitmap."""
    out = bytearray()
    for _ in range(side):
        lengths = []
        total = 0
        while total < side:
            length = min(int(rng.integers(1, 65)), side - total)
            lengths.append(length)
            total += length
        values = rng.integers(0, 256, len(lengths))
        literal = []

        def flush():
            while literal:
                chunk = literal[:255]
                del literal[:255]
                if len(chunk) < 3:
                    for value in chunk:
                        out.extend((1, value))
                else:
                    out.extend((0, len(chunk)))
                    out.extend(chunk)
                    if len(chunk) % 2:
                        out.append(0)

        for length, value in zip(lengths, values):
            if length < 3:
                literal.extend([int(value)] * length)
                continue
            flush()
            while length:
                count = min(length, 255)
                out.extend((count, int(value)))
                length -= count
        flush()
        out.extend((0, 0))
    out[-2:] = b"\0\1"
    return bytes(out)


def write(path, side, bits, compression, height, palette, data):
    extra = 4 * len(palette) if palette is not None else 0
    offset = 54 + extra
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    header += struct.pack("<IiiHHIIiiII", 40, side, height, 1, bits, compression, len(data),
                          3780, 3780, 0, 0)
    with open(path, "wb") as stream:
        stream.write(header)
        if palette is not None:
            stream.write(palette.tobytes())
        stream.write(data)


def generate(directory):
    os.makedirs(directory, exist_ok=True)
    for side in (1, SIDE):
        rng = np.random.default_rng(side)
        path = os.path.join(directory, input_name("rle8", side))
        if not os.path.exists(path):
            palette = rng.integers(0, 256, (256, 4), dtype=np.uint8)
            palette[:, 3] = 0
            write(path, side, 8, 1, side, palette, rle8_rows(rng, side))
        path = os.path.join(directory, input_name("topdown24", side))
        if not os.path.exists(path):
            row = (3 * side + 3) // 4 * 4
            rows = np.zeros((side, row), np.uint8)
            rows[:, :3 * side] = rng.integers(0, 256, (side, 3 * side), dtype=np.uint8)
            write(path, side, 24, 0, -side, None, rows.tobytes())
    return 0


def pillow(source, target):
    from PIL import Image

    with Image.open(source) as image:
        image.convert("RGB").save(target, "BMP")
    return 0


def table(directory):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from compare import load_times

    names = ("bmptool", "pillow", "imagemagick")
    print("Whole process, reading the file and writing it as a plain 24-bit BMP, %d x %d, medians of"
          " runs taking turns, in seconds; 'net': each program's own 1 x 1 run subtracted;"
          " ratios: peer / bmptool (how many times faster bmptool is)." % (SIDE, SIDE))
    print()
    print("| Input | bmptool | Pillow | ImageMagick | Pillow/ours net | ImageMagick/ours net |")
    print("|---|---:|---:|---:|---:|---:|")
    verdicts = []
    for case in CASES:
        start = load_times(os.path.join(directory, "time-%s-1.json" % case))
        times = load_times(os.path.join(directory, "time-%s-%d.json" % (case, SIDE)))
        net = {name: max(times[name] - start[name], 1e-9) for name in names}
        cells = ["%.4f" % times[name] for name in names]
        cells += ["%.2f" % (net[peer] / net["bmptool"]) for peer in names[1:]]
        print("| %s | %s |" % (case, " | ".join(cells)))
        for peer in names[1:]:
            ratio = net[peer] / net["bmptool"]
            verdicts.append("%s  %s: %s/bmptool %.2f (>= 1)" % (
                "met   " if ratio >= 1 else "MISSED", case, peer, ratio))
    print()
    print("Targets:")
    for line in verdicts:
        print("  " + line)
    return 0


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    if argv[1] == "generate":
        return generate(argv[2])
    if argv[1] == "pillow":
        return pillow(argv[2], argv[3])
    if argv[1] == "table":
        return table(argv[2])
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
