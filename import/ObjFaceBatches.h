// The OBJ reader's face batches: the corners and normals of the faces it sends, gathered batch by batch,
// where wanted on a helper thread ahead of the sending. Whoever gathers a batch, it holds what gathering
// it on the sending thread gives, and the batches come in the order they are sent.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <limits>
#include <thread>
#include <vector>

#include "ListSink.h"
#include "ModelState.h"
#include "ObjRecords.h"

namespace quorvi::obj {

// Faces are sent in batches of this many, the normals of a batch computed together.
constexpr size_t kFaceBatch = 256;

// A batch of faces: which of them name only vertices the file has, and of those with three corners or
// more, the first three corners and the normal they give. The other faces' corners are zeros, and
// their normals are not used.
struct FaceBatch {
  size_t first = 0;
  size_t count = 0;
  std::array<bool, kFaceBatch> known;
  std::array<std::array<Vec3, 3>, kFaceBatch> triangles;
  std::array<Vec3, kFaceBatch> normals;
};

// Finds the batches of every mesh, numbered in the order they are sent: batch after batch of a mesh,
// mesh after mesh. A mesh of n faces has ceil(n / kFaceBatch) of them.
class BatchWalk {
 public:
  explicit BatchWalk(const std::vector<Mesh>& meshes) : meshes_(meshes) {}

  // Sets the faces of batch `k` in `batch` and gives its mesh; nullptr when there is no batch k. Each
  // call asks for a later batch than the one before.
  const Mesh* Seek(size_t k, FaceBatch& batch);

 private:
  const std::vector<Mesh>& meshes_;
  size_t mesh_ = 0;
  size_t meshStart_ = 0;  // the number of mesh_'s first batch
};

// The gathered batches, in the order they are sent. Where a second thread can be had and it is wanted,
// a helper gathers batches ahead of the sending, and this thread gathers too while its next batch is not
// ready, so that the two share the gathering as their speeds allow. Batches are numbered in the order
// they are sent; either thread takes the next batch to gather by counting up `claimed_`, gathers batch k
// into slot k % kSlots and marks the slot. A thread that cannot go on sleeps: the helper until more
// batches are sent, this thread until the batch it is to send is marked.
class GatheredBatches {
 public:
  GatheredBatches(const Records& records, bool gatherAhead);
  ~GatheredBatches();
  GatheredBatches(const GatheredBatches&) = delete;
  GatheredBatches& operator=(const GatheredBatches&) = delete;

  // The next batch, which must exist; valid until the following call.
  const FaceBatch& Next();

 private:
  // Batches under way at most: gathered or being gathered, and not yet sent.
  static constexpr size_t kSlots = 16;
  // A thread claims a batch only while fewer than kSlots - 1 are claimed and not sent. It looks at the
  // count before it claims, so the other thread may claim once in between: every batch claimed still
  // comes fewer than kSlots after the last one sent, and its slot holds no batch that is still to be sent.
  static constexpr size_t kMostClaimedAhead = kSlots - 1;
  // The sleeping helper is woken once every this many batches sent, not for each.
  static constexpr size_t kWakeEvery = 4;
  static_assert(kWakeEvery < kMostClaimedAhead);
  // `sent_` once the helper is to stop.
  static constexpr size_t kStopped = std::numeric_limits<size_t>::max();

  struct Slot {
    FaceBatch batch;
    std::atomic<size_t> gathered{0};  // once batch k is gathered into it by whichever thread: k + 1
  };

  enum class Claim { Gathered, NoRoom, NoBatchLeft };

  bool GatherInto(size_t k, FaceBatch& batch, BatchWalk& walk);
  // Claims the next batch, if it may and there is one, and gathers it into its slot, found by `walk`.
  // `sent` is a count of batches sent read before.
  Claim GatherNext(size_t sent, BatchWalk& walk);
  // The helper: gathers the next batch whenever it may, until every batch is claimed or it is stopped.
  void Help() noexcept;

  const Records& records_;
  BatchWalk walk_;        // for the batches this thread gathers
  BatchWalk helperWalk_;  // for the helper's
  std::array<Slot, kSlots> slots_;
  std::atomic<size_t> claimed_{0};  // batches claimed by either thread, from the first on
  std::atomic<size_t> sent_{0};     // batches sent, from the first on; kStopped to stop the helper
  size_t taken_ = 0;                // batches handed out
  std::thread helper_;
};

// Compiles one list per mesh of `records`, each face a polygon with the normal of its first three corners;
// the faces are gathered on a second thread when `gatherAhead` says so. The vertices are centred and scaled
// in place first. A face that names a vertex the records do not hold is left out whole: nothing outside
// the vertex list is ever read. The OBJ and PLY readers build their lists with it.
void BuildFaceLists(Records& records, ModelState& state, ListSink& sink, bool gatherAhead);

}  // namespace quorvi::obj
