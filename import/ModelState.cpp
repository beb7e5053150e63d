// Failure records, and the bounds with the centring and scaling taken from them.
#include "ModelState.h"

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

namespace quorvi {

void RecordLoadFailure(ModelState& state, std::string_view reason) {
  if (!state.LoadFailed || state.LoadError.empty()) state.LoadError.assign(reason);
  state.LoadFailed = true;
}

void RecordLoadFailure(ModelState& state, const std::exception& error) {
  const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&error) != nullptr ||
                           dynamic_cast<const std::length_error*>(&error) != nullptr;
  RecordLoadFailure(state, outOfMemory ? std::string_view("out of memory") : std::string_view(error.what()));
}

// ---------------------------------------------------------------------------------------------------------
// Bounds, centring and scaling

namespace {

// Four floats, compared and chosen lane by lane.
using FloatLanes = float __attribute__((vector_size(16)));
using MaskLanes = int32_t __attribute__((vector_size(16)));

// MinSingle and MaxSingle, lane by lane.
FloatLanes MinLanes(FloatLanes a, FloatLanes b) {
  return a >= b ? b : a;
}
FloatLanes MaxLanes(FloatLanes a, FloatLanes b) {
  return a > b ? a : b;
}

float MinOf(float a, float b, float c, float d) {
  return MinSingle(MinSingle(MinSingle(a, b), c), d);
}
float MaxOf(float a, float b, float c, float d) {
  return MaxSingle(MaxSingle(MaxSingle(a, b), c), d);
}

bool HasNaN(Vec3 p) {
  return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z);
}

// Whether the outcome of widening could depend on the order of the points: it does not when no point
// holds a NaN and no bound ends at zero, as the only different floats that compare equal are -0 and 0.
bool OrderMatters(const Bounds& b, bool sawNaN) {
  return sawNaN || b.MinX == 0 || b.MaxX == 0 || b.MinY == 0 || b.MaxY == 0 || b.MinZ == 0 || b.MaxZ == 0;
}

}  // namespace

void WidenBoundsByEach(Bounds& b, std::span<const Vec3> points) {
  static_assert(sizeof(Vec3) == 3 * sizeof(float), "points lie side by side as floats");
  const Bounds before = b;
  // Four points are twelve floats: three lanes of four, holding x y z x, y z x y and z x y z.
  FloatLanes low[3] = {
      {b.MinX, b.MinY, b.MinZ, b.MinX}, {b.MinY, b.MinZ, b.MinX, b.MinY}, {b.MinZ, b.MinX, b.MinY, b.MinZ}};
  FloatLanes high[3] = {
      {b.MaxX, b.MaxY, b.MaxZ, b.MaxX}, {b.MaxY, b.MaxZ, b.MaxX, b.MaxY}, {b.MaxZ, b.MaxX, b.MaxY, b.MaxZ}};
  MaskLanes unordered{};
  const auto* floats = reinterpret_cast<const char*>(points.data());
  size_t i = 0;
  for (; i + 4 <= points.size(); i += 4) {
    for (size_t k = 0; k < 3; ++k) {
      FloatLanes lanes;
      std::memcpy(&lanes, floats + i * sizeof(Vec3) + k * sizeof(FloatLanes), sizeof lanes);
      low[k] = MinLanes(low[k], lanes);
      high[k] = MaxLanes(high[k], lanes);
      unordered |= lanes != lanes;
    }
  }
  b = {MinOf(low[0][0], low[0][3], low[1][2], low[2][1]),
       MaxOf(high[0][0], high[0][3], high[1][2], high[2][1]),
       MinOf(low[0][1], low[1][0], low[1][3], low[2][2]),
       MaxOf(high[0][1], high[1][0], high[1][3], high[2][2]),
       MinOf(low[0][2], low[1][1], low[2][0], low[2][3]),
       MaxOf(high[0][2], high[1][1], high[2][0], high[2][3])};
  bool sawNaN = unordered[0] != 0 || unordered[1] != 0 || unordered[2] != 0 || unordered[3] != 0;
  for (; i < points.size(); ++i) {
    sawNaN = sawNaN || HasNaN(points[i]);
    WidenBounds(b, points[i]);
  }
  if (!OrderMatters(b, sawNaN)) return;
  b = before;
  for (const Vec3& p : points) WidenBounds(b, p);
}

void ResetModelBounds(ModelState& state) {
  state.ModelBounds = kEmptyBounds;
  state.ModelExtent = -kBoundsSentinel;
  state.ModelScale = 1;
}

namespace {

// Centres one axis on 0 and returns the shift that did it.
float CentreAxis(float& min, float& max) {
  const float centre = -(min + max) / 2;
  min = min + centre;
  max = max + centre;
  return centre;
}

}  // namespace

void FinishModelBounds(ModelState& state) {
  Bounds& b = state.ModelBounds;
  state.ModelCenter.x = CentreAxis(b.MinX, b.MaxX);
  state.ModelCenter.y = CentreAxis(b.MinY, b.MaxY);
  state.ModelCenter.z = CentreAxis(b.MinZ, b.MaxZ);

  // After centring, each Max is half its axis' span; the largest of them is scaled to kModelHalfSpan.
  // An extent of 0 (one point) gives an infinite scale, no vertex at all a tiny negative one: both are
  // accepted, a model's shape is never an error here.
  state.ModelExtent = MaxSingle(state.ModelExtent, b.MaxX);
  state.ModelExtent = MaxSingle(state.ModelExtent, b.MaxY);
  state.ModelExtent = MaxSingle(state.ModelExtent, b.MaxZ);
  state.ModelScale = kModelHalfSpan / state.ModelExtent;
}

std::optional<Vec3> ModelSize(const ModelState& state) {
  const Bounds& b = state.ModelBounds;
  const Vec3 size{b.MaxX - b.MinX, b.MaxY - b.MinY, b.MaxZ - b.MinZ};
  // Bounds no vertex widened have their minimum above their maximum: a negative span.
  for (const float span : {size.x, size.y, size.z}) {
    if (!std::isfinite(span) || span < 0) return std::nullopt;
  }
  return size;
}

}  // namespace quorvi
