// The few loops that SIMD instructions speed up, behind one interface: each
// set of kernels gives exactly the portable kernels' results, and the set
// is chosen once per process from what the CPU has (or the portable one
// alone when the library is built with QUARVEL_SIMD off).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <quarvel/BmpImage.h>

#include "bmpio/TileTranspose.h"

namespace quarvel {

struct PixelKernels {
  const char* name;
  // A tile's rows x columns pixels into column slices (see TurnTile); the
  // stores may stream past the caches, so FinishStores must follow.
  void (*tileToSlices)(const Pixel* tile, Pixel* const* slices, std::int32_t rows,
                       std::int32_t columns);
  // Column slices into a tile.
  void (*slicesToTile)(const Pixel* const* slices, Pixel* tile, std::int32_t rows,
                       std::int32_t columns);
  // Orders streamed stores before whatever follows.
  void (*finishStores)();
  // 24-bit bytes widened to pixels (alpha 0) and pixels narrowed to 24-bit
  // bytes, four at a time, never touching a byte past `readable` or
  // `writable`; each returns how many pixels it did, a multiple of four
  // (0 for the portable set: the callers' plain loops do them all). A
  // narrowed pixel's fourth byte is written too and must be overwritten by
  // the next pixel.
  std::int32_t (*widen24)(const std::uint8_t* source, std::size_t readable, std::int32_t count,
                          Pixel* pixels);
  std::int32_t (*narrow24)(const Pixel* pixels, std::int32_t count, std::size_t writable,
                           std::uint8_t* target);
  // Column slices straight into rows of pixels `stride` bytes apart, and
  // back (see TurnRows), red and blue swapped on the way when `swap`, alpha
  // set to 255 when `opaque`. The stores into slices are plain ones (a
  // caller that wants them streamed turns into slices of its own and copies
  // them on with storeRuns).
  void (*slicesToRows)(const Pixel* const* slices, Pixel* rows, std::size_t stride,
                       std::int32_t count, std::int32_t columns, bool swap, bool opaque);
  void (*rowsToSlices)(const Pixel* rows, std::size_t stride, Pixel* const* slices,
                       std::int32_t count, std::int32_t columns, bool swap);
  // The same for rows of 3-byte pixels, blue first, or red first when
  // `redFirst`; a pixel taken from a row has alpha 0. Each row's bytes up to
  // `room` (at least 3 * columns) may be read, and those past its pixels
  // overwritten: the caller writes them afterwards (the next tile to the
  // right). No byte past `room` is touched.
  void (*slicesToRows24)(const Pixel* const* slices, std::uint8_t* rows, std::size_t stride,
                         std::size_t room, std::int32_t count, std::int32_t columns, bool redFirst);
  void (*rowsToSlices24)(const std::uint8_t* rows, std::size_t stride, std::size_t room,
                         Pixel* const* slices, std::int32_t count, std::int32_t columns,
                         bool redFirst);
  // The same for rows of grey bytes: out, each pixel's GrayOf; in, pixels
  // with that grey in blue, green and red and alpha 0.
  void (*slicesToGrayRows)(const Pixel* const* slices, std::uint8_t* rows, std::size_t stride,
                           std::int32_t count, std::int32_t columns);
  void (*grayRowsToSlices)(const std::uint8_t* rows, std::size_t stride, Pixel* const* slices,
                           std::int32_t count, std::int32_t columns);
  // `count` runs of `bytes` bytes, run i from `from` + i * fromStride to
  // `to` + i * toStride. With `stream`, the whole 64-byte lines of the runs
  // are stored past the caches (the rest as usual), so FinishStores must
  // follow.
  void (*storeRuns)(std::uint8_t* to, std::size_t toStride, const std::uint8_t* from,
                    std::size_t fromStride, std::size_t bytes, std::int32_t count, bool stream);
};

// Grey as Pillow's "L" conversion computes it (ITU-R 601-2 luma, 16-bit
// fixed point, rounded).
inline std::uint8_t GrayOf(const Pixel& pixel) {
  return static_cast<std::uint8_t>(
      (19595u * pixel.red + 38470u * pixel.green + 7471u * pixel.blue + 32768u) >> 16);
}

// The kernels of this process.
const PixelKernels& Kernels();

// The portable kernels, which every other set must agree with.
const PixelKernels& PortableKernels();

// The x86 kernels for this CPU, or null when it lacks SSE2 or the library
// was built without them (bmpio/PixelKernelsX86.cpp).
const PixelKernels* X86Kernels();

// The SSSE3 set with AVX2 turns, or null when the CPU lacks AVX2 or the
// library was built without them (bmpio/PixelKernelsAvx2.cpp).
const PixelKernels* Avx2Kernels();

// Every set this process can run, the chosen one (Kernels) first and the
// portable one last: each must agree with the portable one, whichever a
// CPU ends up with.
std::vector<const PixelKernels*> RunnableKernels();

}  // namespace quarvel
