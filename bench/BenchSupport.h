// What the benchmark programs share: a list sink that only counts, whole-file reads for the floors, and
// the peak memory of one load measured in a child process.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "LargeBuffer.h"
#include "Utils.h"

namespace quorvi::bench {

// Counts what a reader compiles: vertices, normals and the triangles the primitives make (a polygon of n
// corners is n - 2 triangles). The calls are virtual, so the reader's work cannot be dropped as unused.
class CountingSink final : public ListSink {
 public:
  void DeleteLists() override {}
  void NewList(int32_t) override { ++lists; }
  void Begin(Primitive p) override {
    primitive_ = p;
    corners_ = 0;
  }
  void Normal(Vec3) override { ++normals; }
  void Vertex(Vec3) override {
    ++vertices;
    ++corners_;
  }
  void End() override {
    if (primitive_ == Primitive::Triangles) {
      triangles += corners_ / 3;
    } else if (corners_ >= 3) {
      triangles += corners_ - 2;
    }
  }
  void EndList() override {}
  void Polygon(Vec3, std::span<const Vec3> corners) override {
    ++normals;
    vertices += corners.size();
    if (corners.size() >= 3) triangles += corners.size() - 2;
  }
  void Triangle(Vec3, const std::array<Vec3, 3>& corners) override {
    ++normals;
    vertices += corners.size();
    corners_ += corners.size();
  }
  void Triangles(std::span<const Vec3> theirNormals,
                 std::span<const std::array<Vec3, 3>> triangles) override {
    normals += theirNormals.size();
    vertices += 3 * triangles.size();
    corners_ += 3 * triangles.size();
  }
  void PolygonsOfThree(std::span<const Vec3> theirNormals,
                       std::span<const std::array<Vec3, 3>> polygons) override {
    normals += theirNormals.size();
    vertices += 3 * polygons.size();
    triangles += polygons.size();
  }

  uint64_t lists = 0, normals = 0, vertices = 0, triangles = 0;

 private:
  Primitive primitive_ = Primitive::Triangles;
  uint64_t corners_ = 0;
};

// The whole file in a buffer that is never zero-filled first, from the same large-block memory the
// readers use (huge pages where the system has them): the cheapest way to have it in memory.
struct FreeFileBytes {
  size_t size = 0;
  void operator()(char* p) const noexcept { FreeLarge(p, size); }
};

struct FileBytes {
  std::unique_ptr<char, FreeFileBytes> data;
  size_t size = 0;
  std::string_view View() const { return {data.get(), size}; }
};

inline FileBytes ReadFileBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  struct stat info {};
  ::fstat(fd, &info);
  const size_t capacity = static_cast<size_t>(info.st_size) + 1;
  FileBytes bytes;
  bytes.data = std::unique_ptr<char, FreeFileBytes>(static_cast<char*>(AllocateLarge(capacity)),
                                                    FreeFileBytes{capacity});
  while (bytes.size < static_cast<size_t>(info.st_size)) {
    const ssize_t got =
        ::read(fd, bytes.data.get() + bytes.size, static_cast<size_t>(info.st_size) - bytes.size);
    if (got <= 0) break;
    bytes.size += static_cast<size_t>(got);
  }
  ::close(fd);
  return bytes;
}

// Peak memory of one load, from ru_maxrss as wait4 reports it for a child that runs this same program
// again with arguments that make it do that one load and exit.
//
// A child's ru_maxrss also takes in what the forked copy held before it executed the program again, and
// that copy is as large as the process that forked it. So the children are forked by a helper process
// started at the beginning, while this program is still small, and never by this program itself once
// it holds models and freed heap. A run that loads nothing is the baseline subtracted from each load.
class PeakMeter {
 public:
  // Call first thing in main(), before anything large is allocated.
  static void Start() {
    int requests[2], replies[2];
    if (::pipe(requests) != 0 || ::pipe(replies) != 0) return;
    const pid_t pid = ::fork();
    if (pid < 0) return;
    if (pid == 0) {
      ::close(requests[1]);
      ::close(replies[0]);
      Serve(requests[0], replies[1]);
      ::_exit(0);
    }
    ::close(requests[0]);
    ::close(replies[1]);
    Instance().toHelper_ = requests[1];
    Instance().fromHelper_ = replies[0];
  }

  // Bytes above the baseline run's peak; -1 when a run failed or there is no helper.
  static int64_t Measure(const std::vector<std::string>& args, const std::vector<std::string>& baselineArgs) {
    const int64_t baseline = Instance().Run(baselineArgs);
    const int64_t peak = Instance().Run(args);
    if (baseline < 0 || peak < 0) return -1;
    return peak > baseline ? peak - baseline : 0;
  }

 private:
  static PeakMeter& Instance() {
    static PeakMeter meter;
    return meter;
  }

  static bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::write(fd, p, size);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  static bool ReadAll(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t n = ::read(fd, p, size);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // The helper: reads argument lists, runs each in a child, answers with the child's ru_maxrss in bytes.
  static void Serve(int in, int out) {
    for (;;) {
      uint32_t count = 0;
      if (!ReadAll(in, &count, sizeof count)) return;
      std::vector<std::string> args(count);
      for (std::string& a : args) {
        uint32_t length = 0;
        if (!ReadAll(in, &length, sizeof length)) return;
        a.resize(length);
        if (length > 0 && !ReadAll(in, a.data(), length)) return;
      }
      std::vector<char*> argv;
      std::string self = "/proc/self/exe";
      argv.push_back(self.data());
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      int64_t answer = -1;
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
      }
      int status = 0;
      struct rusage usage {};
      if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        answer = static_cast<int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
      if (!WriteAll(out, &answer, sizeof answer)) return;
    }
  }

  int64_t Run(const std::vector<std::string>& args) const {
    if (toHelper_ < 0) return -1;
    const uint32_t count = static_cast<uint32_t>(args.size());
    if (!WriteAll(toHelper_, &count, sizeof count)) return -1;
    for (const std::string& a : args) {
      const uint32_t length = static_cast<uint32_t>(a.size());
      if (!WriteAll(toHelper_, &length, sizeof length) || !WriteAll(toHelper_, a.data(), a.size())) return -1;
    }
    int64_t answer = -1;
    if (!ReadAll(fromHelper_, &answer, sizeof answer)) return -1;
    return answer;
  }

  int toHelper_ = -1;
  int fromHelper_ = -1;
};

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
