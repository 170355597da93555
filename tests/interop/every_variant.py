#!/usr/bin/python3
"""The every-variant reader against independent decoders.

  every_variant.py BMPPROBE SUITE_DIR [--bmptool BMPTOOL --table OUT.md]

1. The corpus (SUITE_DIR's g/, q/ and b/, when present): each file is decoded
   by Pillow, ImageMagick and netpbm. Where two of them agree (within 1 per
   channel for bit fields, exactly otherwise), our pixels must equal theirs;
   pixels on which no two agree are not compared. Every file of g/ must
   read; a file of q/ that two decoders read alike must read; a file of b/
   must be refused or read without the reader failing.
2. Generated variants at every depth (top-down rows, RLE8 and RLE4 with every
   escape code and early ends, bit fields of odd widths and orders with and
   without alpha, masks inside 52-, 56-, 108- and 124-byte headers, OS/2 1.x
   headers) must read to the picture they were written from, and at least
   one independent decoder must agree with that picture.
3. With --table, writes a Markdown table of every corpus file: our verdict
   and cause (from `bmptool info`) beside the independent decoders'.

Our pixels come from `bmpprobe dump --every-variant FILE`.
"""

import collections
import io
import os
import struct
import subprocess
import sys
import tempfile

from interop_support import CONVERT, Failures, have, require_imaging

require_imaging()

import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

import bmp_variants as bv  # noqa: E402

WHITE = np.array([255, 255, 255], np.uint8)


# --- decoders: each gives an H x W x 4 red, green, blue, alpha array or None

def ours(probe, path, every_variant=True):
    """(pixels, depth) or (None, None) when refused; raises when the reader
    fails in any other way."""
    command = [probe, "dump"] + (["--every-variant"] if every_variant else []) + [path]
    run = subprocess.run(command, capture_output=True)
    if run.returncode == 1 and run.stdout.startswith(b"refused"):
        return None, None
    if run.returncode != 0:
        raise RuntimeError("bmpprobe ended with %d on %s: %s"
                           % (run.returncode, path, run.stderr.decode(errors="replace")))
    first, _, body = run.stdout.partition(b"\n")
    width, height, depth, _, _ = (int(v) for v in first.split())
    bgra = np.frombuffer(body[:width * height * 4], np.uint8).reshape(height, width, 4)
    return bgra[:, :, [2, 1, 0, 3]], depth


def pillow(path):
    try:
        with Image.open(path) as image:
            image.load()
            return np.asarray(image.convert("RGBA"))
    except Exception:  # noqa: BLE001 - any refusal counts as not read
        return None


def imagemagick(path):
    size = subprocess.run(["/usr/bin/identify", "-format", "%w %h\n", path + "[0]"],
                          capture_output=True)
    if size.returncode != 0:
        return None
    width, height = (int(v) for v in size.stdout.split(b"\n")[0].split())
    run = subprocess.run([CONVERT, path + "[0]", "-depth", "8", "rgba:-"], capture_output=True)
    if run.returncode != 0 or len(run.stdout) != width * height * 4:
        return None
    return np.frombuffer(run.stdout, np.uint8).reshape(height, width, 4)


def netpbm(path):
    run = subprocess.run(["bmptopnm", path], capture_output=True)
    if run.returncode != 0:
        return None
    with Image.open(io.BytesIO(run.stdout)) as image:
        rgb = np.asarray(image.convert("RGB"))
    # bmptopnm gives no alpha: mark it unknown.
    return np.concatenate([rgb, np.full(rgb.shape[:2] + (1,), -1)], axis=2)


def references():
    found = [("Pillow", pillow)]
    if os.path.exists(CONVERT):
        found.append(("ImageMagick", imagemagick))
    if have("bmptopnm"):
        found.append(("netpbm", netpbm))
    return found


# --- comparisons

def close(a, b, tolerance):
    """Per pixel: red, green and blue within `tolerance`."""
    return (np.abs(a[:, :, :3].astype(int) - b[:, :, :3].astype(int)) <= tolerance).all(axis=2)


def consensus(decoded, tolerance):
    """(expected, mask, names): the picture two decoders agree on and the
    pixels where they do. A pair agreeing everywhere wins; otherwise pixels
    on which any two agree."""
    readers = [(name, pixels) for name, pixels in decoded.items() if pixels is not None]
    best = None
    for i in range(len(readers)):
        for j in range(i + 1, len(readers)):
            (a_name, a), (b_name, b) = readers[i], readers[j]
            if a.shape[:2] != b.shape[:2]:
                continue
            agree = close(a, b, tolerance)
            if best is None or agree.sum() > best[1].sum():
                best = (a, agree, (a_name, b_name))
    return best


