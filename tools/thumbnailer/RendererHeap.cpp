#include "RendererHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "LargeBuffer.h"

namespace renderer_heap {
namespace {

// The largest block the heap serves itself rather than mapping it on its own (the C library's limit).
constexpr size_t kLargestHeapBlock = size_t{32} << 20;
constexpr uintptr_t kHugePage = uintptr_t{2} << 20;

// Grows the heap by kHugePageHeapBytes, in blocks it serves itself, advises the grown range for huge pages
// and frees the blocks again: with trimming off they stay with the heap, as address space nothing touched.
void GrowHeapInHugePages() {
  constexpr size_t kBlock = kLargestHeapBlock / 2;
  const auto start = reinterpret_cast<uintptr_t>(sbrk(0));
  std::array<void*, kHugePageHeapBytes / kBlock> blocks{};
  for (void*& block : blocks) block = std::malloc(kBlock);
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  // Only advice: where the system has no huge pages the heap works the same, page by page.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
  for (void* block : blocks) std::free(block);
}

}  // namespace

void KeepHeadroom() {
  if (quorvi::kSanitizerHeap) return;
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestHeapBlock));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHugePageHeapBytes));
  mallopt(M_TOP_PAD, static_cast<int>(kHeadroomBytes));
  GrowHeapInHugePages();
}

}  // namespace renderer_heap
