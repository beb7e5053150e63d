#include "LargeBuffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "Utils.h"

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

void FreeLarge(void* block, size_t bytes) noexcept {
#ifndef QUORVI_HEAP_ONLY
  if (bytes >= kLargeBlock) {
    ::munmap(block, bytes);
    return;
  }
#endif
  ::operator delete(block, bytes);
}

namespace {

[[noreturn]] void Throw(const std::string& path, std::string_view what, std::string_view why) {
  std::string message = "Cannot ";
  message += what;
  message += " \"";
  message += path;
  message += "\": ";
  message += why;
  throw FileError(message);
}

// A read-only descriptor that is closed on every way out.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

LargeVector<char> ReadFileBuffer(const std::string& path) {
  Descriptor file;
  // The same refusals as ReadWholeFile: no waiting on a FIFO, nothing but regular files read.
  do {
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) Throw(path, "open", std::generic_category().message(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) Throw(path, "read", std::generic_category().message(errno));
  if (S_ISDIR(info.st_mode)) Throw(path, "read", std::generic_category().message(EISDIR));
  if (!S_ISREG(info.st_mode)) Throw(path, "read", "not a regular file");

  LargeVector<char> bytes;
  // One byte more than the size lets the last read see the end without growing the buffer; a file that
  // grows while it is read is read to its new end.
  bytes.reserve(static_cast<size_t>(std::max<off_t>(info.st_size, 0)) + 1);
  constexpr size_t kChunk = size_t{1} << 16;
  for (;;) {
    if (bytes.size() == bytes.capacity()) bytes.reserve(std::max(bytes.capacity() * 2, bytes.size() + kChunk));
    const size_t old = bytes.size();
    bytes.resize(bytes.capacity());  // not zeroed: see LargeAllocator
    const ssize_t got = ::read(file.fd, bytes.data() + old, bytes.size() - old);
    if (got < 0) {
      bytes.resize(old);
      if (errno == EINTR) continue;
      Throw(path, "read", std::generic_category().message(errno));
    }
    bytes.resize(old + static_cast<size_t>(got));
    if (got == 0) return bytes;
  }
}

}  // namespace quorvi
