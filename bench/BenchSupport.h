// What the benchmark programs share: a list sink that only counts, whole-file reads for the floors, and
// the peak memory of one load measured in a child process.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Utils.h"

namespace quorvi::bench {

// Counts what a reader compiles, so nothing it sends can be dropped as unused: vertices, normals and the
// triangles the primitives make (a polygon of n corners is n - 2 triangles).
class CountingSink final : public ListSink {
 public:
  void DeleteLists() override {}
  void NewList(int32_t) override { ++lists; }
  void Begin(Primitive p) override {
    primitive_ = p;
    corners_ = 0;
  }
  void Normal(Vec3 n) override {
    ++normals;
    check += n.x;
  }
  void Vertex(Vec3 v) override {
    ++vertices;
    ++corners_;
    check += v.y;
  }
  void End() override {
    if (primitive_ == Primitive::Triangles) {
      triangles += corners_ / 3;
    } else if (corners_ >= 3) {
      triangles += corners_ - 2;
    }
  }
  void EndList() override {}

  uint64_t lists = 0, normals = 0, vertices = 0, triangles = 0;
  double check = 0;

 private:
  Primitive primitive_ = Primitive::Triangles;
  uint64_t corners_ = 0;
};

// The whole file in a buffer that is never zero-filled first: the cheapest way to have it in memory.
struct FileBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  std::string_view View() const { return {data.get(), size}; }
};

inline FileBytes ReadFileBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  struct stat info {};
  ::fstat(fd, &info);
  FileBytes bytes;
  bytes.data.reset(new char[static_cast<size_t>(info.st_size)]);
  while (bytes.size < static_cast<size_t>(info.st_size)) {
    const ssize_t got = ::read(fd, bytes.data.get() + bytes.size, static_cast<size_t>(info.st_size) - bytes.size);
    if (got <= 0) break;
    bytes.size += static_cast<size_t>(got);
  }
  ::close(fd);
  return bytes;
}

// The peak resident memory of one run of this same program with `args` (which make it do one load and
// exit), above the peak of a run with `baselineArgs` (which load nothing). Each run is a fresh process,
// forked and executed again, so no memory this process already holds or keeps for reuse can hide a load's
// allocations. Bytes; -1 when a run failed.
inline int64_t ChildPeakBytes(const std::vector<std::string>& args, const std::vector<std::string>& baselineArgs) {
  auto run = [](const std::vector<std::string>& arguments) -> int64_t {
    std::vector<char*> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      ::execv("/proc/self/exe", argv.data());
      ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
  };
  const int64_t baseline = run(baselineArgs);
  const int64_t peak = run(args);
  if (baseline < 0 || peak < 0) return -1;
  return peak > baseline ? peak - baseline : 0;
}

inline bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

inline uint64_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<uint64_t>(size);
}

}  // namespace quorvi::bench
