/*
 * Supplies the portable kernel set and picks the set this process uses. The portable set is plain
 * scalar loops, and every SIMD set must match its results. RunnableKernels lists the AVX2 set and
 * then the x86 set, keeping only the non-null ones, and always appends the portable set last.
 * Kernels takes the first entry once and keeps it. The portable set streams nothing, so its
 * finishing step is empty and its widen and narrow steps report no pixels done.
 */
#include "bmpio/PixelKernels.h"

#include <cstring>
#include <initializer_list>

namespace quarvel {
namespace {

void PortableTileToSlices(const Pixel* tile, Pixel* const* slices, std::int32_t rows,
                          std::int32_t columns) {
  TurnTile<PortableTurn<>, true>(tile, slices, rows, columns);
}

void PortableSlicesToTile(const Pixel* const* slices, Pixel* tile, std::int32_t rows,
                          std::int32_t columns) {
  // Both directions share TurnTile and pass the tile first; only the template flag decides which
  // side is read and which is written.
  TurnTile<PortableTurn<>, false>(tile, slices, rows, columns);
}

void PortableSlicesToRows(const Pixel* const* slices, Pixel* rows, std::size_t stride,
                          std::int32_t count, std::int32_t columns, bool swap, bool opaque) {
  TurnRowsFixed<PortableTurn, false>(rows, stride, slices, count, columns, swap, opaque);
}

void PortableRowsToSlices(const Pixel* rows, std::size_t stride, Pixel* const* slices,
                          std::int32_t count, std::int32_t columns, bool swap) {
  // The inward direction has no opaque parameter, so false fills that slot of TurnRowsFixed.
  TurnRowsFixed<PortableTurn, true>(rows, stride, slices, count, columns, swap, false);
}

void PortableSlicesToRows24(const Pixel* const* slices, std::uint8_t* rows, std::size_t stride,
                            std::size_t, std::int32_t count, std::int32_t columns, bool redFirst) {
  // Exactly 3 * columns bytes of each row are written, so room goes unused. For example, blue 10,
  // green 20, red 30 becomes 30, 20, 10 with redFirst, and 10, 20, 30 otherwise.
  for (std::int32_t i = 0; i < count; ++i, rows += stride) {
    std::uint8_t* out = rows;
    for (std::int32_t k = 0; k < columns; ++k, out += 3) {
      const Pixel& pixel = slices[k][i];
      out[0] = redFirst ? pixel.red : pixel.blue;
      out[1] = pixel.green;
      out[2] = redFirst ? pixel.blue : pixel.red;
    }
  }
}

void PortableRowsToSlices24(const std::uint8_t* rows, std::size_t stride, std::size_t,
                            Pixel* const* slices, std::int32_t count, std::int32_t columns,
                            bool redFirst) {
  for (std::int32_t i = 0; i < count; ++i, rows += stride) {
    const std::uint8_t* in = rows;
    for (std::int32_t k = 0; k < columns; ++k, in += 3) {
      // The braces fill blue, green, red and alpha in turn, so a red-first row's bytes go in
      // reversed.
      slices[k][i] = redFirst ? Pixel{in[2], in[1], in[0], 0} : Pixel{in[0], in[1], in[2], 0};
    }
  }
}

void NothingToFinish() {}

// Reporting zero pixels done leaves all of them to the callers' plain loops.
std::int32_t NoneWidened(const std::uint8_t*, std::size_t, std::int32_t, Pixel*) {
  return 0;
}

std::int32_t NoneNarrowed(const Pixel*, std::int32_t, std::size_t, std::uint8_t*) {
  return 0;
}

void PortableSlicesToGrayRows(const Pixel* const* slices, std::uint8_t* rows, std::size_t stride,
                              std::int32_t count, std::int32_t columns) {
  for (std::int32_t i = 0; i < count; ++i, rows += stride) {
    // GrayOf's weights sum to 65536, so white (255, 255, 255) gives 255 and black gives 0.
    for (std::int32_t k = 0; k < columns; ++k) rows[k] = GrayOf(slices[k][i]);
  }
}

void PortableGrayRowsToSlices(const std::uint8_t* rows, std::size_t stride, Pixel* const* slices,
                              std::int32_t count, std::int32_t columns) {
  for (std::int32_t i = 0; i < count; ++i, rows += stride) {
    for (std::int32_t k = 0; k < columns; ++k) slices[k][i] = Pixel{rows[k], rows[k], rows[k], 0};
  }
}

void PortableStoreRuns(std::uint8_t* to, std::size_t toStride, const std::uint8_t* from,
                       std::size_t fromStride, std::size_t bytes, std::int32_t count, bool) {
  // The stream flag is ignored because memcpy makes ordinary stores, which is why NothingToFinish
  // is enough.
  for (std::int32_t i = 0; i < count; ++i, to += toStride, from += fromStride) {
    std::memcpy(to, from, bytes);
  }
}

}  // namespace

const PixelKernels& PortableKernels() {
  // The initialisers are positional, so their order must follow PixelKernels' fields, name first.
  static constexpr PixelKernels kPortable{"portable",
                                          PortableTileToSlices,
                                          PortableSlicesToTile,
                                          NothingToFinish,
                                          NoneWidened,
                                          NoneNarrowed,
                                          PortableSlicesToRows,
                                          PortableRowsToSlices,
                                          PortableSlicesToRows24,
                                          PortableRowsToSlices24,
                                          PortableSlicesToGrayRows,
                                          PortableGrayRowsToSlices,
                                          PortableStoreRuns};
  return kPortable;
}

std::vector<const PixelKernels*> RunnableKernels() {
  std::vector<const PixelKernels*> sets;
  // AVX2 comes before x86, so the front is the widest set that runs here; a null means the set is
  // unsupported or not built.
  for (const PixelKernels* set : {Avx2Kernels(), X86Kernels()}) {
    if (set != nullptr) sets.push_back(set);
  }
  // The portable set is appended unconditionally, so front() in Kernels always has an element.
  sets.push_back(&PortableKernels());
  return sets;
}

const PixelKernels& Kernels() {
  // Decided once: what the CPU has does not change while the process runs.
  static const PixelKernels& chosen = *RunnableKernels().front();
  return chosen;
}

#if !defined(QUARVEL_X86_KERNELS)
const PixelKernels* X86Kernels() {
  return nullptr;
}
#endif

#if !defined(QUARVEL_AVX2_KERNELS)
const PixelKernels* Avx2Kernels() {
  return nullptr;
}
#endif

}  // namespace quarvel
