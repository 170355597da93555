// Pixel-block storage: alignment, the whole block usable, release, and
// refusal of sizes no machine can hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/LargeAllocation.h"

namespace quarvel {
namespace {

TEST(LargeAllocationTest, BlocksAreAlignedWritableAndReleased) {
  constexpr std::size_t kHugePage = kHugePageSize;
  const std::size_t sizes[] = {0, 1, 4096, kHugePage - 1, kHugePage, (std::size_t{64} << 20) + 4};
  for (const std::size_t size : sizes) {
    SCOPED_TRACE(size);
    void* block = AllocateLarge(size);
    ASSERT_NE(block, nullptr);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    EXPECT_EQ(address % 64, 0u);
#ifdef __linux__
    if (size >= kHugePage) {
      EXPECT_EQ(address % kHugePage, 0u);
    }
#endif
    std::memset(block, 0xA5, size);
    ReleaseLarge(block);
  }
  ReleaseLarge(nullptr);
}

// Kernels run with 4, 16 or 64 KiB pages. Whatever the page and wherever
// the mapping lands, the page in front of the block (which holds its record)
// is kept, whole pages are handed back, and the block lies inside the rest.
TEST(LargeAllocationTest, HugeMappingPlanHoldsForEveryPageSize) {
  const std::size_t pages[] = {4096, 16384, 65536};
  const std::size_t sizes[] = {kHugePageSize, kHugePageSize + 1, (std::size_t{64} << 20) + 4,
                               std::size_t{1} << 30};
  for (const std::size_t page : pages) {
    for (const std::size_t bytes : sizes) {
      // Mapping starts: on a huge-page boundary, one page after one, and one
      // page before one.
      const std::uintptr_t starts[] = {std::uintptr_t{0x40000000},
                                       std::uintptr_t{0x40000000} + page,
                                       std::uintptr_t{0x40000000} - page};
      for (const std::uintptr_t start : starts) {
        SCOPED_TRACE(testing::Message()
                     << "page " << page << " bytes " << bytes << " start 0x" << std::hex << start);
        HugeMappingPlan plan = PlanHugeMapping(bytes, page);
        ASSERT_NE(plan.reserved, 0u);
        EXPECT_EQ(plan.reserved % page, 0u);
        PlaceHugeMapping(plan, start, page);
        EXPECT_EQ(plan.block % kHugePageSize, 0u);
        EXPECT_EQ(plan.keepFirst, plan.block - page);
        EXPECT_GE(plan.keepFirst, start);
        EXPECT_EQ((plan.keepFirst - start) % page, 0u);
        EXPECT_GE(plan.keepEnd, plan.block + bytes);
        EXPECT_EQ(plan.keepEnd % page, 0u);
        EXPECT_LE(plan.keepEnd, start + plan.reserved);
      }
    }
  }
  EXPECT_EQ(PlanHugeMapping(SIZE_MAX - 4096, 65536).reserved, 0u);
}

TEST(LargeAllocationTest, ImpossibleSizesAreRefused) {
  EXPECT_EQ(AllocateLarge(SIZE_MAX), nullptr);
  EXPECT_EQ(AllocateLarge(SIZE_MAX - 4096), nullptr);
}

}  // namespace
}  // namespace quarvel
