// Every save form: headers, palette or masks, then the rows bottom-up.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <quarvel/BmpHeaders.h>
#include <quarvel/BmpImage.h>

#include "bmpio/BandTransfer.h"
#include "bmpio/BmpFileIo.h"
#include "bmpio/ByteStream.h"
#include "bmpio/HeaderIo.h"
#include "bmpio/RowCodecs.h"
#include "bmpio/SixteenBit.h"
#include "bmpio/WriterLayout.h"
#include "image/CheckedMath.h"

namespace quarvel {
namespace {

// The header sizes in double precision, in this order, as stored files have
// always carried them. Width and height are bounded by the pixel limit, so
// every value fits its 32-bit field.
struct FileSizes {
  double pixelBytes;
  double paletteBytes;
};

// Sizes come from depth times width in bits, rounded up to whole bytes and padded to a multiple of
// 4. For example, depth 24 and width 3 give 9 data bytes, fmod leaves 1, so the pad is 3 and a row
// takes 12 bytes. Depth 1 and width 10 give ceil(1.25) = 2 bytes padded to 4.
FileSizes SizesOf(const WriterImage& image) {
  const double bytesPerPixel = image.depth * 0.125;
  const double rowData = std::ceil(bytesPerPixel * image.width);
  double pad = 4.0 - std::fmod(rowData, 4.0);
  // A row that is already a multiple of 4 gets no pad, rather than a pad of 4.
  if (pad == 4.0) pad = 0.0;
  const double paddedRow = rowData + pad;
  FileSizes sizes{paddedRow * image.height, 0.0};
  if (IsIndexedDepth(image.depth)) {
    // An indexed depth stores 2^depth entries of 4 bytes each, so depth 8 needs 1024 bytes.
    sizes.paletteBytes = 4.0 * IntegerPower(2, image.depth);
  } else if (image.depth == 16) {
    sizes.paletteBytes = kMaskBlockSize;
  }
  return sizes;
}

// The palette is copied into the caller's array, and the returned layout points at that array, so
// the array must outlive every use of the layout. If the image has no palette, nothing is copied.
WriterImage LayoutOf(const BmpImage& image, Pixel* palette) {
  for (std::int32_t i = 0; image.HasPalette() && i < image.PaletteSize(); ++i) {
    palette[i] = image.PaletteEntry(i);
  }
  return WriterImage{image.ColorDepth(),  image.Width(),       image.Height(),
                     image.xPelsPerMeter, image.yPelsPerMeter, palette};
}

// What a save needs besides the image, obtained before any output exists:
// running out of memory must not cost an existing file.
struct WriterSetup {
  explicit WriterSetup(const BmpImage& image)
      : rowSize(static_cast<std::size_t>(PaddedRowSize(image.ColorDepth(), image.Width()))),
        bandRows(BandRows(static_cast<std::int64_t>(rowSize))),
        // Zeroed once: the encoders store only data bytes, so the pad stays
        // zero.
        band(new (std::nothrow) std::uint8_t[BandBytes(rowSize, bandRows)]()),
        encoder(MakeRowEncoder(image)) {}

  bool Ready() const { return band && encoder; }

