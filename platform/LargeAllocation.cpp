#include "platform/LargeAllocation.h"

#include <cstdint>
#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quarvel {
namespace {

// Every block is preceded by this record, so that release needs no size.
struct BlockRecord {
  void* base;               // what to hand back: the malloc result or the mapping start
  std::size_t mappedBytes;  // length of the mapping; 0 for a malloc block
};
constexpr std::size_t kRecordSpace = 64;  // keeps the block on a cache line boundary
static_assert(sizeof(BlockRecord) <= kRecordSpace, "the record must fit before the block");

BlockRecord* RecordOf(void* block) {
  return reinterpret_cast<BlockRecord*>(static_cast<unsigned char*>(block) - kRecordSpace);
}

void* FromHeap(std::size_t bytes) {
  if (bytes > SIZE_MAX - 2 * kRecordSpace) {
    return nullptr;
  }
  void* raw = std::malloc(bytes + 2 * kRecordSpace);
  if (raw == nullptr) {
    return nullptr;
  }
  // The first 64-byte boundary that leaves room for the record.
  const auto start = reinterpret_cast<std::uintptr_t>(raw) + kRecordSpace;
  void* block =
      reinterpret_cast<void*>((start + (kRecordSpace - 1)) & ~std::uintptr_t{kRecordSpace - 1});
  *RecordOf(block) = BlockRecord{raw, 0};
  return block;
}

#ifdef __linux__

std::size_t SystemPageSize() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

void* FromHugePages(std::size_t bytes) {
  const std::size_t page = SystemPageSize();
  HugeMappingPlan plan = PlanHugeMapping(bytes, page);
  if (plan.reserved == 0) {
    return nullptr;
  }
  void* raw =
      mmap(nullptr, plan.reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) {
    return nullptr;
  }
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  PlaceHugeMapping(plan, start, page);
  if (plan.keepFirst != start) {
    munmap(raw, plan.keepFirst - start);
  }
  if (plan.keepEnd != start + plan.reserved) {
    munmap(reinterpret_cast<void*>(plan.keepEnd), start + plan.reserved - plan.keepEnd);
  }
  // Advice only: where huge pages are off or scarce the block works as it is.
  madvise(reinterpret_cast<void*>(plan.block), plan.keepEnd - plan.block, MADV_HUGEPAGE);
  void* block = reinterpret_cast<void*>(plan.block);
  *RecordOf(block) =
      BlockRecord{reinterpret_cast<void*>(plan.keepFirst), plan.keepEnd - plan.keepFirst};
  return block;
}

#endif

}  // namespace

HugeMappingPlan PlanHugeMapping(std::size_t bytes, std::size_t pageSize) {
  HugeMappingPlan plan;
  // A page larger than a huge page would make the boundary that page's.
  const std::size_t alignment = pageSize > kHugePageSize ? pageSize : kHugePageSize;
  if (bytes > SIZE_MAX - 2 * alignment) {
    return plan;
  }
  const std::size_t whole = (bytes + (pageSize - 1)) & ~(pageSize - 1);
  // One spare alignment unit of address space, so that a boundary with a
  // page in front of it always lies inside the mapping.
  plan.reserved = whole + alignment + pageSize;
  return plan;
}

void PlaceHugeMapping(HugeMappingPlan& plan, std::uintptr_t mappingStart, std::size_t pageSize) {
  const std::uintptr_t alignment = pageSize > kHugePageSize ? pageSize : kHugePageSize;
  const std::size_t whole = plan.reserved - alignment - pageSize;
  plan.block = (mappingStart + pageSize + (alignment - 1)) & ~(alignment - 1);
  plan.keepFirst = plan.block - pageSize;
  plan.keepEnd = plan.block + whole;
}

void* AllocateLarge(std::size_t bytes) {
#ifdef __linux__
  if (bytes >= kHugePageSize) {
    return FromHugePages(bytes);
  }
#endif
  return FromHeap(bytes);
}

void ReleaseLarge(void* block) {
  if (block == nullptr) {
    return;
  }
  const BlockRecord record = *RecordOf(block);
#ifdef __linux__
  if (record.mappedBytes != 0) {
    munmap(record.base, record.mappedBytes);
    return;
  }
#endif
  std::free(record.base);
}

}  // namespace quarvel
