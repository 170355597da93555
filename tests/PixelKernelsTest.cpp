// Every kernel set this CPU can run (not only the one the process chose)
// gives exactly what the portable one gives, on tiles and rows of every
// shape the band transfer and the pixel buffers hand them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bmpio/PixelKernels.h"
#include "tests/TestSupport.h"

namespace quarvel {
namespace {

class PixelKernelsTest : public ::testing::TestWithParam<const PixelKernels*> {};

Pixel RandomPixel(std::mt19937& random) {
  const std::uint32_t bits = random();
  return Pixel{static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
               static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

TEST_P(PixelKernelsTest, TileTurnsAndWideningAgreeWithThePortableOnes) {
  const PixelKernels& chosen = *GetParam();
  const PixelKernels& portable = PortableKernels();
  SCOPED_TRACE(chosen.name);
  std::mt19937 random(5);
  constexpr std::int32_t kSliceLength = 40;
  for (std::int32_t rows = 1; rows <= 32; rows += 3) {
    for (std::int32_t columns = 1; columns <= kTileColumns; columns += 7) {
      SCOPED_TRACE(::testing::Message() << rows << " x " << columns);
      std::vector<Pixel> tile(static_cast<std::size_t>(kTileColumns) * 32);
      for (Pixel& pixel : tile) pixel = RandomPixel(random);
      // Slices start at odd offsets, so aligned and unaligned stores both occur.
      std::vector<Pixel> mine(static_cast<std::size_t>(kTileColumns) * kSliceLength, kWhite);
      std::vector<Pixel> theirs = mine;
      std::vector<Pixel*> mineSlices;
      std::vector<Pixel*> theirSlices;
      for (std::int32_t k = 0; k < kTileColumns; ++k) {
        mineSlices.push_back(mine.data() + k * kSliceLength + k % 3);
        theirSlices.push_back(theirs.data() + k * kSliceLength + k % 3);
      }
      chosen.tileToSlices(tile.data(), mineSlices.data(), rows, columns);
      chosen.finishStores();
      portable.tileToSlices(tile.data(), theirSlices.data(), rows, columns);
      ASSERT_TRUE(mine == theirs);

      std::vector<Pixel> backMine(tile.size(), kWhite);
      std::vector<Pixel> backTheirs(tile.size(), kWhite);
      chosen.slicesToTile(mineSlices.data(), backMine.data(), rows, columns);
      portable.slicesToTile(mineSlices.data(), backTheirs.data(), rows, columns);
      ASSERT_TRUE(backMine == backTheirs);
    }
  }
  // 24-bit rows: whatever the kernel does must be what the plain loop does.
  for (std::int32_t count = 0; count <= 70; ++count) {
    std::vector<std::uint8_t> bytes(3 * static_cast<std::size_t>(count) + 5);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    std::vector<Pixel> pixels(static_cast<std::size_t>(count), kWhite);
    const std::size_t readable = 3 * static_cast<std::size_t>(count);
    const std::int32_t widened = chosen.widen24(bytes.data(), readable, count, pixels.data());
    ASSERT_EQ(widened % 4, 0);
    ASSERT_LE(widened, count);
    for (std::int32_t k = 0; k < widened; ++k) {
      ASSERT_EQ(pixels[k], (Pixel{bytes[3 * k], bytes[3 * k + 1], bytes[3 * k + 2], 0}));
    }
    std::vector<std::uint8_t> narrowed(readable + 1, 0xEE);
    const std::int32_t done = chosen.narrow24(pixels.data(), count, readable, narrowed.data());
    ASSERT_EQ(done % 4, 0);
    for (std::int32_t k = 0; k < std::min(done, widened); ++k) {
      ASSERT_EQ(narrowed[3 * k], bytes[3 * k]);
      ASSERT_EQ(narrowed[3 * k + 2], bytes[3 * k + 2]);
    }
    ASSERT_EQ(narrowed[readable], 0xEE) << "a byte past the row was written";
  }
}

// Slices turned straight into padded rows and back, with each fix, and the
// buffer runs' conversions: the chosen kernels give the portable results and
// touch no byte outside the rows.
TEST_P(PixelKernelsTest, RowTurnsAndBufferConversionsAgreeWithThePortableOnes) {
  const PixelKernels& chosen = *GetParam();
  const PixelKernels& portable = PortableKernels();
  SCOPED_TRACE(chosen.name);
  std::mt19937 random(11);
  constexpr std::int32_t kSliceLength = 72;
  struct Fix {
    bool swap;
    bool opaque;
  };
  for (const Fix fix : {Fix{false, false}, Fix{true, false}, Fix{false, true}, Fix{true, true}}) {
    for (const std::int32_t rows : {1, 5, 12, 64, 67}) {
      for (const std::int32_t columns : {1, 6, 12, 64}) {
        SCOPED_TRACE(::testing::Message() << rows << " x " << columns << " swap " << fix.swap
                                          << " opaque " << fix.opaque);
        std::vector<Pixel> store(static_cast<std::size_t>(kTileColumns) * kSliceLength);
        for (Pixel& pixel : store) pixel = RandomPixel(random);
        std::vector<Pixel*> slices;
        for (std::int32_t k = 0; k < kTileColumns; ++k) {
          slices.push_back(store.data() + k * kSliceLength + k % 3);
        }
        // Rows 4 columns + 3 bytes apart: unaligned, and with bytes between.
        const std::size_t stride = sizeof(Pixel) * (static_cast<std::size_t>(columns) + 4) + 3;
        std::vector<std::uint8_t> mine(stride * static_cast<std::size_t>(rows) + 1, 0xEE);
        std::vector<std::uint8_t> theirs = mine;
        chosen.slicesToRows(slices.data(), reinterpret_cast<Pixel*>(mine.data() + 1), stride, rows,
                            columns, fix.swap, fix.opaque);
        portable.slicesToRows(slices.data(), reinterpret_cast<Pixel*>(theirs.data() + 1), stride,
                              rows, columns, fix.swap, fix.opaque);
        ASSERT_TRUE(mine == theirs);
        if (fix.opaque) continue;  // imports keep the alpha they are given

        std::vector<Pixel> backMine(store.size(), kWhite);
        std::vector<Pixel> backTheirs(store.size(), kWhite);
        std::vector<Pixel*> mineSlices;
        std::vector<Pixel*> theirSlices;
        for (std::int32_t k = 0; k < kTileColumns; ++k) {
          mineSlices.push_back(backMine.data() + k * kSliceLength + k % 3);
          theirSlices.push_back(backTheirs.data() + k * kSliceLength + k % 3);
        }
        chosen.rowsToSlices(reinterpret_cast<const Pixel*>(mine.data() + 1), stride,
                            mineSlices.data(), rows, columns, fix.swap);
        chosen.finishStores();
        portable.rowsToSlices(reinterpret_cast<const Pixel*>(mine.data() + 1), stride,
                              theirSlices.data(), rows, columns, fix.swap);
        ASSERT_TRUE(backMine == backTheirs);
        // Swapping twice, or not at all, gives the pixels back.
        for (std::int32_t k = 0; k < columns; ++k) {
          for (std::int32_t i = 0; i < rows; ++i) ASSERT_EQ(mineSlices[k][i], slices[k][i]);
        }
      }
    }
  }

  // 3-byte rows, blue or red first, with room to spare past the pixels or
  // none: the pixels' bytes are the portable kernels', no byte past the room
  // is touched, and the way back gives the pixels with alpha 0.
  for (const bool redFirst : {false, true}) {
    for (const std::int32_t rows : {1, 5, 12, 64, 67}) {
      for (const std::int32_t columns : {1, 6, 12, 17, 64}) {
        for (const bool spare : {false, true}) {
          SCOPED_TRACE(::testing::Message() << rows << " x " << columns << " red first " << redFirst
                                            << " spare " << spare);
          std::vector<Pixel> store(static_cast<std::size_t>(kTileColumns) * kSliceLength);
          for (Pixel& pixel : store) pixel = RandomPixel(random);
          std::vector<Pixel*> slices;
          for (std::int32_t k = 0; k < kTileColumns; ++k) {
            slices.push_back(store.data() + k * kSliceLength + k % 3);
          }
          const std::size_t rowBytes = 3 * static_cast<std::size_t>(columns);
          const std::size_t stride = rowBytes + 19;
          const std::size_t room = spare ? rowBytes + 16 : rowBytes;
          std::vector<std::uint8_t> mine(stride * static_cast<std::size_t>(rows), 0xEE);
          std::vector<std::uint8_t> theirs = mine;
          chosen.slicesToRows24(slices.data(), mine.data(), stride, room, rows, columns, redFirst);
          portable.slicesToRows24(slices.data(), theirs.data(), stride, room, rows, columns,
                                  redFirst);
          for (std::size_t at = 0; at < mine.size(); ++at) {
            const std::size_t inRow = at % stride;
            if (inRow < rowBytes) {
              ASSERT_EQ(mine[at], theirs[at]) << "byte " << at;
            } else if (inRow >= room) {
              ASSERT_EQ(mine[at], 0xEE) << "byte " << at << " past the room was written";
            }
          }

          std::vector<Pixel> back(store.size(), kWhite);
          std::vector<Pixel*> backSlices;
          for (std::int32_t k = 0; k < kTileColumns; ++k) {
            backSlices.push_back(back.data() + k * kSliceLength + k % 3);
          }
          chosen.rowsToSlices24(mine.data(), stride, room, backSlices.data(), rows, columns,
                                redFirst);
          chosen.finishStores();
          for (std::int32_t k = 0; k < columns; ++k) {
            for (std::int32_t i = 0; i < rows; ++i) {
              const Pixel& from = slices[k][i];
              ASSERT_EQ(backSlices[k][i], (Pixel{from.blue, from.green, from.red, 0}));
            }
          }
        }
      }
    }
  }

  // Grey rows: each byte is the formula's grey (white gives the largest
  // sum), no byte between the rows is touched, and the way back spreads each
  // grey to blue, green and red with alpha 0.
  for (const std::int32_t rows : {1, 5, 12, 64, 67}) {
    for (const std::int32_t columns : {1, 6, 12, 17, 64}) {
      SCOPED_TRACE(::testing::Message() << "grey " << rows << " x " << columns);
      std::vector<Pixel> store(static_cast<std::size_t>(kTileColumns) * kSliceLength);
      for (Pixel& pixel : store) pixel = RandomPixel(random);
      store[0] = Pixel{255, 255, 255, 255};
      std::vector<Pixel*> slices;
      for (std::int32_t k = 0; k < kTileColumns; ++k) {
        slices.push_back(store.data() + k * kSliceLength + k % 3);
      }
      const std::size_t stride = static_cast<std::size_t>(columns) + 3;
      std::vector<std::uint8_t> greys(stride * static_cast<std::size_t>(rows), 0xEE);
      chosen.slicesToGrayRows(slices.data(), greys.data(), stride, rows, columns);
      for (std::size_t at = 0; at < greys.size(); ++at) {
        const auto k = static_cast<std::int32_t>(at % stride);
        const auto i = static_cast<std::int32_t>(at / stride);
        if (k >= columns) {
          ASSERT_EQ(greys[at], 0xEE) << "byte " << at << " between the rows was written";
          continue;
        }
        const Pixel& p = slices[k][i];
        ASSERT_EQ(greys[at], (19595u * p.red + 38470u * p.green + 7471u * p.blue + 32768u) >> 16)
            << "pixel " << k << "," << i;
      }
      std::vector<Pixel> back(store.size(), kWhite);
      std::vector<Pixel*> backSlices;
      for (std::int32_t k = 0; k < kTileColumns; ++k) {
        backSlices.push_back(back.data() + k * kSliceLength + k % 3);
      }
      chosen.grayRowsToSlices(greys.data(), stride, backSlices.data(), rows, columns);
      chosen.finishStores();
      for (std::int32_t k = 0; k < columns; ++k) {
        for (std::int32_t i = 0; i < rows; ++i) {
          const std::uint8_t grey = greys[static_cast<std::size_t>(i) * stride + k];
          ASSERT_EQ(backSlices[k][i], (Pixel{grey, grey, grey, 0}));
        }
      }
    }
  }
}

// Runs copied into rows, streamed or not, at every offset from a line
// boundary and with strides that move that offset from row to row: each
// byte of each run arrives and no byte beside the runs is touched.
TEST_P(PixelKernelsTest, StoredRunsArriveWholeAtAnyAlignment) {
  const PixelKernels& chosen = *GetParam();
  SCOPED_TRACE(chosen.name);
  std::mt19937 random(17);
  constexpr std::int32_t kRuns = 3;
  constexpr std::size_t kFromStride = 301;
  std::vector<std::uint8_t> from(kFromStride * kRuns);
  for (std::uint8_t& byte : from) byte = static_cast<std::uint8_t>(random());
  for (const bool stream : {false, true}) {
    for (std::size_t offset = 0; offset < 64; offset += 5) {
      for (const std::size_t bytes : {0, 1, 15, 63, 64, 65, 128, 191, 256, 299}) {
        for (const std::size_t pad : {0, 7, 64}) {
          SCOPED_TRACE(::testing::Message() << "stream " << stream << " offset " << offset
                                            << " bytes " << bytes << " pad " << pad);
          const std::size_t stride = bytes + pad;
          // A block on a line boundary, so that `offset` is the first run's
          // place in its line.
          alignas(64) std::uint8_t rows[64 + 3 * (299 + 64) + 64];
          std::fill(std::begin(rows), std::end(rows), std::uint8_t{0xEE});
          chosen.storeRuns(rows + 64 + offset, stride, from.data(), kFromStride, bytes, kRuns,
                           stream);
          chosen.finishStores();
          for (std::size_t at = 0; at < sizeof rows; ++at) {
            std::uint8_t expected = 0xEE;
            if (at >= 64 + offset && stride > 0) {
              const std::size_t run = (at - 64 - offset) / stride;
              const std::size_t inRun = (at - 64 - offset) % stride;
              if (run < kRuns && inRun < bytes) expected = from[run * kFromStride + inRun];
            }
            ASSERT_EQ(rows[at], expected) << "byte " << at;
          }
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EverySet, PixelKernelsTest, ::testing::ValuesIn(RunnableKernels()),
                         [](const ::testing::TestParamInfo<const PixelKernels*>& set) {
                           return std::string(set.param->name);
                         });

}  // namespace
}  // namespace quarvel
