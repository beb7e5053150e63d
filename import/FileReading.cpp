// Reading model files: POSIX reads that never wait on a FIFO and never read anything but a regular file.
#include "FileReading.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

namespace quorvi {

namespace {

[[noreturn]] void ThrowFileError(const std::string& path, std::string_view what, int error) {
  std::string message = "Cannot ";
  message += what;
  message += " \"";
  message += path;
  message += "\": ";
  message += std::generic_category().message(error);
  throw FileError(message);
}

// A read-only descriptor that is closed on every way out, errors included.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : ReadOnlyFile(AT_FDCWD, path, path) {}
  // The file `name` in the open folder `folder`; `path` names it in errors.
  ReadOnlyFile(int folder, const std::string& name, const std::string& path) : path_(path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come; reads of a regular
    // file do not heed the flag.
    do {
      fd_ = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) ThrowFileError(path_, "open", errno);

    struct stat info {};
    if (::fstat(fd_, &info) != 0) Fail("read", errno);
    // Opening a directory read-only succeeds on Linux; reading it does not, so say so at once.
    if (S_ISDIR(info.st_mode)) Fail("read", EISDIR);
    // Only regular files hold models: a pipe would hold the reader, a device (a link to /dev/zero) would
    // never end. Both are refused before a byte is read.
    if (!S_ISREG(info.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      throw FileError("Cannot read \"" + path_ + "\": not a regular file");
    }
    sizeHint_ = SizeOf(info);
  }
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // The file's size: only a hint, the file may change while we read.
  size_t SizeHint() const { return sizeHint_; }
  // The file's size now.
  size_t SizeNow() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) Fail("read", errno);
    return SizeOf(info);
  }

  // Takes a read lease on the file. From then until the descriptor is closed (or the lease given up),
  // whoever opens the file for writing or cuts it waits for that, up to the system's lease-break time (45 s
  // unless set otherwise): the file stays as it is, and a mapping of it keeps every page. Only where no one
  // has the file open for writing, where its file system has leases and where this process owns the file
  // or may lease any. A waiting writer is told to this process by SIGURG, which is ignored unless a
  // handler is set, rather than by SIGIO, whose default would end the process.
  bool TakeReadLease() {
    return ::fcntl(fd_, F_SETSIG, SIGURG) == 0 && ::fcntl(fd_, F_SETLEASE, F_RDLCK) == 0;
  }
  void GiveUpLease() { ::fcntl(fd_, F_SETLEASE, F_UNLCK); }
  // The descriptor, no longer closed by this: the caller closes it.
  int Release() { return std::exchange(fd_, -1); }
  int Descriptor() const { return fd_; }

  // Reads up to `count` bytes at `offset` into `out`, stopping early only at the end of the file: how many
  // it read, or an errno when a read failed. Leaves the position that ReadInto reads from where it was.
  std::pair<size_t, int> ReadAt(char* out, size_t count, uint64_t offset) const {
    size_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return {done, errno};
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return {done, 0};
  }
  // Moves the position ReadInto reads from to `offset`.
  void Seek(uint64_t offset) {
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) Fail("read", errno);
  }
  // Throws the error a read ended with, if any.
  void Check(int error) {
    if (error != 0) Fail("read", error);
  }

  // Appends up to `limit` more bytes to `out`, stopping early only at the end of the file.
  template <typename Bytes>
  void ReadInto(Bytes& out, size_t limit) {
    constexpr size_t kChunk = size_t{1} << 16;
    while (limit > 0) {
      // Reads fill the capacity already reserved before asking for more, so a file whose size was known
      // is read without moving the buffer.
      if (out.size() == out.capacity()) out.reserve(std::max(out.capacity() * 2, out.size() + kChunk));
      const size_t want = std::min(limit, out.capacity() - out.size());
      const size_t old = out.size();
      out.resize(old + want);
      const ssize_t got = ::read(fd_, out.data() + old, want);
      if (got < 0) {
        out.resize(old);
        if (errno == EINTR) continue;
        Fail("read", errno);
      }
      out.resize(old + static_cast<size_t>(got));
      if (got == 0) return;
      limit -= static_cast<size_t>(got);
    }
  }

 private:
  static size_t SizeOf(const struct stat& info) {
    return info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  }
  [[noreturn]] void Fail(std::string_view what, int error) {
    ::close(fd_);
    fd_ = -1;
    ThrowFileError(path_, what, error);
  }

  std::string path_;
  int fd_ = -1;
  size_t sizeHint_ = 0;
};