def file_facts(path):
    with open(path, "rb") as f:
        data = f.read(14 + 124)
    facts = {"bits": 0, "compression": 0, "alpha_mask": 0, "size": 0}
    if len(data) < 30:
        return facts
    facts["size"] = struct.unpack_from("<I", data, 14)[0]
    if facts["size"] == 12:
        facts["bits"] = struct.unpack_from("<H", data, 24)[0]
        return facts
    facts["bits"] = struct.unpack_from("<H", data, 28)[0]
    if len(data) >= 34:
        facts["compression"] = struct.unpack_from("<I", data, 30)[0]
    if facts["size"] >= 56 and len(data) >= 14 + 56:
        facts["alpha_mask"] = struct.unpack_from("<I", data, 14 + 52)[0]
    elif facts["compression"] == bv.ALPHABITFIELDS and len(data) >= 14 + 56:
        facts["alpha_mask"] = struct.unpack_from("<I", data, 14 + 52)[0]
    return facts


def tolerance_for(facts):
    bit_fields = facts["bits"] == 16 or facts["compression"] in (bv.BITFIELDS,
                                                                  bv.ALPHABITFIELDS)
    return 1 if bit_fields else 0


def worst(a, b, mask):
    if not mask.any():
        return 0
    return int(np.abs(a[:, :, :3].astype(int) - b[:, :, :3].astype(int))[mask].max())


# --- the corpus

def corpus(probe, suite, failures, rows):
    decoders = references()
    for folder in ("g", "q", "b"):
        for name in sorted(os.listdir(os.path.join(suite, folder))):
            relative = folder + "/" + name
            path = os.path.join(suite, relative)
            facts = file_facts(path)
            tolerance = tolerance_for(facts)
            decoded = {reference: decode(path) for reference, decode in decoders}
            try:
                pixels, _ = ours(probe, path)
                default, _ = ours(probe, path, every_variant=False)
            except RuntimeError as error:
                failures.check(False, "%s: %s" % (relative, error))
                continue
            agreed = consensus(decoded, tolerance)
            verdict = "read" if pixels is not None else "refused"
            rows.append((relative, path, default is not None, pixels, decoded, tolerance))
            if folder == "b":
                failures.check(True, relative)
                continue
            must_read = folder == "g" or (agreed is not None and agreed[1].all())
            if must_read and not failures.check(pixels is not None,
                                                "%s: refused where %s read it" % (
                                                    relative, " and ".join(agreed[2])
                                                    if agreed else "every decoder")):
                continue
            if pixels is None or agreed is None or not agreed[1].any():
                continue
            expected, mask, names = agreed
            if not failures.check(pixels.shape[:2] == expected.shape[:2],
                                  "%s: %s x %s, %s say %s x %s" % (
                                      relative, pixels.shape[1], pixels.shape[0],
                                      " and ".join(names), expected.shape[1],
                                      expected.shape[0])):
                continue
            differ = worst(pixels, expected, mask)
            failures.check(differ <= tolerance, "%s (%s): %d per channel from %s on %d pixels"
                           % (relative, verdict, differ, " and ".join(names), int(mask.sum())))
            if facts["alpha_mask"]:
                a, b = decoded.get("Pillow"), decoded.get("ImageMagick")
                if a is not None and b is not None and a.shape == b.shape == pixels.shape:
                    same = np.abs(a[:, :, 3].astype(int) - b[:, :, 3].astype(int)) <= tolerance
                    off = np.abs(pixels[:, :, 3].astype(int) - a[:, :, 3].astype(int))[same]
                    failures.check(off.size == 0 or off.max() <= tolerance,
                                   "%s: alpha differs from Pillow and ImageMagick" % relative)


# --- generated variants

def picture(rng, height, width):
    return rng.integers(0, 256, (height, width, 3), dtype=np.uint8)


def palette_of(rng, count):
    return [tuple(int(v) for v in rng.integers(0, 256, 3)) for _ in range(count)]


