// Face normals: the cross product of a face's first three corners, scaled, in one fixed order of
// operations so that every machine gives the same normals.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <array>
#include <span>

#include "ListSink.h"

namespace quorvi {

// Length of the normals the readers compile.
inline constexpr float kNormalLength = 0.005f;
// (p1 - p0) x (p2 - p0) in a fixed operation order, each component stored as a 32-bit float, then
// scaled to `length` unless its length is 0 or NaN.
Vec3 ComputeFaceNormal(Vec3 p0, Vec3 p1, Vec3 p2, float length);
// ComputeFaceNormal of each triangle's corners into `normals`, which holds as many: the same values,
// computed two or four at a time where the machine has two- or four-lane double arithmetic.
void ComputeFaceNormals(std::span<const std::array<Vec3, 3>> triangles, float length,
                        std::span<Vec3> normals);

}  // namespace quorvi