// Blocks large enough that a watcher's calls cost nothing beside the reading.
constexpr size_t kBlock = size_t{4} << 20;
// Files this large are read in two halves at once when the machine has two cores: copying from the
// system's cache is work for a core, and two share it.
constexpr size_t kWorthTwoReaders = size_t{32} << 20;

// Reads the file's bytes [0, size) into `bytes` (of that size) in two halves, the second on a thread of
// its own, telling `onBlock` of each block of the first; then shortens `bytes` to what the file held. True
// when the file held all of them: it may have grown since. False when no second thread could be had.
bool ReadInTwoHalves(ReadOnlyFile& file, LargeVector<char>& bytes,
                     const std::function<void(uint64_t read, uint64_t size)>& onBlock) {
  const size_t size = bytes.size(), half = size / 2;
  std::atomic<size_t> secondDone{0};
  std::pair<size_t, int> second{0, 0};
  std::pair<size_t, int> first{0, 0};
  std::jthread helper;
  try {
    helper = std::jthread([&] {
      while (second.first < size - half && second.second == 0) {
        const size_t want = std::min(kBlock, size - half - second.first);
        const auto [got, error] = file.ReadAt(bytes.data() + half + second.first, want, half + second.first);
        second = {second.first + got, error};
        secondDone.store(second.first, std::memory_order_relaxed);
        if (got < want) break;
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  while (first.first < half && first.second == 0) {
    const size_t want = std::min(kBlock, half - first.first);
    const auto [got, error] = file.ReadAt(bytes.data() + first.first, want, first.first);
    first = {first.first + got, error};
    if (onBlock) onBlock(first.first + secondDone.load(std::memory_order_relaxed), size);
    if (got < want) break;
  }
  helper.join();
  file.Check(first.second);
  if (first.first < half) {  // the file ends in its first half now
    bytes.resize(first.first);
    return false;
  }
  file.Check(second.second);
  bytes.resize(half + second.first);
  return bytes.size() == size;
}

// The whole of the open file, as ReadWholeFile reads it.
LargeVector<char> ReadWholeOpenFile(ReadOnlyFile& file,
                                    const std::function<void(uint64_t read, uint64_t size)>& onBlock) {
  LargeVector<char> bytes;
  // One extra byte lets the final read see the end of the file without growing the buffer.
  bytes.reserve(file.SizeHint() + 1);
  if (onBlock) onBlock(0, file.SizeHint());
  if (file.SizeHint() >= kWorthTwoReaders && std::thread::hardware_concurrency() >= 2) {
    bytes.resize(file.SizeHint());
    const bool whole = ReadInTwoHalves(file, bytes, onBlock);
    if (!whole && bytes.size() != file.SizeHint()) {
      if (onBlock) onBlock(bytes.size(), file.SizeHint());
      return bytes;  // the file shrank while it was read
    }
    // All that the file held when it was opened is in, or no second thread was to be had: a single
    // reader reads on from there, to the end of a file that grew.
    if (!whole) bytes.clear();
    file.Seek(bytes.size());
  }
  if (!onBlock) {
    file.ReadInto(bytes, std::numeric_limits<size_t>::max());
    return bytes;
  }
  size_t before = 0;
  do {
    before = bytes.size();
    file.ReadInto(bytes, kBlock);
    onBlock(bytes.size(), file.SizeHint());
  } while (bytes.size() - before == kBlock);
  return bytes;
}

// Files this large are mapped rather than read, where they can be leased: a read copies every byte into
// fresh memory, which the system must first find and clear, and a mapping shows the system's own copy.
constexpr size_t kWorthMapping = size_t{4} << 20;

// The open file's `size` bytes mapped and brought in from the system's cache (or the disk) block by
// block, `onBlock` told of each; nullptr when the system refuses either.
const char* MapWhole(const ReadOnlyFile& file, size_t size,
                     const std::function<void(uint64_t read, uint64_t size)>& onBlock) {
  void* const mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Descriptor(), 0);
  if (mapping == MAP_FAILED) return nullptr;
  char* const bytes = static_cast<char*>(mapping);
  // Blocks begin on page boundaries, as the advice asks. A page that cannot be brought in is an error
  // here rather than a signal to the process later.
  static_assert(kBlock % 65536 == 0);
  for (size_t done = 0; done < size;) {
    const size_t block = std::min(kBlock, size - done);
    if (::madvise(bytes + done, block, MADV_POPULATE_READ) != 0) {
      ::munmap(mapping, size);
      return nullptr;
    }
    done += block;
    if (onBlock) onBlock(done, size);
  }
  return bytes;
}

}  // namespace

LargeVector<char> ReadWholeFile(const std::string& path,
                                const std::function<void(uint64_t read, uint64_t size)>& onBlock) {
  ReadOnlyFile file(path);
  return ReadWholeOpenFile(file, onBlock);
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : read_(std::move(other.read_)),
      mapped_(std::exchange(other.mapped_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      lease_(std::exchange(other.lease_, -1)) {}

HeldFile::~HeldFile() {
  if (mapped_ != nullptr) ::munmap(const_cast<char*>(mapped_), size_);
  if (lease_ >= 0) ::close(lease_);  // which ends the lease
}

std::string_view HeldFile::View() const {
  return mapped_ != nullptr ? std::string_view(mapped_, size_) : ViewOf(read_);
}

HeldFile HoldWholeFile(const std::string& path,
                       const std::function<void(uint64_t read, uint64_t size)>& onBlock) {
  ReadOnlyFile file(path);
  HeldFile held;
  // Builds with AddressSanitizer read every file into their own heap, where each block has its redzones.
  if (!kSanitizerHeap && file.SizeHint() >= kWorthMapping && file.TakeReadLease()) {
    // Under the lease the size holds.
    const size_t size = file.SizeNow();
    if (size >= kWorthMapping) {
      if (onBlock) onBlock(0, size);
      if (const char* bytes = MapWhole(file, size, onBlock)) {
        held.mapped_ = bytes;
        held.size_ = size;
        held.lease_ = file.Release();
        return held;
      }
    }
    file.GiveUpLease();
  }
  held.read_ = ReadWholeOpenFile(file, onBlock);
  return held;
}

std::vector<char> ReadFileStart(const std::string& path, size_t count) {
  return ReadFileStartAndSize(path, count).bytes;
}

FileStart ReadFileStartAndSize(const std::string& path, size_t count) {
  return ReadFileStartAndSizeIn(AT_FDCWD, path, path, count);
}

FileStart ReadFileStartAndSizeIn(int folder, const std::string& name, const std::string& path, size_t count) {
  ReadOnlyFile file(folder, name, path);
  FileStart start;
  start.size = file.SizeHint();
  std::vector<char>& bytes = start.bytes;
  bytes.reserve(std::min(count, file.SizeHint() + 1));
  // A file that holds bytes is read up to the size it had when it was opened, which spares a small file
  // the read that would only find its end; a file that says it is empty (as many in /proc do while they
  // hold text) is read until a read finds the end.
  const size_t size = file.SizeHint();
  file.ReadInto(bytes, size > 0 ? std::min(count, size) : count);
  return start;
}

void ReadFileBlocks(const std::string& path, size_t blockSize,
                    const std::function<bool(std::string_view)>& take) {
  ReadOnlyFile file(path);
  std::vector<char> block;
  block.reserve(blockSize);
  do {
    block.clear();
    file.ReadInto(block, blockSize);
  } while (!block.empty() && take(std::string_view(block.data(), block.size())) && block.size() == blockSize);
}

uint64_t FileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) ThrowFileError(path, "examine", errno);
  if (S_ISDIR(info.st_mode)) ThrowFileError(path, "examine", EISDIR);
  return static_cast<uint64_t>(info.st_size);
}

}  // namespace quorvi
