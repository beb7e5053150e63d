// GLTF files built piece by piece for tests: little-endian numbers, base64, the binary container, and a
// model whose JSON arrays a test replaces one by one. The default model is the offset box of BoxModels.h:
// its eight corners as floats and its twelve triangles as unsigned shorts in one buffer.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Chunks3DS.h"
#include "ListSink.h"

namespace quorvi::gltffiles {

// Little-endian numbers, as 3DS files hold them too.
inline constexpr auto* LE16 = &chunks3ds::U16;
inline constexpr auto* LE32 = &chunks3ds::U32;
using chunks3ds::F32;
inline std::string Floats(const std::vector<Vec3>& points) {
  std::string bytes;
  for (const Vec3& p : points) bytes += F32(p.x) + F32(p.y) + F32(p.z);
  return bytes;
}
inline std::string Shorts(const std::vector<uint16_t>& values) {
  std::string bytes;
  for (const uint16_t v : values) bytes += LE16(v);
  return bytes;
}
inline std::string Padded(std::string bytes, char pad) {
  while (bytes.size() % 4 != 0) bytes += pad;
  return bytes;
}

inline std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t bits = 0;
    for (size_t k = 0; k < 3; ++k)
      bits = (bits << 8) | (i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    const size_t digits = bytes.size() - i >= 3 ? 4 : bytes.size() - i + 1;
    for (size_t k = 0; k < 4; ++k) text += k < digits ? kDigits[(bits >> (18 - 6 * k)) & 63] : '=';
  }
  return text;
}
inline std::string DataUri(std::string_view bytes) {
  return "data:application/octet-stream;base64," + Base64(bytes);
}

// A binary file: the header with the true length, the JSON chunk (padded with blanks), and the binary
// chunk when there is one (padded with zeros).
inline std::string Chunk(uint32_t type, const std::string& data) {
  return LE32(static_cast<uint32_t>(data.size())) + LE32(type) + data;
}
inline constexpr uint32_t kJsonChunk = 0x4E4F534A, kBinaryChunk = 0x004E4942;
inline std::string Glb(const std::string& json, const std::string& binary, bool withBinary = true) {
  const std::string chunks =
      Chunk(kJsonChunk, Padded(json, ' ')) + (withBinary ? Chunk(kBinaryChunk, Padded(binary, '\0')) : "");
  return "glTF" + LE32(2) + LE32(static_cast<uint32_t>(12 + chunks.size())) + chunks;
}

// The box from (9, -1, -1) to (11, 1, 1) and its triangles (BoxModels.h's offset box).
inline const std::vector<Vec3> kCorners = {{9, -1, -1}, {11, -1, -1}, {11, 1, -1}, {9, 1, -1},
                                           {9, -1, 1},  {11, -1, 1},  {11, 1, 1},  {9, 1, 1}};
inline const std::vector<uint16_t> kTriangleCorners = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                                       3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
inline std::string BoxBinary() {
  return Floats(kCorners) + Shorts(kTriangleCorners);
}

// A model's JSON text, array by array (the text between the brackets).
struct Model {
  std::string buffers;  // empty: one buffer of the box's bytes, with no URI (a binary file's chunk)
  std::string bufferViews = R"({"buffer":0,"byteLength":96},{"buffer":0,"byteOffset":96,"byteLength":72})";
  std::string accessors = R"({"bufferView":0,"componentType":5126,"count":8,"type":"VEC3"},)"
                          R"({"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"})";
  std::string meshes = R"({"name":"Box","primitives":[{"attributes":{"POSITION":0},"indices":1}]})";
  std::string nodes = R"({"mesh":0})";
  std::string scenes = R"({"nodes":[0]})";
  std::string more;  // further members of the top object, each followed by a comma

  std::string Json(const std::string& bufferMembers = R"("byteLength":168)") const {
    return R"({"asset":{"version":"2.0"},)" + more + R"("buffers":[)" +
           (buffers.empty() ? "{" + bufferMembers + "}" : buffers) + R"(],"bufferViews":[)" + bufferViews +
           R"(],"accessors":[)" + accessors + R"(],"meshes":[)" + meshes + R"(],"nodes":[)" + nodes +
           R"(],"scenes":[)" + scenes + "]}";
  }
  // As a binary file whose chunk holds `binary`.
  std::string AsGlb(const std::string& binary = BoxBinary()) const { return Glb(Json(), binary); }
  // As a JSON text whose one buffer is `binary` in a data URI.
  std::string AsEmbedded(const std::string& binary = BoxBinary()) const {
    return Json(R"("uri":")" + DataUri(binary) + R"(","byteLength":)" + std::to_string(binary.size()));
  }
  // As a JSON text whose one buffer is the file `uri`, of `length` bytes.
  std::string AsExternal(const std::string& uri, size_t length = 168) const {
    return Json(R"("uri":")" + uri + R"(","byteLength":)" + std::to_string(length));
  }
};

}  // namespace quorvi::gltffiles
