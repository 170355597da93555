// ExportPixels and ImportPixels at 4096 x 4096 in every format, each beside
// a plain memcpy of the same number of buffer bytes: the floor any copy
// between an image and a row-major buffer stands on; and the image's own
// store copied, read and written whole. Pixels per second
// (items_per_second) and bytes per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <quarvel/BmpImage.h>
#include <quarvel/PixelBuffers.h>

#include "bench/BenchImages.h"

namespace quarvel {
namespace bench {
namespace {

constexpr std::int32_t kSide = 4096;

PixelFormat FormatOf(const benchmark::State& state) {
  return static_cast<PixelFormat>(state.range(0));
}

std::size_t BufferBytes(PixelFormat format) {
  return PixelFormatBytes(format) * static_cast<std::size_t>(kSide) * kSide;
}

void Account(benchmark::State& state, PixelFormat format) {
  const auto pixels = static_cast<std::int64_t>(kSide) * kSide;
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * pixels);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(BufferBytes(format)));
}

void BM_ExportPixels(benchmark::State& state) {
  const PixelFormat format = FormatOf(state);
  BmpImage image;
  image.SetColorDepth(PixelFormatBytes(format) == 4 ? 32 : 24);
  image.SetDimensions(kSide, kSide);
  FillImage(image);
  std::vector<std::uint8_t> buffer(BufferBytes(format));
  const std::size_t stride = PixelFormatBytes(format) * kSide;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ExportPixels(image, format, buffer.data(), stride));
    benchmark::ClobberMemory();
  }
  Account(state, format);
}

void BM_ImportPixels(benchmark::State& state) {
  const PixelFormat format = FormatOf(state);
  BmpImage source;
  source.SetColorDepth(32);
  source.SetDimensions(kSide, kSide);
  FillImage(source);
  std::vector<std::uint8_t> buffer(BufferBytes(format));
  const std::size_t stride = PixelFormatBytes(format) * kSide;
  ExportPixels(source, format, buffer.data(), stride);
  // One image for every round, as a caller refilling its image would have;
  // made once before the timing, so that no round pays for its storage.
  BmpImage image;
  ImportPixels(image, kSide, kSide, format, buffer.data(), stride);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ImportPixels(image, kSide, kSide, format, buffer.data(), stride));
    benchmark::ClobberMemory();
  }
  Account(state, format);
}

// The same bytes as the buffer of the format, copied between two blocks.
void BM_MemcpyFloor(benchmark::State& state) {
  const PixelFormat format = FormatOf(state);
  std::vector<std::uint8_t> from(BufferBytes(format), 1);
  std::vector<std::uint8_t> to(BufferBytes(format), 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::ClobberMemory();
  }
  Account(state, format);
}

// The image's own pixel store (4 bytes a pixel) copied whole: what every
// export must read and every import must write, whatever the format; the
// floor for gray8, whose buffer is a quarter of it.
void BM_MemcpyImageFloor(benchmark::State& state) {
  const std::size_t bytes = sizeof(Pixel) * static_cast<std::size_t>(kSide) * kSide;
  std::vector<std::uint8_t> from(bytes, 1);
  std::vector<std::uint8_t> to(bytes, 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

// The image's store read whole (summed) and written whole (memset): the
// least a gray8 export or import can cost, which must read or write all of
// it while its own buffer is a quarter of that.
void BM_ReadImageFloor(benchmark::State& state) {
  const std::size_t words = static_cast<std::size_t>(kSide) * kSide / 2;
  std::vector<std::uint64_t> from(words, 1);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const std::uint64_t word : from) sum += word;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(sizeof(std::uint64_t) * words));
}

void BM_FillImageFloor(benchmark::State& state) {
  const std::size_t bytes = sizeof(Pixel) * static_cast<std::size_t>(kSide) * kSide;
  std::vector<std::uint8_t> to(bytes, 2);
  for (auto _ : state) {
    std::memset(to.data(), 3, to.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
}

void EveryFormat(benchmark::internal::Benchmark* benchmark) {
  for (const PixelFormat format : {PixelFormat::kGray8, PixelFormat::kRgb8, PixelFormat::kBgr8,
                                   PixelFormat::kRgba8, PixelFormat::kBgra8}) {
    benchmark->Arg(static_cast<std::int64_t>(format));
  }
  // 0 gray8, 1 rgb8, 2 bgr8, 3 rgba8, 4 bgra8.
  benchmark->ArgName("format")->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ExportPixels)->Apply(EveryFormat);
BENCHMARK(BM_ImportPixels)->Apply(EveryFormat);
BENCHMARK(BM_MemcpyFloor)->Apply(EveryFormat);
BENCHMARK(BM_MemcpyImageFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadImageFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FillImageFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bench
}  // namespace quarvel
