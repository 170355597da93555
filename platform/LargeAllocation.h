// Storage for pixel blocks, which can be hundreds of megabytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarvel {

// At least `bytes` of storage, aligned to 64 bytes, its bytes not yet set;
// null when it cannot be obtained. Never throws. On Linux a block of 2 MiB or
// more starts on a 2 MiB boundary and is offered to the kernel for
// transparent huge pages: its first touch then costs one page fault per 2 MiB
// instead of one per 4 KiB, which otherwise is most of the cost of filling a
// fresh image.
void* AllocateLarge(std::size_t bytes);

// Releases a block from AllocateLarge. A null block is ignored.
void ReleaseLarge(void* block);

// The arithmetic of a huge-page block, apart from the system calls so that
// it can be checked for any page size. A mapping of `reserved` bytes is
// taken; the block starts at the first huge-page boundary that leaves one
// whole system page in front of it for the block's record; everything
// before that page and after the block's last page is handed back.
constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

struct HugeMappingPlan {
  std::size_t reserved = 0;      // bytes to map; 0 when the size cannot be had
  std::uintptr_t keepFirst = 0;  // start of the page that holds the record
  std::uintptr_t block = 0;      // the block, on a huge-page boundary
  std::uintptr_t keepEnd = 0;    // one past the last byte kept
};

// `pageSize` is the system's page size, a power of two.
HugeMappingPlan PlanHugeMapping(std::size_t bytes, std::size_t pageSize);
// Fills in the kept range once the mapping's start is known.
void PlaceHugeMapping(HugeMappingPlan& plan, std::uintptr_t mappingStart, std::size_t pageSize);

}  // namespace quarvel
