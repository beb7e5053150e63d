// The part of a GLTF file's JSON the reader uses, as plain records: buffers, buffer views, accessors,
// meshes with their primitives, nodes and the scene to show. Materials, textures, animations, cameras and
// everything else are not read, so a fault in them does not stop a load. Every field read is checked for
// its type and range here; references between the records are checked where they are followed.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvi::gltf {

// A fault in a GLTF file, its text the reason and the place ("accessor 3: ...").
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Component types, by the codes files give them.
enum ComponentType : uint32_t {
  kByte = 5120,
  kUnsignedByte = 5121,
  kShort = 5122,
  kUnsignedShort = 5123,
  kUnsignedInt = 5125,
  kFloat = 5126,
};
// The size in bytes of a component of `type`; 0 for a code that is none of the above.
size_t ComponentSize(uint32_t type);

// Primitive modes.
enum Mode : uint32_t {
  kPoints = 0,
  kLines = 1,
  kLineLoop = 2,
  kLineStrip = 3,
  kTriangles = 4,
  kTriangleStrip = 5,
  kTriangleFan = 6,
};

// A 4x4 matrix, column by column, as the files store them.
using Matrix = std::array<double, 16>;
inline constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Buffer {
  std::optional<std::string> uri;  // none: the binary chunk of a .glb file
  uint64_t byteLength = 0;
};

struct BufferView {
  uint64_t buffer = 0;
  uint64_t byteOffset = 0;
  uint64_t byteLength = 0;
  uint64_t byteStride = 0;  // 0: the elements follow one another without a gap
};

// Elements of an accessor replaced by others: `count` indices, each naming the element its value takes.
struct Sparse {
  uint64_t count = 0;
  uint64_t indicesView = 0;
  uint64_t indicesOffset = 0;
  uint32_t indicesType = 0;
  uint64_t valuesView = 0;
  uint64_t valuesOffset = 0;
};

struct Accessor {
  std::optional<uint64_t> bufferView;  // none: every element is zero before the sparse ones replace them
  uint64_t byteOffset = 0;
  uint32_t componentType = 0;
  bool normalized = false;
  uint64_t count = 0;
  uint32_t components = 0;  // 1 for SCALAR, 3 for VEC3, 16 for MAT4, ...
  std::optional<Sparse> sparse;
};

// A primitive whose geometry is compressed: the buffer view holding it, and the id its positions have there.
struct Compressed {
  uint64_t bufferView = 0;
  uint64_t positionId = 0;
};

struct Primitive {
  std::optional<uint64_t> position;  // the accessor of the positions
  std::optional<uint64_t> indices;   // none: the vertices are taken in their order
  uint32_t mode = kTriangles;
  std::optional<Compressed> compressed;
};

struct Mesh {
  std::string name;
  std::vector<Primitive> primitives;
};

struct Node {
  std::string name;
  std::optional<uint64_t> mesh;
  std::vector<uint64_t> children;
  Matrix local = kIdentity;  // its place in its parent's space
};

struct Document {
  std::vector<Buffer> buffers;
  std::vector<BufferView> bufferViews;
  std::vector<Accessor> accessors;
  std::vector<Mesh> meshes;
  std::vector<Node> nodes;
  // The nodes at the top of the scene shown: the scene the file names as its own, else its first scene,
  // else (a file without scenes, whatever scene it names) every node that is no other node's child, in
  // the order of the nodes.
  std::vector<uint64_t> sceneNodes;
  // Whether the file says that its positions may be stored as integers.
  bool quantized = false;
};

// Reads the JSON text of a GLTF file; Error with the reason and place when it is not JSON, when the
// top is no object, when it is of another major version than 2, or when a field read has the wrong type.
Document ParseDocument(std::string_view json);

}  // namespace quorvi::gltf
