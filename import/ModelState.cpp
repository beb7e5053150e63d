// Failure records, and the bounds with the centring and scaling taken from them.
#include "ModelState.h"

#include <cmath>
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
