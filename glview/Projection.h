// The perspective a model is seen through, the same in the view and in the thumbnails.
#pragma once

namespace projection {

inline constexpr double kFieldOfView = 35.0;  // degrees, from the bottom edge to the top
inline constexpr double kNearPlane = 1.0;
inline constexpr double kFarPlane = 1000.0;

// Loads the perspective for a picture `aspect` times as wide as high as the projection matrix, and leaves
// the model-view matrix the current one, on the current context.
void Apply(double aspect);

}  // namespace projection
