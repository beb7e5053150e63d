// Polygon normals computed ahead of the sending. A reader fills batches of polygons on its own thread and
// sends them in the order it filled them; a helper thread computes each batch's normals while the reader
// fills the next ones, and the reader computes them itself rather than wait. Whoever computes a batch's
// normals, they are the ones computing them on the reader's thread gives.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "CacheLine.h"
#include "FaceNormals.h"
#include "ListSink.h"

namespace quorvi {

// Loads of fewer polygons than this compute their normals on the reader's thread alone: a helper would
// cost more to start than it saves.
inline constexpr size_t kPolygonsWorthAHelper = size_t{1} << 16;

inline bool WorthAHelper(size_t polygons) {
  return polygons >= kPolygonsWorthAHelper && std::thread::hardware_concurrency() >= 2;
}

// A batch of triangles, for readers whose polygons are all triangles. Large batches keep the two threads
// from meeting often; the room grows with what is added, so a small load makes no more than it needs.
class TriangleBatch {
 public:
  static constexpr size_t kSize = 1024;

  bool Empty() const { return triangles_.empty(); }
  bool Full() const { return triangles_.size() == kSize; }
  void Add(const std::array<Vec3, 3>& corners) { triangles_.push_back(corners); }
  void Clear() { triangles_.clear(); }

  void ComputeNormals() {
    if (normals_.size() < triangles_.size()) normals_.resize(triangles_.size());
    ComputeFaceNormals(triangles_, kNormalLength, std::span(normals_).first(triangles_.size()));
  }
  // The triangles in the order added, and their normals once computed.
  std::span<const std::array<Vec3, 3>> Triangles() const { return triangles_; }
  std::span<const Vec3> Normals() const { return std::span(normals_).first(triangles_.size()); }

 private:
  // Their room is kept from batch to batch.
  std::vector<std::array<Vec3, 3>> triangles_;
  std::vector<Vec3> normals_;
};

// A batch that only says which run of a reader's triangles it holds when filled: whoever computes its
// normals, the helper thread or the reader's, first has `triangles.AddRun(first, count, batch)` add their
// corners, as they are to be sent, to a TriangleBatch. `Source` is small, copied into each batch.
template <typename Source>
class TriangleRunBatch {
 public:
  static constexpr size_t kSize = TriangleBatch::kSize;

  bool Empty() const { return count_ == 0; }
  // Triangles [first, first + count) of `triangles`, at most kSize of them.
  void Hold(const Source& triangles, size_t first, size_t count) {
    triangles_ = triangles;
    first_ = first;
    count_ = count;
  }
  void Clear() {
    count_ = 0;
    batch_.Clear();
  }

  void ComputeNormals() {
    triangles_.AddRun(first_, count_, batch_);
    batch_.ComputeNormals();
  }
  std::span<const std::array<Vec3, 3>> Triangles() const { return batch_.Triangles(); }
  std::span<const Vec3> Normals() const { return batch_.Normals(); }

 private:
  Source triangles_;
  size_t first_ = 0, count_ = 0;
  TriangleBatch batch_;
};

// The batches under way, `Batch` having Empty(), Clear() and ComputeNormals(). Batches are numbered in the
// order they are filled; batch k lives in slot k % kSlots from when it is filled until it is sent. Either
// thread claims the next filled batch whose normals nobody computes yet by counting up `claimed_`, computes
// them and marks the slot. The helper sleeps while there is nothing to claim; the reader, when the batch it
// is to send is not marked and there is nothing to claim, until it is marked.
template <typename Batch>
class NormalsAhead {
 public:
  // With `withHelper` false, or no thread to be had, every batch's normals are computed as it is filled.
  explicit NormalsAhead(bool withHelper) : slots_(std::make_unique<Slot[]>(withHelper ? kSlots : 1)) {
    if (!withHelper) return;  // one slot, filled and sent again and again
    try {
      helper_ = std::thread([this] { Help(); });
    } catch (const std::system_error&) {
      // no thread to be had: the reader computes every batch, in the first slot
    }
  }
  ~NormalsAhead() {
    if (!helper_.joinable()) return;
    stop_.store(true, std::memory_order_seq_cst);
    Wake();
    helper_.join();
  }
  NormalsAhead(const NormalsAhead&) = delete;
  NormalsAhead& operator=(const NormalsAhead&) = delete;

  // The batch to fill next, empty.
  Batch& Filling() { return slots_[filled_.load(std::memory_order_relaxed) % kSlots].batch; }

