// Triangles given as three 16-bit indices into their mesh's vertex list, as the 3DS and ASC formats store
// their faces.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ListSink.h"

namespace quorvi {

struct IndexedTriangle {
  uint16_t A = 0, B = 0, C = 0;
};

// `take(corners)` for each triangle, its corners taken from `vertices`. A triangle that names a vertex past
// the end of the list is left out whole: nothing outside the list is ever read.
template <typename Take>
void ForEachTriangle(std::span<const IndexedTriangle> triangles, std::span<const Vec3> vertices,
                     Take&& take) {
  const size_t count = vertices.size();
  for (const IndexedTriangle& t : triangles) {
    if (t.A >= count || t.B >= count || t.C >= count) continue;
    take(std::array<Vec3, 3>{vertices[t.A], vertices[t.B], vertices[t.C]});
  }
}

}  // namespace quorvi
