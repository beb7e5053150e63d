// Decoding compressed primitives with the draco library.
#include "GltfDraco.h"

#include <draco/compression/decode.h>
#include <draco/mesh/mesh.h>

#include <memory>
#include <string>

#include "GltfDocument.h"

namespace quorvi::gltf {

namespace {

[[noreturn]] void Fail(const std::string& why) {
  throw Error("the compressed geometry cannot be decoded: " + why);
}

template <typename Value>
Value Decoded(draco::StatusOr<Value> result) {
  if (!result.ok()) Fail(result.status().error_msg_string());
  // The value is moved out because the decoders return a unique_ptr, which cannot be copied.
  return std::move(result).value();
}

LargeVector<Vec3> Positions(const draco::PointCloud& geometry, uint64_t positionId) {
  // Checked before the cast below, which would turn 2^32 into id 0 and pick another attribute.
  if (positionId > UINT32_MAX) Fail("it has no attribute " + std::to_string(positionId));
  const draco::PointAttribute* attribute = geometry.GetAttributeByUniqueId(static_cast<uint32_t>(positionId));
  if (attribute == nullptr) Fail("it has no attribute " + std::to_string(positionId));
  if (attribute->num_components() != 3) Fail("its positions do not have three components");
  LargeVector<Vec3> positions(geometry.num_points());
  for (draco::PointIndex i(0); i < geometry.num_points(); ++i) {
    float xyz[3] = {0, 0, 0};
    // Points may share one stored value, so mapped_index finds the value belonging to the point.
    // The result has one position per point, which is what the corner numbers from Triangles
    // count.
    if (!attribute->ConvertValue<float>(attribute->mapped_index(i), 3, xyz))
      Fail("its positions are not numbers");
    positions[i.value()] = {xyz[0], xyz[1], xyz[2]};
  }
  return positions;
}

LargeVector<uint32_t> Triangles(const draco::Mesh& mesh) {
  LargeVector<uint32_t> indices;
  // The 3 is a size_t so that the product is worked out in that type.
  indices.reserve(size_t{3} * mesh.num_faces());
  for (draco::FaceIndex f(0); f < mesh.num_faces(); ++f) {
    for (const draco::PointIndex& corner : mesh.face(f)) indices.push_back(corner.value());
  }
  return indices;
}

}  // namespace

DecodedGeometry DecodeCompressed(std::string_view bytes, uint64_t positionId) {
  draco::DecoderBuffer buffer;
  // The buffer only points at the bytes, so they must stay in place until decoding ends.
  buffer.Init(bytes.data(), bytes.size());
  // The type comes first because meshes and point clouds have separate decoding calls, each giving
  // its own class.
  const draco::EncodedGeometryType type = Decoded(draco::Decoder::GetEncodedGeometryType(&buffer));
  draco::Decoder decoder;
  if (type == draco::TRIANGULAR_MESH) {
    const std::unique_ptr<draco::Mesh> mesh = Decoded(decoder.DecodeMeshFromBuffer(&buffer));
    return {Positions(*mesh, positionId), Triangles(*mesh)};
  }
  if (type == draco::POINT_CLOUD) {
    const std::unique_ptr<draco::PointCloud> points = Decoded(decoder.DecodePointCloudFromBuffer(&buffer));
    return {Positions(*points, positionId), {}};
  }
  Fail("it is neither a mesh nor a point cloud");
}

}  // namespace quorvi::gltf