def rle_scripts(bits):
    """Scripts using every escape code; (name, script, cut_at or None)."""
    top = 15 if bits == 4 else 200
    full = bv.RleScript(13, 6, bits)
    full.run(5, 1, 2).absolute([3, 4, 5]).run(3, 6).end_of_line()   # short row: rest skipped
    full.absolute([7, 8, 9, 10, top]).run(8, 2, 3).end_of_line()    # odd absolute run, padded
    full.run(2, 4).delta(3, 1).run(4, 5).end_of_line()              # delta within and across rows
    full.absolute([1, 2, 3, 4, 5, 6]).delta(2, 0).run(5, 7)         # delta on the row, run to the end
    full.end_of_line()
    full.run(13, top).end_of_bitmap()                               # an early end: the last row skipped
    scripts = [("every code", full, None)]
    exact = bv.RleScript(8, 3, bits)
    for _ in range(3):
        exact.run(4, 1, 2).absolute([3, 4, 5, 6]).end_of_line()
    exact.end_of_bitmap()
    scripts.append(("runs and absolute runs", exact, None))
    cut = bv.RleScript(9, 4, bits)
    cut.run(9, 2).end_of_line().absolute([1, 2, 3, 4, 5, 6, 7, 8, 9]).end_of_line()
    cut.run(9, 3).end_of_line().run(9, 4).end_of_bitmap()
    marks = cut.marks
    scripts.append(("cut in the third row", cut, marks[3][0] + 1))
    return scripts


MASK_LAYOUTS = [
    # (bits, (red, green, blue, alpha) masks, header size, compression, a
    # decoder confirms). Compression 6 is read by none of the decoders here;
    # 4-bit fields neither: ImageMagick shifts them (15 gives 240), netpbm
    # misplaces them and Pillow refuses them.
    (16, (0x7C00, 0x03E0, 0x001F, 0), 40, bv.BITFIELDS, True),
    (16, (0xF800, 0x07E0, 0x001F, 0), 40, bv.BITFIELDS, True),
    (16, (0x7C00, 0x03E0, 0x001F, 0x8000), 56, bv.BITFIELDS, True),
    (16, (0x0F00, 0x00F0, 0x000F, 0xF000), 56, bv.BITFIELDS, False),
    (16, (0x001F, 0x07E0, 0xF800, 0), 40, bv.BITFIELDS, True),          # blue on top
    (16, (0x0003, 0x000C, 0xFFF0, 0), 108, bv.BITFIELDS, True),         # 2, 2, 12 bits
    (16, (0x7C00, 0x03E0, 0x001F, 0x8000), 40, bv.ALPHABITFIELDS, False),
    (32, (0x00FF0000, 0x0000FF00, 0x000000FF, 0), 40, bv.BITFIELDS, True),
    (32, (0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000), 124, bv.BITFIELDS, True),
    (32, (0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000), 108, bv.BITFIELDS, True),  # 10-10-10-2
    (32, (0x0007FF00, 0x000000FF, 0xFFF80000, 0), 52, bv.BITFIELDS, True),  # 11, 8, 13 bits
    (32, (0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF), 40, bv.ALPHABITFIELDS, False),
]


Variant = collections.namedtuple("Variant", "name data truth complete tolerance alpha confirm")


def generated(rng):
    """Variants: the file, the picture it holds, the bottom rows that
    arrive whole, the decoders' tolerance, whether alpha is compared and
    whether a decoder must confirm the picture. Decoders are not asked to
    confirm files cut short (each treats them its own way) or the layouts
    MASK_LAYOUTS marks."""
    cases = []
    for bits in (1, 4, 8):
        palette = palette_of(rng, 1 << bits)
        indices = rng.integers(0, 1 << bits, (7, 11))
        for top_down in (False, True):
            data, truth = bv.indexed(indices, palette, bits, top_down=top_down)
            cases.append(Variant("%d bits%s" % (bits, ", top-down" if top_down else ""),
                                 data, truth, 7, 0, False, True))
        data, truth = bv.indexed(indices, palette, bits, os2_core=True)
        cases.append(Variant("%d bits, OS/2 1.x header" % bits, data, truth, 7, 0, False, True))
    for bits in (24, 32):
        rgb = picture(rng, 5, 9)
        for top_down in (False, True):
            data, truth = bv.direct(rgb, bits, top_down=top_down)
            cases.append(Variant("%d bits%s" % (bits, ", top-down" if top_down else ""),
                                 data, truth, 5, 0, False, True))
    data, truth = bv.direct(picture(rng, 5, 9), 24, os2_core=True)
    cases.append(Variant("24 bits, OS/2 1.x header", data, truth, 5, 0, False, True))
    for bits, masks, header_size, compression, confirm in MASK_LAYOUTS:
        fields = rng.integers(0, 1 << 16, (6, 7, 4))
        for top_down in (False, True):
            data, truth = bv.masked(fields, bits, masks, header_size, compression, top_down)
            name = "%d bits, masks %s, %d-byte header, compression %d%s" % (
                bits, "/".join("%X" % m for m in masks), header_size, compression,
                ", top-down" if top_down else "")
            cases.append(Variant(name, data, truth, 6, 1, bool(masks[3]), confirm))
    for bits in (4, 8):
        palette = palette_of(rng, 1 << bits)
        for name, script, cut_at in rle_scripts(bits):
            data, truth, complete = script.build(palette, cut_at)
            cases.append(Variant("RLE%d, %s" % (bits, name), data, truth, complete, 0, False,
                                 cut_at is None))
    return cases


