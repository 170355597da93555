// The reader's stages, in file order: the headers, their checks, the palette
// or the masks, the gap before the rows, and the rows in bands. LoadFile,
// CheckBmpFile and the streaming checker all go through these, so that they
// accept, refuse and read exactly alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "bmpio/BmpHeaders.h"
#include "bmpio/ByteStream.h"
#include "bmpio/LoadStatus.h"
#include "bmpio/SixteenBit.h"
#include "image/BmpImage.h"

namespace quarvel {

struct BmpFileHeaders {
  BmpFileHeader file;
  BmpInfoHeader info;
};

// Reads the 14-byte file header and the 40-byte information header (always
// 40 bytes, whatever biSize says). kLoaded when both arrived whole;
// kNotBmp for a file without the signature or shorter than the file header
// (with `headers.file.bfType` telling which: a wrong signature that
// arrived, or the preset one); kHeaderCutShort otherwise. The fields that
// arrived are in `headers` and the report either way.
LoadStatus ReadHeaders(ByteSource& source, BmpFileHeaders& headers, LoadReport& report);

// The header checks of an accepted file, without the memory: kLoaded when
// the reader takes the image, else the cause of the refusal.
LoadStatus CheckHeaders(const BmpFileHeaders& headers);

// Bytes of one stored row of a file whose headers passed the checks.
std::size_t RowSizeOf(const BmpFileHeaders& headers);

// Everything between the headers and the rows, in file order: the palette
// of an indexed file, or the mask block of a 16-bit file with bit fields,
// then the gap up to bfOffBits when bfOffBits lies at or past what was taken
// (an offset pointing back is ignored). The palette's entry count comes
// from bfOffBits (after a V4 or V5 header, from the end of that header), at
// most 2^depth; entries that arrive whole are stored into `palette`, those
// the input ends inside keep what `palette` held, and entries past the
// count become white. Returns the masks, the defaults when the file has
// none; the report counts what arrived.
SixteenBitMasks ReadUpToRows(ByteSource& source, const BmpFileHeaders& headers, Pixel* palette,
                             LoadReport& report);

// Reads the rows bottom-up, a band of `bandRows` rows at a time, and hands
// each band's whole rows to `consumer.Rows(band, count, firstY)` (image rows
// firstY, firstY - 1, ...). When the input ends inside row y, calls
// `consumer.CutShort(row, bytes, y)` with the bytes of row y that arrived,
// and stops; it also stops once `consumer.Done()`. Returns the number of
// whole rows.
template <typename Consumer>
std::int32_t ReadBands(ByteSource& source, std::size_t rowSize, std::int32_t height,
                       std::uint8_t* band, std::int32_t bandRows, Consumer& consumer) {
  std::int32_t rowsRead = 0;
  for (std::int32_t y = height - 1; y >= 0 && !consumer.Done();) {
    const std::int32_t rows = std::min(bandRows, y + 1);
    const std::size_t arrived = source.Read(band, rowSize * static_cast<std::size_t>(rows));
    const auto complete = static_cast<std::int32_t>(arrived / rowSize);
    if (complete > 0) {
      consumer.Rows(band, complete, y);
      rowsRead += complete;
    }
    if (complete < rows) {
      consumer.CutShort(band + static_cast<std::size_t>(complete) * rowSize, arrived % rowSize,
                        y - complete);
      break;
    }
    y -= rows;
  }
  return rowsRead;
}

}  // namespace quarvel
