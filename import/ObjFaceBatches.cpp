#include "ObjFaceBatches.h"

#include <algorithm>
#include <span>
#include <system_error>

#include "FaceNormals.h"
#include "ListCompile.h"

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

// One polygon per face, `batches` giving the mesh's batches in turn. The vertices are centred and scaled
// already.
void SendFaces(const Mesh& mesh, const Records& records, GatheredBatches& batches,
               ListPrimitives& primitives) {
  const LargeVector<Vec3>& vertices = records.Vertices;
  for (size_t first = mesh.FirstFace; first < mesh.EndFace; first += kFaceBatch) {
    const FaceBatch& batch = batches.Next();
    const auto isTriangle = [&](size_t i) {
      return batch.known[i] && records.CornersOf(batch.first + i).size() == 3;
    };
    for (size_t i = 0; i < batch.count;) {
      size_t end = i;
      while (end < batch.count && isTriangle(end)) ++end;
      if (end > i) {  // a run of triangles, sent whole
        primitives.PolygonsOfThree(std::span(batch.normals).subspan(i, end - i),
                                   std::span(batch.triangles).subspan(i, end - i));
        i = end;
        continue;
      }
      if (batch.known[i]) {
        const std::span<const uint32_t> corners = records.CornersOf(batch.first + i);
        primitives.Polygon(batch.normals[i], corners.size(), [&](size_t k) { return vertices[corners[k]]; });
      }
      ++i;
    }
  }
}

}  // namespace

void BuildFaceLists(Records& records, ModelState& state, ListSink& sink, bool gatherAhead) {
  // Each vertex is centred and scaled once, however many faces share it.
  TransformVertices(records.Vertices, state);
  GatheredBatches batches(records, gatherAhead);
  BuildNamedLists(records.Meshes, state, sink, [&](const Mesh& mesh, ListPrimitives& primitives) {
    SendFaces(mesh, records, batches, primitives);
  });
}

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
  sent_.store(kStopped, std::memory_order_release);
  sent_.notify_one();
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
  if (k % kWakeEvery == 0) sent_.notify_one();
  for (;;) {
    const size_t gathered = slot.gathered.load(std::memory_order_acquire);
    if (gathered == k + 1) return slot.batch;
    // When this thread can gather no other batch, the helper has this one and marks its slot once it is
    // gathered.
    if (GatherNext(k, walk_) != Claim::Gathered) slot.gathered.wait(gathered, std::memory_order_acquire);
  }
}

bool GatheredBatches::GatherInto(size_t k, FaceBatch& batch, BatchWalk& walk) {
  const Mesh* mesh = walk.Seek(k, batch);
  if (mesh == nullptr) return false;
  GatherBatch(*mesh, records_, batch);
  return true;
}

GatheredBatches::Claim GatheredBatches::GatherNext(size_t sent, BatchWalk& walk) {
  // Read after `sent`, the claimed count is at least `sent`: no batch is sent before it is claimed.
  if (claimed_.load(std::memory_order_acquire) - sent >= kMostClaimedAhead) return Claim::NoRoom;
  const size_t k = claimed_.fetch_add(1, std::memory_order_acq_rel);
  Slot& slot = slots_[k % kSlots];
  if (!GatherInto(k, slot.batch, walk)) return Claim::NoBatchLeft;
  slot.gathered.store(k + 1, std::memory_order_release);
  slot.gathered.notify_one();
  return Claim::Gathered;
}

void GatheredBatches::Help() noexcept {
  for (;;) {
    const size_t sent = sent_.load(std::memory_order_acquire);
    if (sent == kStopped) return;
    switch (GatherNext(sent, helperWalk_)) {
      case Claim::Gathered:
        break;
      case Claim::NoRoom:
        sent_.wait(sent, std::memory_order_acquire);
        break;
      case Claim::NoBatchLeft:
        return;
    }
  }
}

}  // namespace quorvi::obj
