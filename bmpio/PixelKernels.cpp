#include "bmpio/PixelKernels.h"

namespace quarvel {
namespace {

void PortableTileToSlices(const Pixel* tile, Pixel* const* slices, std::int32_t rows,
                          std::int32_t columns) {
  TurnTile<PortableTurn, true>(tile, slices, rows, columns);
}

void PortableSlicesToTile(const Pixel* const* slices, Pixel* tile, std::int32_t rows,
                          std::int32_t columns) {
  TurnTile<PortableTurn, false>(tile, slices, rows, columns);
}

void NothingToFinish() {}

std::int32_t NoneWidened(const std::uint8_t*, std::size_t, std::int32_t, Pixel*) {
  return 0;
}

std::int32_t NoneNarrowed(const Pixel*, std::int32_t, std::size_t, std::uint8_t*) {
  return 0;
}

const PixelKernels& Choose() {
  const PixelKernels* x86 = X86Kernels();
  return x86 != nullptr ? *x86 : PortableKernels();
}

}  // namespace

const PixelKernels& PortableKernels() {
  static constexpr PixelKernels kPortable{"portable",           PortableTileToSlices,
                                          PortableSlicesToTile, NothingToFinish,
                                          NoneWidened,          NoneNarrowed};
  return kPortable;
}

const PixelKernels& Kernels() {
  // Decided once: what the CPU has does not change while the process runs.
  static const PixelKernels& chosen = Choose();
  return chosen;
}

#if !defined(QUARVEL_X86_KERNELS)
const PixelKernels* X86Kernels() {
  return nullptr;
}
#endif

}  // namespace quarvel
