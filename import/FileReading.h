// Reading model files from disk: whole, their start, or block by block.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "LargeBuffer.h"

namespace quorvi {

// An error opening or reading a model file: it leaves the load entry for the caller to catch.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Every read below opens the file without waiting (a FIFO would wait for a writer) and refuses anything
// but a regular file before reading a byte (a pipe or a device such as /dev/zero would never end).

// The whole file at `path`, in memory that is not zero-filled first; FileError when it cannot be opened
// or read. Given `onBlock`, the file is read in blocks of a few MiB, and `onBlock(read, size)` is called
// on this thread once it is open (read 0) and after each block, `size` being what the file held when it
// was opened. A large file is read in two halves at once on a machine of two cores or more; what comes
// back is still what the file held when the read ended, a tail written meanwhile included.
LargeVector<char> ReadWholeFile(const std::string& path,
                                const std::function<void(uint64_t read, uint64_t size)>& onBlock = {});
// A whole file's bytes, held for as long as this lives.
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&&) = delete;
  ~HeldFile();

  std::string_view View() const;
  // Whether the bytes are the system's own copy, mapped, rather than read into memory.
  bool Mapped() const { return mapped_ != nullptr; }

 private:
  friend HeldFile HoldWholeFile(const std::string& path,
                                const std::function<void(uint64_t read, uint64_t size)>& onBlock);

  LargeVector<char> read_;
  const char* mapped_ = nullptr;
  size_t size_ = 0;
  int lease_ = -1;  // the open file whose read lease keeps a mapped file as it is
};
// The whole file at `path` for a load, as ReadWholeFile gives it, telling `onBlock` as it does; except that a
// large file is mapped where this process can take a read lease on it (no one has it open for writing, it is
// the process's own or the process may lease any, its file system has leases). While the lease is held,
// whoever opens the file for writing or cuts it waits until the HeldFile ends, so the bytes stay as they
// were; the wait ends sooner only after the system's lease-break time (45 s unless set otherwise), longer
// than any load should take. Neither `onBlock` nor the holder may open the file for writing meanwhile.
HeldFile HoldWholeFile(const std::string& path,
                       const std::function<void(uint64_t read, uint64_t size)>& onBlock = {});
// Up to `count` bytes from the start of the file, no more than it held when it was opened (unless it
// said it held none); FileError when it cannot be opened or read.
std::vector<char> ReadFileStart(const std::string& path, size_t count);
// The same start, with the file's size in bytes when it was opened.
struct FileStart {
  std::vector<char> bytes;
  uint64_t size = 0;
};
FileStart ReadFileStartAndSize(const std::string& path, size_t count);
// The same, the file opened by `name` relative to the open folder `folder` (a descriptor), which spares the
// system looking up the folders of a whole path; `path` names the file in errors.
FileStart ReadFileStartAndSizeIn(int folder, const std::string& name, const std::string& path, size_t count);
// Hands the file to `take` in blocks of `blockSize` bytes (the last one shorter) until `take` returns
// false or the file ends; FileError when it cannot be opened or read.
void ReadFileBlocks(const std::string& path, size_t blockSize,
                    const std::function<bool(std::string_view)>& take);
// The size in bytes of the file at `path`, without reading it; FileError when it cannot be examined or
// is a directory.
uint64_t FileSize(const std::string& path);

}  // namespace quorvi
