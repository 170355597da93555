"""BMP files of every variant, written byte by byte, with the pixels each one
is meant to show.

Every builder returns (bytes, truth): `truth` is an H x W x 4 array of red,
green, blue and alpha, top row first, the picture a reader must produce.
The builders know only the file format, so the truth does not come from the
reader under test; the scripts also check it against independent decoders.
"""

import struct

import numpy as np

FILE_HEADER = 14
RGB, RLE8, RLE4, BITFIELDS, RLE24, ALPHABITFIELDS = 0, 1, 2, 3, 4, 6


def _file(body_after_headers, info, bf_off_bits):
    size = FILE_HEADER + len(info) + len(body_after_headers)
    return struct.pack("<2sIHHI", b"BM", size, 0, 0, bf_off_bits) + info + body_after_headers


def _info(header_size, width, height, bits, compression, image_size, colours, masks=None):
    """An information header of `header_size` bytes (40, 52, 56, 64, 108 or
    124); masks (red, green, blue, alpha) land where that size keeps them."""
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, compression,
                       image_size, 2835, 2835, colours, 0)
    if header_size in (52, 56, 108, 124) and masks is not None:
        count = 3 if header_size == 52 else 4
        info += struct.pack("<%dI" % count, *masks[:count])
    if header_size >= 108:
        info = info.ljust(56, b"\0") + struct.pack("<I", 0x73524742)  # 'sRGB'
    return info.ljust(header_size, b"\0")


def _rows(packed_rows, top_down):
    """Rows of bytes (top row first) padded to 4 bytes, in file order."""
    out = bytearray()
    order = packed_rows if top_down else packed_rows[::-1]
    for row in order:
        out += row + b"\0" * (-len(row) % 4)
    return bytes(out)


def _pack_indices(indices, bits):
    per_byte = 8 // bits
    rows = []
    for line in indices:
        padded = list(line) + [0] * (-len(line) % per_byte)
        row = bytearray()
        for i in range(0, len(padded), per_byte):
            value = 0
            for j in range(per_byte):
                value = (value << bits) | int(padded[i + j])
            row.append(value)
        rows.append(bytes(row))
    return rows


def _palette_bytes(palette, entry_size):
    """palette: N x 3 red, green, blue."""
    out = bytearray()
    for red, green, blue in palette:
        out += bytes([blue, green, red]) + (b"\0" if entry_size == 4 else b"")
    return bytes(out)


def _truth_from_palette(indices, palette):
    rgb = np.asarray(palette, np.uint8)[np.asarray(indices)]
    alpha = np.full(rgb.shape[:2] + (1,), 255, np.uint8)
    return np.concatenate([rgb, alpha], axis=2)


def indexed(indices, palette, bits, top_down=False, header_size=40, os2_core=False):
    """1, 4 or 8 bits; `indices` H x W, `palette` N x 3 (red, green, blue).
    os2_core: the 12-byte OS/2 1.x header with 3-byte palette entries."""
    indices = np.asarray(indices)
    height, width = indices.shape
    rows = _rows(_pack_indices(indices, bits), top_down)
    if os2_core:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
        pal = _palette_bytes(palette, 3)
    else:
        info = _info(header_size, width, -height if top_down else height, bits, RGB, len(rows),
                     len(palette))
        pal = _palette_bytes(palette, 4)
    off = FILE_HEADER + len(info) + len(pal)
    return _file(pal + rows, info, off), _truth_from_palette(indices, palette)


def direct(rgb, bits, top_down=False, header_size=40, os2_core=False):
    """24 or 32 bits without masks; `rgb` H x W x 3. At 32 bits the fourth
    byte is written as 0 and means nothing."""
    rgb = np.asarray(rgb, np.uint8)
    height, width = rgb.shape[:2]
    bgr = rgb[:, :, ::-1]
    if bits == 32:
        bgr = np.concatenate([bgr, np.zeros((height, width, 1), np.uint8)], axis=2)
    rows = _rows([bytes(line.tobytes()) for line in bgr], top_down)
    if os2_core:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = _info(header_size, width, -height if top_down else height, bits, RGB, len(rows), 0)
    alpha = np.full((height, width, 1), 255, np.uint8)
    return _file(rows, info, FILE_HEADER + len(info)), np.concatenate([rgb, alpha], axis=2)


def _field(mask):
    shift = 0
    while mask and not (mask >> shift) & 1:
        shift += 1
    width = 0
    while (mask >> (shift + width)) & 1:
        width += 1
    return shift, width


