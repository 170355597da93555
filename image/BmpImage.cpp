#include <quarvel/BmpImage.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <quarvel/LoadStatus.h>
#include <quarvel/StandardPalettes.h>

#include "bmpio/BmpFileIo.h"
#include "bmpio/NearestPaletteIndex.h"
#include "bmpio/RowCodecs.h"
#include "image/CheckedMath.h"
#include "platform/LargeAllocation.h"

namespace quarvel {

std::int32_t IntegerPower(std::int32_t base, std::int32_t exponent) {
  // Unsigned arithmetic so that a caller's overflow wraps instead of being
  // undefined; for the library's own calls (2^24 at most) nothing wraps.
  std::uint32_t result = 1;
  for (std::int32_t i = 0; i < exponent; ++i) {
    result *= static_cast<std::uint32_t>(base);
  }
  return static_cast<std::int32_t>(result);
}

bool IsSupportedDepth(std::int32_t depth) {
  switch (depth) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

BmpImage::BmpImage() = default;

BmpImage::BmpImage(const BmpImage& source) noexcept
    : xPelsPerMeter(source.xPelsPerMeter),
      yPelsPerMeter(source.yPelsPerMeter),
      bitDepth(source.bitDepth) {
  // Resolution is copied field for field: a round trip through dots per inch
  // would lose about 1 % on every copy.
  std::copy(source.palette, source.palette + kMaxPaletteEntries, palette);
  // Every pixel is overwritten by the copy, so the white fill is skipped.
  if (!SetDimensionsUnfilled(source.width, source.height)) {
    return;
  }
  std::memcpy(pixelBlock, source.pixelBlock, PixelBlockBytes(width, height, sizeof(Pixel)));
}

// A new image swapped with the source: the source ends up newly constructed.
BmpImage::BmpImage(BmpImage&& source) noexcept {
  Swap(source);
}

BmpImage& BmpImage::operator=(const BmpImage& source) noexcept {
  if (this == &source) {
    return *this;
  }
  // Copy first and swap only once the copy has its storage (a copy that
  // could not get it stays 1 x 1): a failure leaves this image as it was.
  BmpImage copy(source);
  if (copy.width == source.width && copy.height == source.height) {
    Swap(copy);
  }
  return *this;
}

BmpImage& BmpImage::operator=(BmpImage&& source) noexcept {
  if (this == &source) {
    return *this;
  }
  // `taken` leaves the source newly constructed, then carries this image's
  // old storage away and releases it.
  BmpImage taken(std::move(source));
  Swap(taken);
  return *this;
}

BmpImage::~BmpImage() {
  ReleaseStorage(pixelBlock);
}

void BmpImage::Swap(BmpImage& other) noexcept {
  if (this == &other) {
    return;
  }
  const bool ownPixelInside = pixelBlock == &singlePixel;
  const bool otherPixelInside = other.pixelBlock == &other.singlePixel;
  std::swap(xPelsPerMeter, other.xPelsPerMeter);
  std::swap(yPelsPerMeter, other.yPelsPerMeter);
  std::swap(bitDepth, other.bitDepth);
  std::swap(width, other.width);
  std::swap(height, other.height);
  std::swap(singlePixel, other.singlePixel);
  std::swap(palette, other.palette);
  // A block outside the objects changes hands; an in-object pixel stays in
  // its object, so the pointer to it is set anew on the other side.
  std::swap(pixelBlock, other.pixelBlock);
  if (ownPixelInside) {
    other.pixelBlock = &other.singlePixel;
  }
  if (otherPixelInside) {
    pixelBlock = &singlePixel;
  }
}

Pixel* BmpImage::AllocateStorage(std::int32_t w, std::int32_t h) {
  if (w == 1 && h == 1) {
    singlePixel = kWhite;
    return &singlePixel;
  }
  const std::size_t count = PixelBlockBytes(w, h, 1);
  void* storage = AllocateLarge(count * sizeof(Pixel));
  if (storage == nullptr) {
    return nullptr;
  }
  auto* block = static_cast<Pixel*>(storage);
  // Pixel is trivial: this begins the pixels' lifetimes and writes nothing.
  std::uninitialized_default_construct_n(block, count);
  return block;
}

void BmpImage::ReleaseStorage(Pixel* block) {
  if (block != &singlePixel) {
    ReleaseLarge(block);
  }
}

bool BmpImage::SetDimensions(std::int32_t newWidth, std::int32_t newHeight) {
  if (!SetDimensionsUnfilled(newWidth, newHeight)) {
    return false;
  }
  std::fill(pixelBlock, pixelBlock + PixelBlockBytes(width, height, 1), kWhite);
  return true;
}

bool BmpImage::SetDimensionsUnfilled(std::int32_t newWidth, std::int32_t newHeight) {
  if (newWidth < 1 || newHeight < 1) {
    return false;
  }
  if (PixelCount(newWidth, newHeight) > kMaxPixelCount) {
    return false;
  }
  // Obtain the new storage before releasing the old, so that a refusal
  // leaves the image as it was.
  // A 1 x 1 image is the one size whose new storage can be the old: the
  // single pixel inside the object.
  Pixel* newBlock = AllocateStorage(newWidth, newHeight);
  if (newBlock == nullptr) {
    return false;
  }
  if (pixelBlock != newBlock) {
    ReleaseStorage(pixelBlock);
  }
  pixelBlock = newBlock;
  width = newWidth;
  height = newHeight;
  return true;
}

bool BmpImage::SetColorDepth(std::int32_t newDepth) {
  if (!IsSupportedDepth(newDepth)) {
    return false;
  }
  bitDepth = newDepth;
  if (IsIndexedDepth(newDepth)) {
    FillStandardPalette();
  }
  return true;
}

std::int32_t BmpImage::PaletteSize() const {
  if (bitDepth == 32) {
    return IntegerPower(2, 24);
  }
  return IntegerPower(2, bitDepth);
}

Pixel& BmpImage::PixelAt(std::int32_t x, std::int32_t y) {
  if (x >= width) x = width - 1;
  if (x < 0) x = 0;
  if (y >= height) y = height - 1;
  if (y < 0) y = 0;
  return Column(x)[y];
}

const Pixel& BmpImage::PixelAt(std::int32_t x, std::int32_t y) const {
  return const_cast<BmpImage*>(this)->PixelAt(x, y);
}

bool BmpImage::WritePixel(std::int32_t x, std::int32_t y, Pixel colour) {
  if (x < 0 || x >= width || y < 0 || y >= height) {
    return false;
  }
  Column(x)[y] = colour;
  return true;
}

Pixel BmpImage::PaletteEntry(std::int32_t index) const {
  if (!HasPalette() || index < 0 || index >= PaletteSize()) {
    return kWhite;
  }
  return palette[index];
}

bool BmpImage::SetPaletteEntry(std::int32_t index, Pixel colour) {
  if (!HasPalette() || index < 0 || index >= PaletteSize()) {
    return false;
  }
  palette[index] = colour;
  return true;
}

bool BmpImage::FillStandardPalette() {
  if (!HasPalette()) {
    return false;
  }
  const Pixel* standard = StandardPalette(bitDepth);
  std::copy(standard, standard + PaletteSize(), palette);
  return true;
}

namespace {

constexpr double kInchesPerMetre = 39.37007874015748;
constexpr double kMetresPerInch = 0.0254;

}  // namespace

void BmpImage::SetResolutionDpi(std::int32_t horizontalDpi, std::int32_t verticalDpi) {
  xPelsPerMeter = SaturatingTruncate(horizontalDpi * kInchesPerMetre);
  yPelsPerMeter = SaturatingTruncate(verticalDpi * kInchesPerMetre);
}

namespace {
std::int32_t DotsPerInch(std::int32_t pelsPerMeter) {
  return SaturatingTruncate((pelsPerMeter == 0 ? DefaultPelsPerMeter : pelsPerMeter) *
                            kMetresPerInch);
}
}  // namespace

std::int32_t BmpImage::HorizontalDpi() {
  if (xPelsPerMeter == 0) xPelsPerMeter = DefaultPelsPerMeter;
  return DotsPerInch(xPelsPerMeter);
}

std::int32_t BmpImage::VerticalDpi() {
  if (yPelsPerMeter == 0) yPelsPerMeter = DefaultPelsPerMeter;
  return DotsPerInch(yPelsPerMeter);
}

std::int32_t BmpImage::HorizontalDpi() const {
  return DotsPerInch(xPelsPerMeter);
}

std::int32_t BmpImage::VerticalDpi() const {
  return DotsPerInch(yPelsPerMeter);
}

bool BmpImage::FillGrayPalette() {
  if (!HasPalette()) {
    return false;
  }
  const std::int32_t count = PaletteSize();
  const std::int32_t step = 255 / (count - 1);
  for (std::int32_t i = 0; i < count; ++i) {
    const auto level = static_cast<std::uint8_t>(i * step);
    SetPaletteEntry(i, Pixel{level, level, level, 0});
  }
  return true;
}

// The file forms: the reader and writer of bmpio/.

bool BmpImage::LoadFile(const char* path) {
  LoadReport report;
  return LoadBmpFile(*this, path, LoadOptions{}, report);
}

bool BmpImage::LoadFile(const char* path, LoadReport& report) {
  return LoadBmpFile(*this, path, LoadOptions{}, report);
}

bool BmpImage::LoadFile(const char* path, LoadReport& report, const LoadOptions& options) {
  return LoadBmpFile(*this, path, options, report);
}

bool BmpImage::LoadFile(const std::filesystem::path& path) {
  LoadReport report;
  return LoadBmpFile(*this, path, LoadOptions{}, report);
}

bool BmpImage::LoadFile(const std::filesystem::path& path, LoadReport& report) {
  return LoadBmpFile(*this, path, LoadOptions{}, report);
}

bool BmpImage::LoadFile(const std::filesystem::path& path, LoadReport& report,
                        const LoadOptions& options) {
  return LoadBmpFile(*this, path, options, report);
}

bool BmpImage::LoadFromMemory(const void* data, std::size_t size) {
  LoadReport report;
  return LoadBmpMemory(*this, data, size, LoadOptions{}, report);
}

bool BmpImage::LoadFromMemory(const void* data, std::size_t size, LoadReport& report) {
  return LoadBmpMemory(*this, data, size, LoadOptions{}, report);
}

bool BmpImage::LoadFromMemory(const void* data, std::size_t size, LoadReport& report,
                              const LoadOptions& options) {
  return LoadBmpMemory(*this, data, size, options, report);
}

bool BmpImage::SaveFile(const char* path) const {
  return SaveBmpFile(*this, path);
}

bool BmpImage::SaveFile(const std::filesystem::path& path) const {
  return SaveBmpFile(*this, path);
}

bool BmpImage::SaveToMemory(std::vector<std::uint8_t>& bytes) const {
  return SaveBmpMemory(*this, bytes);
}

bool BmpImage::SaveToStream(std::FILE* stream) const {
  return SaveBmpStream(*this, stream);
}

bool BmpImage::DecodeRow1(const std::uint8_t* row, std::int32_t length, std::int32_t y) {
  return DecodeFileRow(*this, 1, row, length, y);
}

bool BmpImage::DecodeRow4(const std::uint8_t* row, std::int32_t length, std::int32_t y) {
  return DecodeFileRow(*this, 4, row, length, y);
}

bool BmpImage::DecodeRow8(const std::uint8_t* row, std::int32_t length, std::int32_t y) {
  return DecodeFileRow(*this, 8, row, length, y);
}

bool BmpImage::DecodeRow24(const std::uint8_t* row, std::int32_t length, std::int32_t y) {
  return DecodeFileRow(*this, 24, row, length, y);
}

bool BmpImage::DecodeRow32(const std::uint8_t* row, std::int32_t length, std::int32_t y) {
  return DecodeFileRow(*this, 32, row, length, y);
}

bool BmpImage::EncodeRow1(std::uint8_t* row, std::int32_t length, std::int32_t y) const {
  return EncodeFileRow(*this, 1, row, length, y);
}

bool BmpImage::EncodeRow4(std::uint8_t* row, std::int32_t length, std::int32_t y) const {
  return EncodeFileRow(*this, 4, row, length, y);
}

bool BmpImage::EncodeRow8(std::uint8_t* row, std::int32_t length, std::int32_t y) const {
  return EncodeFileRow(*this, 8, row, length, y);
}

bool BmpImage::EncodeRow24(std::uint8_t* row, std::int32_t length, std::int32_t y) const {
  return EncodeFileRow(*this, 24, row, length, y);
}

bool BmpImage::EncodeRow32(std::uint8_t* row, std::int32_t length, std::int32_t y) const {
  return EncodeFileRow(*this, 32, row, length, y);
}

std::uint8_t BmpImage::NearestPaletteIndex(Pixel colour) const {
  // Without a palette every entry reads as white, so entry 0 is always the
  // first of the nearest: no need to walk 2^16 or 2^24 equal entries.
  if (!HasPalette()) {
    return 0;
  }
  return quarvel::NearestPaletteIndex(palette, PaletteSize(), colour);
}

}  // namespace quarvel
