// Reading, writing, the checker pass and nearest-colour matching, each in
// pixels per second (items_per_second). Sides are 4096 unless the name says.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <quarvel/BmpImage.h>

#include "bench/BenchImages.h"
#include "checker/CheckerPattern.h"

namespace quarvel {
namespace bench {
namespace {

// A painted image at `depth`, as the checker job has it just before saving.
void PrepareImage(BmpImage& image, std::int32_t depth, std::int32_t side) {
  // The fill runs before the checker pass, so the image holds both the xorshift pixels and the
  // pattern, as a painted image would.
  image.SetColorDepth(depth);
  image.SetDimensions(side, side);
  FillImage(image);
  PaintCheckerPattern(image);
}

// For example, ("load", 24, 4096) gives "load-24-4096". Each benchmark and argument pair therefore
// gets its own scratch file.
std::string ScratchName(const char* what, std::int32_t depth, std::int32_t side) {
  return std::string(what) + "-" + std::to_string(depth) + "-" + std::to_string(side);
}

void SetPixelsProcessed(benchmark::State& state, std::int64_t pixelsPerIteration) {
  // For example, 10 iterations at side 4096 report 10 × 16,777,216 = 167,772,160 pixels.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * pixelsPerIteration);
}

void BM_LoadFile(benchmark::State& state) {
  const auto depth = static_cast<std::int32_t>(state.range(0));
  const auto side = static_cast<std::int32_t>(state.range(1));
  // The file stays until this function returns, after timing, when ScratchFile's destructor
  // removes it.
  const ScratchFile file(ScratchName("load", depth, side));
  {
    // The scope frees the prepared image before the timed loop starts.
    BmpImage image;
    PrepareImage(image, depth, side);
    image.SaveFile(file.Path());
  }
  for (auto _ : state) {
    // Each round loads into a fresh image, so no round reuses the previous round's storage.
    BmpImage image;
    benchmark::DoNotOptimize(image.LoadFile(file.Path()));
    // This makes the loaded pixels count as written, so the load cannot be dropped.
    benchmark::ClobberMemory();
  }
  // The pixel count is formed in 64 bits.
  SetPixelsProcessed(state, std::int64_t{side} * side);
}

void BM_SaveFile(benchmark::State& state) {
  const auto depth = static_cast<std::int32_t>(state.range(0));
  const auto side = static_cast<std::int32_t>(state.range(1));
  const ScratchFile file(ScratchName("save", depth, side));
  // The same prepared image is saved each round, overwriting the same file.
  BmpImage image;
  PrepareImage(image, depth, side);
  for (auto _ : state) {
    benchmark::DoNotOptimize(image.SaveFile(file.Path()));
  }
  SetPixelsProcessed(state, std::int64_t{side} * side);
}

// Load, paint and save in one process: the module's work without start-up.
void BM_CheckerJob(benchmark::State& state) {
  const auto depth = static_cast<std::int32_t>(state.range(0));
  const auto side = static_cast<std::int32_t>(state.range(1));
  const ScratchFile input(ScratchName("job-in", depth, side));
  const ScratchFile output(ScratchName("job-out", depth, side));
  {
    BmpImage image;
    // Unlike PrepareImage, the input is saved unpainted, so each timed round paints freshly loaded
    // pixels.
    image.SetColorDepth(depth);
    image.SetDimensions(side, side);
    FillImage(image);
    image.SaveFile(input.Path());
  }
  for (auto _ : state) {
    BmpImage image;
    image.LoadFile(input.Path());
    PaintCheckerPattern(image);
    benchmark::DoNotOptimize(image.SaveFile(output.Path()));
  }
  SetPixelsProcessed(state, std::int64_t{side} * side);
}

void BM_CheckerPattern(benchmark::State& state) {
  const auto side = static_cast<std::int32_t>(state.range(0));
  BmpImage image;
  // The depth is left at BmpImage's default, and the same image is repainted every round.
  image.SetDimensions(side, side);
  FillImage(image);
  for (auto _ : state) {
    PaintCheckerPattern(image);
    benchmark::ClobberMemory();
  }
  SetPixelsProcessed(state, std::int64_t{side} * side);
}

// The colours a painted indexed image holds: every palette colour, and every
// palette colour with blue and green cleared.
void BM_NearestPaletteIndex(benchmark::State& state) {
  const auto depth = static_cast<std::int32_t>(state.range(0));
  BmpImage image;
  image.SetColorDepth(depth);
  std::vector<Pixel> colours;
  // Each entry adds two queries, so a palette of n entries gives 2n lookups per round.
  for (std::int32_t i = 0; i < image.PaletteSize(); ++i) {
    Pixel colour = image.PaletteEntry(i);
    colours.push_back(colour);
    colour.blue = 0;
    colour.green = 0;
    colours.push_back(colour);
  }
  for (auto _ : state) {
    for (const Pixel& colour : colours) {
      benchmark::DoNotOptimize(image.NearestPaletteIndex(colour));
    }
  }
  // The items counted are colour lookups, not image pixels.
  SetPixelsProcessed(state, static_cast<std::int64_t>(colours.size()));
}

void AllDepths(benchmark::internal::Benchmark* benchmark) {
  // These are six depths at side 4096, plus 24 bits at 1024 and 8192 to show how size affects the
  // cost: eight runs per benchmark.
  for (const std::int64_t depth : {1, 4, 8, 16, 24, 32}) benchmark->Args({depth, 4096});
  benchmark->Args({24, 1024})->Args({24, 8192});
  // Real time is measured so that waits on file I/O, which CPU time would miss, are counted.
  benchmark->ArgNames({"bits", "side"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_LoadFile)->Apply(AllDepths);
BENCHMARK(BM_SaveFile)->Apply(AllDepths);
BENCHMARK(BM_CheckerJob)->Apply(AllDepths);
BENCHMARK(BM_CheckerPattern)->Arg(4096)->ArgName("side")->Unit(benchmark::kMillisecond);
// Only the indexed depths are run, since the colours come from the palette.
BENCHMARK(BM_NearestPaletteIndex)->Arg(1)->Arg(4)->Arg(8)->ArgName("bits");

}  // namespace
}  // namespace bench
}  // namespace quarvel
