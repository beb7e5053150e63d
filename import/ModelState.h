// The loaded-model state the readers fill and the preview reads: counters, names, the failure record, the
// bounds with the centring and scaling taken from them, and what the load tells of itself.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ListSink.h"
#include "LoadProgress.h"

namespace quorvi {

struct Bounds {
  float MinX = 0, MaxX = 0, MinY = 0, MaxY = 0, MinZ = 0, MaxZ = 0;
};

struct ModelState {
  std::vector<std::string> MeshNames;  // entry k-1 names list k
  int32_t MeshCount = 0;
  int32_t VertexCount = 0;
  int32_t PolygonCount = 0;
  bool LoadFailed = false;
  std::string LoadError;  // why the load failed: the first failure's reason; empty while none
  Bounds ModelBounds;
  Vec3 ModelCenter;
  float ModelExtent = 0;
  float ModelScale = 0;
  // Set by the caller before a load: centre and scale on the faces' corners rather than on every vertex. For
  // files whose unused vertices lie so far off that, centred and scaled on them, the faces would lose their
  // shape in the lists' float coordinates.
  bool CentreOnFaces = false;
  // The name of the file a load reads, without its folder: set by the load from a file (LoadFileInSteps),
  // kept for a load from memory. Formats whose files name no meshes name their one mesh after it.
  std::string FileName;
  // Of the last load from a file: its size in bytes as read (0 when it could not be read) and how long
  // its stages took.
  uint64_t FileBytes = 0;
  LoadTimes Times;
  // Whoever watches the loads from a file, set by the caller; tells nobody unless given a watcher.
  LoadProgress Progress;
};

// Bounds sentinel: not infinite, so coordinates beyond it on the far side leave it in place.
inline constexpr float kBoundsSentinel = 1099511627776.0f;  // 2^40
// Bounds that no vertex widened yet.
inline constexpr Bounds kEmptyBounds{kBoundsSentinel,  -kBoundsSentinel, kBoundsSentinel,
                                     -kBoundsSentinel, kBoundsSentinel,  -kBoundsSentinel};
// The largest half-span of a model is scaled to this many units.
inline constexpr float kModelHalfSpan = 999.0f;

// Marks the load failed. The first reason given is the one kept, so a reader's later failures (and the
// caller's) never hide the cause.
void RecordLoadFailure(ModelState& state, std::string_view reason);
// The same for an exception that ended a load: running out of memory is named as such.
void RecordLoadFailure(ModelState& state, const std::exception& error);

void ResetModelBounds(ModelState& state);
// b when a >= b, else a: ties give b, NaN in either gives a. Written as comparisons rather than std::min,
// std::max, fmin or fmax: the tie and NaN outcomes matter (a NaN coordinate must leave a minimum alone but
// take over a maximum), and those functions decide them differently.
inline float MinSingle(float a, float b) {
  return a >= b ? b : a;
}
// a when a > b, else b: ties give b, NaN in either gives b.
inline float MaxSingle(float a, float b) {
  return a > b ? a : b;
}
// Widens `b` by one vertex (bound first, coordinate second).
inline void WidenBounds(Bounds& b, Vec3 p) {
  b.MinX = MinSingle(b.MinX, p.x);
  b.MaxX = MaxSingle(b.MaxX, p.x);
  b.MinY = MinSingle(b.MinY, p.y);
  b.MaxY = MaxSingle(b.MaxY, p.y);
  b.MinZ = MinSingle(b.MinZ, p.z);
  b.MaxZ = MaxSingle(b.MaxZ, p.z);
}
// Widens ModelBounds by one counted vertex. Inline, as the readers call it for every vertex of a model.
inline void WidenModelBounds(ModelState& state, Vec3 p) {
  WidenBounds(state.ModelBounds, p);
}
// Widens `b` by each of `points`, giving exactly what WidenBounds point after point gives: four points at
// a time, and point after point again when the order could matter (a NaN among them, or a bound that
// ends at zero, whose sign the last of the tied zeros decides).
void WidenBoundsByEach(Bounds& b, std::span<const Vec3> points);
inline void WidenModelBoundsByEach(ModelState& state, std::span<const Vec3> points) {
  WidenBoundsByEach(state.ModelBounds, points);
}
void FinishModelBounds(ModelState& state);
// The size of the model's bounds along each axis, in the file's own units (centring moves the bounds but
// keeps their size); none when no vertex widened them, or when a span is not a finite number.
std::optional<Vec3> ModelSize(const ModelState& state);
// The centring and scaling of a loaded model, copied out of its state: a helper thread moves corners with
// it while the reader's thread goes on writing the state.
class MoveToView {
 public:
  MoveToView() = default;
  explicit MoveToView(const ModelState& state) : centre_(state.ModelCenter), scale_(state.ModelScale) {}
  // (c + ModelCenter.c) * ModelScale per axis.
  Vec3 operator()(Vec3 p) const {
    return {(p.x + centre_.x) * scale_, (p.y + centre_.y) * scale_, (p.z + centre_.z) * scale_};
  }

 private:
  Vec3 centre_;
  float scale_ = 0;
};

// What is compiled and what normals are computed from.
inline Vec3 TransformVertex(const ModelState& state, Vec3 p) {
  return MoveToView(state)(p);
}
// TransformVertex of every point, in place: once per point, however many faces name it.
inline void TransformVertices(std::span<Vec3> points, const ModelState& state) {
  const MoveToView toView(state);
  for (Vec3& p : points) p = toView(p);
}

}  // namespace quorvi
