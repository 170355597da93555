// Resolution in dots per inch, the grey palette and the warning flag.
#include <atomic>

#include "image/BmpImage.h"
#include "image/CheckedMath.h"

namespace quarvel {
namespace {

constexpr double kInchesPerMetre = 39.37007874015748;
constexpr double kMetresPerInch = 0.0254;

// The library's only process-wide state. Relaxed ordering: the flag guards
// nothing but a message, so it only has to be free of data races.
std::atomic<bool> warningsEnabled{true};

}  // namespace

void EnableWarnings() {
  warningsEnabled.store(true, std::memory_order_relaxed);
}
void DisableWarnings() {
  warningsEnabled.store(false, std::memory_order_relaxed);
}
bool WarningsEnabled() {
  return warningsEnabled.load(std::memory_order_relaxed);
}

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

}  // namespace quarvel
