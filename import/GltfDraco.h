// Compressed primitives of GLTF files, decoded by the draco library.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstdint>
#include <string_view>

#include "LargeBuffer.h"
#include "ListSink.h"

namespace quorvi::gltf {

struct DecodedGeometry {
  LargeVector<Vec3> positions;
  LargeVector<uint32_t> indices;  // three per triangle; none for a point cloud
};

// Decodes a compressed mesh or point cloud, its positions being the attribute `positionId`. Error when
// the bytes cannot be decoded or hold no such attribute.
DecodedGeometry DecodeCompressed(std::string_view bytes, uint64_t positionId);

}  // namespace quorvi::gltf
