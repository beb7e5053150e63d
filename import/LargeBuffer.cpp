#include "LargeBuffer.h"

#include <sys/mman.h>

#include <cstdlib>

namespace quorvi {

void* AllocateLarge(size_t bytes) {
  if (!kSanitizerHeap && bytes >= kLargeBlock) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    // Only advice: without huge pages the block works the same, page by page.
    ::madvise(block, bytes, MADV_HUGEPAGE);
    return block;
  }
  return ::operator new(bytes);
}

void FreeLarge(void* block, [[maybe_unused]] size_t bytes) noexcept {
  if (!kSanitizerHeap && bytes >= kLargeBlock) {
    ::munmap(block, bytes);
    return;
  }
  ::operator delete(block);
}

}  // namespace quorvi
