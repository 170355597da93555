// The few loops that SIMD instructions speed up, behind one interface: each
// set of kernels gives exactly the portable kernels' results, and the set
// is chosen once per process from what the CPU has (or the portable one
// alone when the library is built with QUARVEL_SIMD off).
#pragma once

#include <cstddef>
#include <cstdint>

#include "bmpio/TileTranspose.h"
#include "image/BmpImage.h"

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
};

// The kernels of this process.
const PixelKernels& Kernels();

// The portable kernels, which every other set must agree with.
const PixelKernels& PortableKernels();

// The x86 kernels for this CPU, or null when it lacks SSE2 or the library
// was built without them (bmpio/PixelKernelsX86.cpp).
const PixelKernels* X86Kernels();

}  // namespace quarvel