  std::size_t rowSize;
  std::int32_t bandRows;
  std::unique_ptr<std::uint8_t[]> band;
  std::unique_ptr<RowEncoder> encoder;
};

bool WriteBmp(const BmpImage& image, WriterSetup& setup, ByteSink& sink) {
  Pixel palette[kMaxPaletteEntries];
  std::uint8_t head[kMostHeadBytes];
  const std::size_t headBytes = StoreFileHead(LayoutOf(image, palette), head);
  bool ok = sink.Write(head, headBytes);

  // The loop walks y down from Height()-1 to 0, one band at a time. For example, with height 10
  // and 4 rows per band, it takes 4 rows at y=9, 4 at y=5, then min(4, 2) = 2 at y=1, which leaves
  // y at -1. The first failed write stops the loop.
  for (std::int32_t y = image.Height() - 1; y >= 0 && ok;) {
    const std::int32_t rows = std::min(setup.bandRows, y + 1);
    setup.encoder->EncodeRows(image, setup.band.get(), setup.rowSize, rows, y);
    for (std::int32_t k = 0; k < rows; ++k) {
      // Each row in the band is cleaned, so stray bits past the last pixel and the row's pad bytes
      // are written as zero.
      ClearRowTail(setup.band.get() + static_cast<std::size_t>(k) * setup.rowSize,
                   image.ColorDepth(), image.Width(), setup.rowSize);
    }
    ok = sink.Write(setup.band.get(), BandBytes(setup.rowSize, rows));
    y -= rows;
  }
  // Finish runs even after a failed write, so the stream is still closed or flushed. The result is
  // true only when every write and the finish succeeded.
  return sink.Finish() && ok;
}

template <typename Path>
bool SaveToPath(const BmpImage& image, const Path& path) {
  WriterSetup setup(image);
  if (!setup.Ready()) {
    return false;
  }
  // The file is opened only after the setup succeeded, because opening with "wb" empties any
  // existing file.
  FileSink sink(path);
  return sink.IsOpen() && WriteBmp(image, setup, sink);
}

}  // namespace

void ClearRowTail(std::uint8_t* row, std::int32_t depth, std::int32_t width, std::size_t rowSize) {
  const auto dataBytes = static_cast<std::size_t>(RowDataBytes(depth, width));
  const std::int64_t usedBits = (static_cast<std::int64_t>(depth) * width) % 8;
  // This keeps only the top usedBits bits of the last data byte. For depth 1 and width 10,
  // usedBits is 2, and 0xFF00 >> 2 cast to a byte is 0xC0.
  if (usedBits != 0) row[dataBytes - 1] &= static_cast<std::uint8_t>(0xFF00u >> usedBits);
  std::memset(row + dataBytes, 0, rowSize - dataBytes);
}

std::size_t WrittenFileSize(const WriterImage& image) {
  const FileSizes sizes = SizesOf(image);
  // This adds up the same parts as bfSize in StoreFileHead, so the memory save can reserve the
  // whole file in one step.
  return static_cast<std::size_t>(sizes.paletteBytes + sizes.pixelBytes) +
         static_cast<std::size_t>(kHeadersSize);
}

std::size_t StoreFileHead(const WriterImage& image, std::uint8_t* out) {
  const FileSizes sizes = SizesOf(image);
  BmpFileHeader file;
  // For depth 8, width 3 and height 2, each row is 3 bytes padded to 4, giving 8 pixel bytes and a
  // 1024-byte palette. With the 54 header bytes, bfOffBits is 1078 and bfSize is 1086.
  file.bfSize = static_cast<std::uint32_t>((sizes.paletteBytes + sizes.pixelBytes) + kHeadersSize);
  file.bfOffBits = static_cast<std::uint32_t>(sizes.paletteBytes + kHeadersSize);
  BmpInfoHeader info;
  info.biSize = kInfoHeaderSize;
  info.biWidth = image.width;
  info.biHeight = image.height;
  info.biPlanes = 1;
  info.biBitCount = static_cast<std::uint16_t>(image.depth);
  info.biCompression = image.depth == 16 ? kCompressionBitfields : kCompressionRgb;
  info.biSizeImage = static_cast<std::uint32_t>(sizes.pixelBytes);
  // A zero resolution is written as the default, never as 0.
  info.biXPelsPerMeter = image.xPelsPerMeter != 0 ? image.xPelsPerMeter : DefaultPelsPerMeter;
  info.biYPelsPerMeter = image.yPelsPerMeter != 0 ? image.yPelsPerMeter : DefaultPelsPerMeter;
  info.biClrUsed = 0;
  info.biClrImportant = 0;
  StoreRecord(file, kFileHeaderFields, out);
  StoreRecord(info, kInfoHeaderFields, out + kFileHeaderSize);
  std::size_t length = kHeadersSize;
  if (image.depth == 16) {
    StoreWriterMaskBlock(out + length);
    length += kWriterMaskBlockSize;
  } else if (IsIndexedDepth(image.depth)) {
    // Palette entries are bytes in file order already: no byte reversal.
    const std::size_t entries = std::size_t{1} << image.depth;
    std::memcpy(out + length, image.palette, entries * kPaletteEntrySize);
    length += entries * kPaletteEntrySize;
  }
  // The return value counts the bytes placed in out: the two headers, plus the mask block at depth
  // 16 or the palette at an indexed depth.
  return length;
}

bool SaveBmpFile(const BmpImage& image, const char* path) {
  return SaveToPath(image, path);
}

bool SaveBmpFile(const BmpImage& image, const std::filesystem::path& path) {
  return SaveToPath(image, path);
}

bool SaveBmpStream(const BmpImage& image, std::FILE* stream) {
  WriterSetup setup(image);
  // The setup is built before the null check. Either failure returns false before anything is
  // written, and the caller's stream is never closed here.
  if (stream == nullptr || !setup.Ready()) {
    return false;
  }
  FileSink sink(stream);
  return WriteBmp(image, setup, sink);
}

bool SaveBmpMemory(const BmpImage& image, std::vector<std::uint8_t>& bytes) {
  WriterSetup setup(image);
  if (!setup.Ready()) {
    return false;
  }
  Pixel entries[kMaxPaletteEntries];
  const std::size_t total = WrittenFileSize(LayoutOf(image, entries));
  std::vector<std::uint8_t> file;
  // The library throws nothing: a vector that cannot grow is a refusal.
  try {
    // Reserving the whole file up front means MemorySink::Write never has to grow the vector, and
    // it refuses any write past that capacity.
    file.reserve(total);
  } catch (...) {
    return false;
  }
  MemorySink sink(file);
  if (!WriteBmp(image, setup, sink)) {
    return false;
  }
  // The caller's vector changes only after a complete write. On any failure it keeps its earlier
  // contents.
  bytes.swap(file);
  return true;
}

}  // namespace quarvel
