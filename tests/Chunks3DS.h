// Builds 3DS files byte by byte for tests. A chunk is an id, its own data and its children; its length
// field is computed from them unless a test sets another one to make a broken file.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Utils.h"

namespace quorvi::chunks3ds {

// Chunk ids the tests use; the reader acts on the first six.
enum Id : uint16_t {
  kMain = 0x4D4D,
  kEditor = 0x3D3D,
  kObject = 0x4000,
  kTriMesh = 0x4100,
  kVertexList = 0x4110,
  kFaceList = 0x4120,
  kVersion = 0x0002,
  kMeshVersion = 0x3D3E,
  kColour24 = 0x0011,
  kLight = 0x4600,
  kSpotlight = 0x4610,
  kCamera = 0x4700,
  kFaceMaterial = 0x4130,
  kSmoothGroups = 0x4150,
  kLocalAxes = 0x4160,
  kMaterial = 0xAFFF,
  kMaterialName = 0xA000,
  kMaterialDiffuse = 0xA020,
  kKeyframer = 0xB000,
  kKeyframeHeader = 0xB00A,
  kObjectNode = 0xB002,
  kNodeHeader = 0xB010,
};

inline std::string U16(uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string U32(uint32_t v) {
  return U16(static_cast<uint16_t>(v & 0xFFFF)) + U16(static_cast<uint16_t>(v >> 16));
}
inline std::string F32(float v) {
  return U32(std::bit_cast<uint32_t>(v));
}
// A name as the file stores it: its bytes and a terminating zero.
inline std::string CString(std::string_view text) {
  return std::string(text) + '\0';
}

struct Face {
  uint16_t a = 0, b = 0, c = 0, flags = 0;
};

class Chunk {
 public:
  Chunk(uint16_t id, std::string data = {}, std::vector<Chunk> children = {})
      : id_(id), data_(std::move(data)), children_(std::move(children)) {}

  // Writes `length` into the header instead of the true length.
  Chunk& WithLength(uint32_t length) {
    length_ = length;
    return *this;
  }

  std::string Bytes() const {
    std::string body = data_;
    for (const Chunk& child : children_) body += child.Bytes();
    const uint32_t length = length_.value_or(static_cast<uint32_t>(6 + body.size()));
    return U16(id_) + U32(length) + body;
  }

 private:
  uint16_t id_;
  std::string data_;
  std::vector<Chunk> children_;
  std::optional<uint32_t> length_;
};

inline std::string VertexData(const std::vector<Vec3>& points) {
  std::string data = U16(static_cast<uint16_t>(points.size()));
  for (const Vec3& p : points) data += F32(p.x) + F32(p.y) + F32(p.z);
  return data;
}

inline std::string FaceData(const std::vector<Face>& faces) {
  std::string data = U16(static_cast<uint16_t>(faces.size()));
  for (const Face& f : faces) data += U16(f.a) + U16(f.b) + U16(f.c) + U16(f.flags);
  return data;
}

inline Chunk VertexList(const std::vector<Vec3>& points) {
  return Chunk(kVertexList, VertexData(points));
}
inline Chunk FaceList(const std::vector<Face>& faces, std::vector<Chunk> children = {}) {
  return Chunk(kFaceList, FaceData(faces), std::move(children));
}
inline Chunk TriMesh(std::vector<Chunk> children) {
  return Chunk(kTriMesh, {}, std::move(children));
}
inline Chunk Object(std::string_view name, std::vector<Chunk> children) {
  return Chunk(kObject, CString(name), std::move(children));
}
// A named object holding one triangle mesh.
inline Chunk MeshObject(std::string_view name, const std::vector<Vec3>& points,
                        const std::vector<Face>& faces) {
  return Object(name, {TriMesh({VertexList(points), FaceList(faces)})});
}

// A whole file: the main chunk and the editor chunk around `objects`.
inline std::string Scene(std::vector<Chunk> objects) {
  return Chunk(kMain, {}, {Chunk(kEditor, {}, std::move(objects))}).Bytes();
}

inline std::string Concat(const std::vector<Chunk>& chunks) {
  std::string bytes;
  for (const Chunk& chunk : chunks) bytes += chunk.Bytes();
  return bytes;
}

}  // namespace quorvi::chunks3ds