  // The batch from Filling() is filled. Batches whose normals are in may be passed to `send(batch)`, in the
  // order filled, on this thread.
  template <typename Send>
  void Filled(Send&& send) {
    const size_t k = filled_.load(std::memory_order_relaxed);
    if (!helper_.joinable()) {
      Batch& batch = slots_[k % kSlots].batch;
      batch.ComputeNormals();
      send(std::as_const(batch));
      batch.Clear();
      return;
    }
    filled_.store(k + 1, std::memory_order_seq_cst);
    if (sleeping_.load(std::memory_order_seq_cst)) Wake();
    if (k + 1 - sent_ == kSlots) SendOldest(send);
  }

  // Fills in the batch being filled, if it holds anything, and passes every batch not yet sent to
  // `send(batch)`, in the order filled.
  template <typename Send>
  void SendAll(Send&& send) {
    if (!Filling().Empty()) Filled(send);
    while (sent_ < filled_.load(std::memory_order_relaxed)) SendOldest(send);
  }

 private:
  static constexpr size_t kSlots = 16;
  // A helper that finds nothing to do looks again this many times before it sleeps: batches come every few
  // microseconds, and sleeping and waking for each would cost more than computing them.
  static constexpr int kLooksBeforeSleep = 4096;

  // Slots take whole cache lines: the reader fills one while the helper writes the next older one.
  struct alignas(kCacheLine) Slot {
    Batch batch;
    std::atomic<size_t> computed{0};  // once batch k's normals are in: k + 1
  };

  template <typename Send>
  void SendOldest(Send& send) {
    Slot& slot = slots_[sent_ % kSlots];
    for (;;) {
      const size_t computed = slot.computed.load(std::memory_order_acquire);
      if (computed == sent_ + 1) break;
      // Nothing left to claim: the helper has this batch and marks its slot once its normals are in.
      if (!ComputeNext()) slot.computed.wait(computed, std::memory_order_acquire);
    }
    send(std::as_const(slot.batch));
    slot.batch.Clear();
    ++sent_;
  }

  // Claims the next filled batch that nobody has claimed, if there is one, and computes its normals.
  bool ComputeNext() {
    const size_t filled = filled_.load(std::memory_order_acquire);
    size_t k = claimed_.load(std::memory_order_relaxed);
    do {
      if (k >= filled) return false;
    } while (!claimed_.compare_exchange_weak(k, k + 1, std::memory_order_acq_rel));
    Slot& slot = slots_[k % kSlots];
    slot.batch.ComputeNormals();
    slot.computed.store(k + 1, std::memory_order_release);
    slot.computed.notify_one();
    return true;
  }

  void Wake() {
    wakes_.fetch_add(1, std::memory_order_seq_cst);
    wakes_.notify_one();
  }

  void Help() noexcept {
    int looks = 0;
    for (;;) {
      if (stop_.load(std::memory_order_acquire)) return;
      if (ComputeNext()) {
        looks = 0;
      } else if (++looks < kLooksBeforeSleep) {
        Pause();
      } else {
        Sleep();
        looks = 0;
      }
    }
  }

  // Sleeps until the reader fills a batch or stops the helper. The reader wakes it only when it sees
  // `sleeping_` set; both flag and count are sequentially consistent, so either the reader sees the flag
  // or the helper sees the count the reader left.
  void Sleep() {
    const uint32_t wakes = wakes_.load(std::memory_order_seq_cst);
    sleeping_.store(true, std::memory_order_seq_cst);
    if (claimed_.load(std::memory_order_seq_cst) == filled_.load(std::memory_order_seq_cst) &&
        !stop_.load(std::memory_order_seq_cst))
      wakes_.wait(wakes, std::memory_order_seq_cst);
    sleeping_.store(false, std::memory_order_seq_cst);
  }

  static void Pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
  }

  std::unique_ptr<Slot[]> slots_;
  std::atomic<size_t> filled_{0};   // batches filled, from the first on (written by the reader alone)
  std::atomic<size_t> claimed_{0};  // batches claimed by either thread
  size_t sent_ = 0;                 // batches sent (the reader's alone)
  std::atomic<uint32_t> wakes_{0};  // counts up whenever the sleeping helper is woken
  std::atomic<bool> sleeping_{false};
  std::atomic<bool> stop_{false};
  std::thread helper_;
};

}  // namespace quorvi
