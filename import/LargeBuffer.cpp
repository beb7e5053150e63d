#include "LargeBuffer.h"

#include <sys/mman.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define QUORVI_HEAP_ONLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVI_HEAP_ONLY 1
#endif
#endif

namespace quorvi {

void* AllocateLarge(size_t bytes) {
#ifndef QUORVI_HEAP_ONLY
  if (bytes >= kLargeBlock) {
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    // Only advice: without huge pages the block works the same, page by page.
    ::madvise(block, bytes, MADV_HUGEPAGE);
    return block;
  }
#endif
  return ::operator new(bytes);
}

void FreeLarge(void* block, [[maybe_unused]] size_t bytes) noexcept {
#ifndef QUORVI_HEAP_ONLY
  if (bytes >= kLargeBlock) {
    ::munmap(block, bytes);
    return;
  }
#endif
  ::operator delete(block);
}

}  // namespace quorvi