def scale(values, width):
    """A field of `width` bits to 8 bits: v * 255 / max, rounded (no ties:
    max is odd)."""
    top = (1 << width) - 1
    return ((np.asarray(values, np.int64) * 510 + top) // (2 * top)).astype(np.uint8)


def masked(fields, bits, masks, header_size=40, compression=BITFIELDS, top_down=False):
    """16 or 32 bits with bit fields. `fields` H x W x 4 holds the raw field
    values of red, green, blue and alpha (alpha ignored when its mask is 0).
    With a 40-byte header the masks follow it (3 words, 4 for compression
    6); larger headers carry them inside."""
    fields = np.asarray(fields, np.int64)
    height, width = fields.shape[:2]
    words = np.zeros((height, width), np.int64)
    truth = np.zeros((height, width, 4), np.uint8)
    for channel, mask in enumerate(masks):
        shift, field_width = _field(mask)
        if field_width == 0:
            truth[:, :, channel] = 255 if channel == 3 else 0
            continue
        value = fields[:, :, channel] & ((1 << field_width) - 1)
        words |= value << shift
        truth[:, :, channel] = scale(value, field_width)
    dtype = "<u2" if bits == 16 else "<u4"
    rows = _rows([bytes(line.astype(dtype).tobytes()) for line in words], top_down)
    info = _info(header_size, width, -height if top_down else height, bits, compression,
                 len(rows), 0, masks)
    extra = b""
    if header_size == 40:
        count = 4 if compression == ALPHABITFIELDS else 3
        extra = struct.pack("<%dI" % count, *masks[:count])
    off = FILE_HEADER + len(info) + len(extra)
    return _file(extra + rows, info, off), truth


class RleScript:
    """Builds RLE8 or RLE4 data op by op and keeps the picture it describes.
    Pixels no op reaches take palette entry 0."""

    def __init__(self, width, height, bits):
        self.width, self.height, self.bits = width, height, bits
        self.data = bytearray()
        self.x = 0
        self.y = 0  # counted from the bottom row, as the file does
        self.canvas = np.zeros((height, width), np.int64)  # bottom row first
        self.reached = np.zeros((height, width), bool)
        self.marks = []  # (bytes so far, row of the cursor) after each op

    def _put(self, index):
        if self.x < self.width and self.y < self.height:
            self.canvas[self.y, self.x] = index
            self.reached[self.y, self.x] = True
        self.x += 1

    def run(self, count, first, second=None):
        """An encoded run: `count` pixels of `first` (RLE4: alternating
        `first` and `second`)."""
        if self.bits == 8:
            self.data += bytes([count, first])
            for _ in range(count):
                self._put(first)
        else:
            second = first if second is None else second
            self.data += bytes([count, (first << 4) | second])
            for i in range(count):
                self._put(first if i % 2 == 0 else second)
        return self._mark()

    def absolute(self, indices):
        """An absolute run of 3 or more pixels, padded to a 16-bit word."""
        count = len(indices)
        if self.bits == 8:
            payload = bytes(indices)
        else:
            padded = list(indices) + [0] * (count % 2)
            payload = bytes((padded[i] << 4) | padded[i + 1] for i in range(0, len(padded), 2))
        self.data += bytes([0, count]) + payload + b"\0" * (len(payload) % 2)
        for index in indices:
            self._put(index)
        return self._mark()

    def end_of_line(self):
        self.data += b"\0\0"
        self.x, self.y = 0, self.y + 1
        return self._mark()

    def delta(self, right, up):
        self.data += bytes([0, 2, right, up])
        self.x, self.y = self.x + right, self.y + up
        return self._mark()

    def end_of_bitmap(self):
        self.data += b"\0\1"
        return self._mark()

    def _mark(self):
        self.marks.append((len(self.data), self.y))
        return self

    def build(self, palette, cut_at=None):
        """The file, its truth and the number of bottom rows the data
        completes. cut_at: keep only that many bytes of the pixel data (a
        file cut short; the truth then holds for the complete rows only)."""
        data = bytes(self.data if cut_at is None else self.data[:cut_at])
        compression = RLE8 if self.bits == 8 else RLE4
        info = _info(40, self.width, self.height, self.bits, compression, len(data), len(palette))
        pal = _palette_bytes(palette, 4)
        off = FILE_HEADER + len(info) + len(pal)
        indices = self.canvas[::-1]
        complete = self.height
        if cut_at is not None:
            complete = max([row for end, row in self.marks if end <= cut_at] + [0])
        return _file(pal + data, info, off), _truth_from_palette(indices, palette), complete
