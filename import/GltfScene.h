// The scene of a GLTF file as the reader draws it: the nodes below the scene's top nodes, depth first in
// the order the scene and each node list them, every node with a mesh giving one instance of that mesh
// placed by the matrices of the node and all its ancestors.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "GltfDocument.h"
#include "ListSink.h"

namespace quorvi::gltf {

// A node of the walk gives no more than this many instances: one list each, and the view keeps lists
// 1 to 65534.
inline constexpr size_t kMaxInstances = 65534;
// A path from a top node down holds at most this many nodes.
inline constexpr size_t kMaxNodeDepth = 1024;
// Nodes reached by more than one path are visited once per path; the walk ends after this many visits.
inline constexpr size_t kMaxNodeVisits = size_t{1} << 20;

struct Instance {
  uint64_t mesh = 0;
  uint64_t node = 0;
  Matrix world = kIdentity;  // from the mesh's space into the scene's
};

// Appends the scene's instances to `instances` in the order of the walk. Error when a node or mesh named
// does not exist, when a node is its own ancestor, or when a limit above is passed: the instances found
// before are kept.
void CollectInstances(const Document& document, std::vector<Instance>& instances);

// a * b.
Matrix Multiply(const Matrix& a, const Matrix& b);
// The point `p` moved by `m`.
inline Vec3 TransformPoint(const Matrix& m, Vec3 p) {
  const double x = p.x, y = p.y, z = p.z;
  return {static_cast<float>(m[0] * x + m[4] * y + m[8] * z + m[12]),
          static_cast<float>(m[1] * x + m[5] * y + m[9] * z + m[13]),
          static_cast<float>(m[2] * x + m[6] * y + m[10] * z + m[14])};
}

}  // namespace quorvi::gltf
