#include "ObjFaceBatches.h"

#include <algorithm>
#include <span>
#include <system_error>

namespace quorvi::obj {

namespace {

bool NamesKnownVertices(std::span<const uint32_t> corners, size_t vertexCount) {
  for (const uint32_t index : corners) {
    if (index >= vertexCount) return false;
  }
  return true;
}

// Faces name their vertices in no particular order, and a large model's vertices do not fit in the
// caches: the vertices of the face this many faces ahead are fetched while the current one is gathered.
constexpr size_t kPrefetchDistance = 16;

void PrefetchCorners(std::span<const uint32_t> corners, const LargeVector<Vec3>& vertices) {
  for (const uint32_t index : corners) {
    if (index < vertices.size()) __builtin_prefetch(&vertices[index]);
  }
}

void GatherBatch(const Mesh& mesh, const Records& records, FaceBatch& batch) {
  const LargeVector<Vec3>& vertices = records.Vertices;
  for (size_t i = 0; i < batch.count; ++i) {
    const size_t face = batch.first + i;
    if (face + kPrefetchDistance < mesh.EndFace)
      PrefetchCorners(records.CornersOf(face + kPrefetchDistance), vertices);
    const std::span<const uint32_t> corners = records.CornersOf(face);
    batch.known[i] = NamesKnownVertices(corners, vertices.size());
    batch.triangles[i] =
        batch.known[i] && corners.size() >= 3
            ? std::array<Vec3, 3>{vertices[corners[0]], vertices[corners[1]], vertices[corners[2]]}
            : std::array<Vec3, 3>{};
  }
  ComputeFaceNormals(std::span(batch.triangles).first(batch.count), kNormalLength,
                     std::span(batch.normals).first(batch.count));
}

}  // namespace

const Mesh* BatchWalk::Seek(size_t k, FaceBatch& batch) {
  for (; mesh_ < meshes_.size(); ++mesh_) {
    const Mesh& mesh = meshes_[mesh_];
    const size_t batches = (mesh.EndFace - mesh.FirstFace + kFaceBatch - 1) / kFaceBatch;
    if (k < meshStart_ + batches) {
      batch.first = mesh.FirstFace + (k - meshStart_) * kFaceBatch;
      batch.count = std::min(kFaceBatch, mesh.EndFace - batch.first);
      return &mesh;
    }
    meshStart_ += batches;
  }
  return nullptr;
}

GatheredBatches::GatheredBatches(const Records& records, bool gatherAhead)
    : records_(records), walk_(records.Meshes), helperWalk_(records.Meshes) {
  if (!gatherAhead) return;
  try {
    helper_ = std::thread([this] { Help(); });
  } catch (const std::system_error&) {
    // no thread to be had: this one gathers every batch
  }
}

GatheredBatches::~GatheredBatches() {
  if (!helper_.joinable()) return;
  stop_.store(true, std::memory_order_relaxed);
  helper_.join();
}

const FaceBatch& GatheredBatches::Next() {
  const size_t k = taken_++;
  Slot& slot = slots_[k % kSlots];
  if (!helper_.joinable()) {
    GatherInto(k, slot.batch, walk_);
    return slot.batch;
  }
  // The batches before this one are sent: their slots may be gathered into again.
  sent_.store(k, std::memory_order_release);
  if (size_t unclaimed = k; claimed_.compare_exchange_strong(unclaimed, k + 1, std::memory_order_acq_rel)) {
    GatherInto(k, slot.batch, walk_);
    return slot.batch;
  }
  // The helper has this one. While it is not far ahead, this thread takes the next one meanwhile; its
  // slot is free, as it comes fewer than kSlots after this one.
  if (size_t next = claimed_.load(std::memory_order_acquire);
      next - k < kLead && claimed_.compare_exchange_strong(next, next + 1, std::memory_order_acq_rel)) {
    Slot& ahead = slots_[next % kSlots];
    if (GatherInto(next, ahead.batch, walk_)) ahead.gathered.store(next + 1, std::memory_order_release);
  }
  WaitUntil([&] { return slot.gathered.load(std::memory_order_acquire) == k + 1; });
  return slot.batch;
}

template <typename Ready>
void GatheredBatches::WaitUntil(Ready&& ready) {
  for (int tries = 0; !ready(); ++tries) {
    if (tries >= kSpins) std::this_thread::yield();
  }
}

bool GatheredBatches::GatherInto(size_t k, FaceBatch& batch, BatchWalk& walk) {
  const Mesh* mesh = walk.Seek(k, batch);
  if (mesh == nullptr) return false;
  GatherBatch(*mesh, records_, batch);
  return true;
}

void GatheredBatches::Help() noexcept {
  for (;;) {
    size_t k = 0;
    WaitUntil([&] {
      // Read in this order, k is at least `sent`: no batch is sent before it is claimed.
      const size_t sent = sent_.load(std::memory_order_acquire);
      k = claimed_.load(std::memory_order_acquire);
      return stop_.load(std::memory_order_relaxed) || k - sent < kSlots;
    });
    if (stop_.load(std::memory_order_relaxed)) return;
    if (!claimed_.compare_exchange_strong(k, k + 1, std::memory_order_acq_rel))
      continue;  // the sending thread took it
    Slot& slot = slots_[k % kSlots];
    if (!GatherInto(k, slot.batch, helperWalk_)) return;  // every batch is claimed
    slot.gathered.store(k + 1, std::memory_order_release);
  }
}

}  // namespace quorvi::obj
