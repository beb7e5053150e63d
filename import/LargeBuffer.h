// Memory for the readers' large arrays and whole files.
//
// Loading a large model fills a few hundred megabytes of fresh memory. With ordinary 4 KiB pages the
// system takes one page fault per page, and on virtual machines that cost is higher than the parse
// itself. Blocks of kLargeBlock bytes and more are therefore mapped straight from the system and marked
// for transparent huge pages (one fault per 2 MiB where the system has them, ordinary pages where it
// does not); smaller ones come from the ordinary heap. Elements are default-initialised, not zeroed,
// when a LargeVector grows by resize(): a file read into one is written once, by the read.
//
// Builds with AddressSanitizer use the ordinary heap for every size, so that every block keeps its
// redzones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvi {

inline constexpr size_t kLargeBlock = size_t{4} << 20;

// Whether this build's heap is AddressSanitizer's, which ignores the C library's heap tuning and must keep
// every block in it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizerHeap = true;
#else
inline constexpr bool kSanitizerHeap = false;
#endif
#else
inline constexpr bool kSanitizerHeap = false;
#endif

// `bytes` of uninitialised memory; std::bad_alloc when there is none.
void* AllocateLarge(size_t bytes);
// Frees a block from AllocateLarge; `bytes` must be what was asked for.
void FreeLarge(void* block, size_t bytes) noexcept;

template <typename T>
struct LargeAllocator {
  using value_type = T;

  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocateLarge(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreeLarge(p, n * sizeof(T)); }

  // Growing without a value leaves the new elements default-initialised (indeterminate for char).
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

inline std::string_view ViewOf(const LargeVector<char>& bytes) {
  return {bytes.data(), bytes.size()};
}

}  // namespace quorvi