def variants(probe, work, failures):
    decoders = references()
    rng = np.random.default_rng(15)
    for name, data, truth, complete, tolerance, alpha, confirm in generated(rng):
        path = os.path.join(work, "variant.bmp")
        with open(path, "wb") as f:
            f.write(data)
        try:
            pixels, _ = ours(probe, path)
        except RuntimeError as error:
            failures.check(False, "%s: %s" % (name, error))
            continue
        if not failures.check(pixels is not None, "%s: refused" % name):
            continue
        if not failures.check(pixels.shape[:2] == truth.shape[:2], "%s: wrong size" % name):
            continue
        height = truth.shape[0]
        kept = np.zeros(truth.shape[:2], bool)
        kept[height - complete:] = True
        failures.check(worst(pixels, truth, kept) == 0, "%s: pixels differ from the picture"
                       % name)
        if complete < height:
            failures.check(bool((pixels[:height - complete - 1, :, :3] == WHITE).all()),
                           "%s: rows past the cut are not white" % name)
        if alpha:
            failures.check(np.array_equal(pixels[:, :, 3], truth[:, :, 3]),
                           "%s: alpha differs from the picture" % name)
        if not confirm:
            continue
        confirmed = []
        for reference, decode in decoders:
            theirs = decode(path)
            if theirs is not None and theirs.shape[:2] == truth.shape[:2] and bool(
                    close(theirs, truth, tolerance).all()):
                confirmed.append(reference)
        failures.check(bool(confirmed), "%s: no independent decoder shows the picture" % name)


# --- the table for docs

def table(bmptool, rows, out):
    def cause_of(path):
        run = subprocess.run([bmptool, "info", path], capture_output=True, text=True)
        for line in run.stdout.splitlines():
            if line.strip().startswith("loadable:"):
                return line.split(":", 1)[1].strip()
        return (run.stderr.strip().splitlines() or ["?"])[-1]

    lines = ["# The BMP conformance corpus, file by file", "",
             "What each file of the public BMP conformance corpus (bmpsuite: `g/` good, "
             "`q/` questionable, `b/` bad) gives here and in three independent decoders "
             "on this machine (Pillow, ImageMagick, netpbm's `bmptopnm`). *same*: their "
             "pixels equal ours (within 1 per channel for bit fields); *differs*: the "
             "largest difference in a channel. Made by", "",
             "    tests/interop/every_variant.py build/bin/quarvel_bmpprobe ../shared/bmpsuite \\",
             "      --bmptool build/bin/bmptool --table docs/corpus.md", "",
             "| File | Default reader | Every-variant reading (as `bmptool info` says) "
             "| Pillow | ImageMagick | netpbm |", "|---|---|---|---|---|---|"]
    for relative, path, default_read, pixels, decoded, tolerance in rows:
        cells = []
        for reference in ("Pillow", "ImageMagick", "netpbm"):
            theirs = decoded.get(reference)
            if theirs is None:
                cells.append("refused")
            elif pixels is None or theirs.shape[:2] != pixels.shape[:2]:
                cells.append("read")
            else:
                differ = worst(pixels, theirs, np.ones(pixels.shape[:2], bool))
                cells.append("same" if differ <= tolerance else "differs (up to %d)" % differ)
        lines.append("| `%s` | %s | %s | %s |" % (
            relative, "read" if default_read else "refused",
            cause_of(path).replace("|", "\\|"), " | ".join(cells)))
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def main():
    args = sys.argv[1:]
    bmptool = out = None
    if "--bmptool" in args:
        i = args.index("--bmptool")
        bmptool = args[i + 1]
        del args[i:i + 2]
    if "--table" in args:
        i = args.index("--table")
        out = args[i + 1]
        del args[i:i + 2]
    if len(args) != 2:
        print(__doc__)
        return 2
    probe, suite = args
    failures = Failures()
    rows = []
    if os.path.exists(os.path.join(suite, "MANIFEST.tsv")):
        corpus(probe, suite, failures, rows)
    else:
        print("no bmpsuite corpus at %s: generated variants only" % suite)
    with tempfile.TemporaryDirectory() as work:
        variants(probe, work, failures)
    if out and bmptool and rows:
        table(bmptool, rows, out)
    failures.finish()


if __name__ == "__main__":
    sys.exit(main())
