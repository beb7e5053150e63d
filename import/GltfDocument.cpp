// Reading a GLTF file's JSON into the reader's records. The text is parsed whole by the JSON library, then
// each record the reader needs is taken from it, checked field by field. Parsing errors never leave as the
// library's own exceptions: they become an Error with the library's account of where the text went wrong.
#include "GltfDocument.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace quorvi::gltf {

namespace {

using Json = nlohmann::json;

constexpr std::string_view kQuantizationExtension = "KHR_mesh_quantization";
constexpr std::string_view kCompressionExtension = "KHR_draco_mesh_compression";

// The only major version the reader takes.
constexpr std::string_view kMajorVersion = "2";

// One JSON object of the file and where it is, for the reasons of its faults.
class Object {
 public:
  // The object keeps a reference to the JSON value, so the parsed text must outlive it;
  // ParseDocument holds that text until it returns.
  Object(const Json& json, std::string place) : json_(json), place_(std::move(place)) {
    // The library's find answers "not there" on a value that is no object, so without this check a
    // number or a list would pass for an object with every key missing.
    if (!json.is_object()) Fail("is not an object");
  }

  // Puts the place before the fault, as in "accessor 3 has no count". It never returns, which is
  // why the readers below can end on a call to it without returning a value.
  [[noreturn]] void Fail(const std::string& what) const { throw Error(place_ + " " + what); }
  const std::string& Place() const { return place_; }

  // A null pointer means the key is missing. A key whose value is JSON null is found like any
  // other, so the readers below refuse it as the wrong type instead of taking it as left out.
  const Json* Find(std::string_view key) const {
    const auto it = json_.find(key);
    return it == json_.end() ? nullptr : &*it;
  }
  bool Has(std::string_view key) const { return Find(key) != nullptr; }

  // A whole number of 0 or more, when the key is there.
  std::optional<uint64_t> Index(std::string_view key) const {
    const Json* value = Find(key);
    if (value == nullptr) return std::nullopt;
    // The library keeps whole numbers without a minus sign as unsigned. Thus 3 passes, while -1,
    // 3.0 and a number too large for 64 bits are refused.
    if (value->is_number_unsigned()) return value->get<uint64_t>();
    Fail("has a " + std::string(key) + " that is not a whole number of 0 or more");
  }
  // The fallback stands in for a missing key only; a value of the wrong type still fails.
  uint64_t Index(std::string_view key, uint64_t otherwise) const { return Index(key).value_or(otherwise); }
  uint64_t RequiredIndex(std::string_view key) const {
    const std::optional<uint64_t> value = Index(key);
    if (!value) Fail("has no " + std::string(key));
    return *value;
  }

  bool Flag(std::string_view key) const {
    const Json* value = Find(key);
    if (value == nullptr) return false;
    if (!value->is_boolean()) Fail("has a " + std::string(key) + " that is not true or false");
    return value->get<bool>();
  }

  std::string Text(std::string_view key) const {
    const Json* value = Find(key);
    if (value == nullptr) return {};
    if (!value->is_string()) Fail("has a " + std::string(key) + " that is not a string");
    return value->get<std::string>();
  }

  // The list under `key`; an empty one when the key is not there.
  const Json& List(std::string_view key) const {
    // The empty list is static because a reference to it is returned and used after the call ends.
    static const Json kEmpty = Json::array();
    const Json* value = Find(key);
    if (value == nullptr) return kEmpty;
    if (!value->is_array()) Fail("has a " + std::string(key) + " that is not a list");
    return *value;
  }

  // The object under `key`, when it is there.
  std::optional<Object> Member(std::string_view key, const std::string& place) const {
    const Json* value = Find(key);
    if (value == nullptr) return std::nullopt;
    // The constructor checks that the value is an object, so a wrong type is reported under the
    // member's place.
    return Object(*value, place);
  }
  Object RequiredMember(std::string_view key, const std::string& place) const {
    const Json* value = Find(key);
    // A missing member is the fault of the object that should hold it, so it is reported under
    // this object's place and not under `place`.
    if (value == nullptr) Fail("has no " + std::string(key));
    return Object(*value, place);
  }

  // Exactly `N` numbers under `key`, when it is there.
  template <size_t N>
  std::optional<std::array<double, N>> Numbers(std::string_view key) const {
    const Json* value = Find(key);
    if (value == nullptr) return std::nullopt;
    // The length is compared before an element is read, so the loop below can index up to N
    // without another check.
    if (!value->is_array() || value->size() != N)
      Fail("has a " + std::string(key) + " that is not " + std::to_string(N) + " numbers");
    std::array<double, N> numbers{};
    for (size_t i = 0; i < N; ++i) {
      if (!(*value)[i].is_number())
        Fail("has a " + std::string(key) + " that is not " + std::to_string(N) + " numbers");
      numbers[i] = (*value)[i].get<double>();
    }
    return numbers;
  }

 private:
  const Json& json_;
  std::string place_;
};

// The indices in list `key` of `object`.
std::vector<uint64_t> Indices(const Object& object, std::string_view key) {
  std::vector<uint64_t> indices;
  for (const Json& item : object.List(key)) {
    if (!item.is_number_unsigned()) object.Fail("has a " + std::string(key) + " that holds no index");
    // Duplicates and indices out of range are kept; code that follows an index has to compare it
    // with the size of its list first.
    indices.push_back(item.get<uint64_t>());
  }
  return indices;
}

// Calls `read(Object)` for each item of the top-level list `key`, each item placed as "`what` i".
template <typename Read>
void ForEachItem(const Object& top, std::string_view key, const char* what, Read&& read) {
  const Json& items = top.List(key);
  for (size_t i = 0; i < items.size(); ++i)
    read(Object(items[i], std::string(what) + " " + std::to_string(i)));
}

uint32_t ComponentsOf(const Object& accessor) {
  static constexpr std::pair<std::string_view, uint32_t> kTypes[] = {
      {"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT2", 4}, {"MAT3", 9}, {"MAT4", 16}};
  // A missing type reads as empty text, which matches no name in the table, so it fails below like
  // an unknown one.
  const std::string type = accessor.Text("type");
  for (const auto& [name, components] : kTypes) {
    if (type == name) return components;
  }
  accessor.Fail("has the type \"" + type + "\", which is none of SCALAR, VEC2 to VEC4, MAT2 to MAT4");
}

uint32_t ComponentTypeOf(const Object& object, std::string_view key) {
  const uint64_t type = object.RequiredIndex(key);
  // The cast drops the high bits: 4294972416, which is 2^32 + 5120, would become 5120 and pass as
  // a known type. The comparison with UINT32_MAX looks at the full value and refuses it.
  if (ComponentSize(static_cast<uint32_t>(type)) == 0 || type > UINT32_MAX)
    object.Fail("has the component type " + std::to_string(type) + ", which is none that files use");
  return static_cast<uint32_t>(type);
}

Sparse ReadSparse(const Object& sparse) {
  const Object indices = sparse.RequiredMember("indices", sparse.Place() + " indices");
  const Object values = sparse.RequiredMember("values", sparse.Place() + " values");
  // The values are matched to the fields of Sparse by position. Nearly all are 64-bit numbers, so
  // a changed order here or in the struct would still compile and mix up views with offsets.
  return {sparse.RequiredIndex("count"),      indices.RequiredIndex("bufferView"),
          indices.Index("byteOffset", 0),     ComponentTypeOf(indices, "componentType"),
          values.RequiredIndex("bufferView"), values.Index("byteOffset", 0)};
}

Accessor ReadAccessor(const Object& object) {
  Accessor accessor;
  accessor.bufferView = object.Index("bufferView");
  accessor.byteOffset = object.Index("byteOffset", 0);
  accessor.componentType = ComponentTypeOf(object, "componentType");
  accessor.normalized = object.Flag("normalized");
  accessor.count = object.RequiredIndex("count");
  accessor.components = ComponentsOf(object);
  if (const std::optional<Object> sparse = object.Member("sparse", object.Place() + " sparse"))
    accessor.sparse = ReadSparse(*sparse);
  return accessor;
}

BufferView ReadBufferView(const Object& object) {
  // Filled by position as well: buffer, offset, length, stride. A missing stride becomes 0, the
  // mark for elements without gaps.
  return {object.RequiredIndex("buffer"), object.Index("byteOffset", 0), object.RequiredIndex("byteLength"),
          object.Index("byteStride", 0)};
}

Buffer ReadBuffer(const Object& object) {
  Buffer buffer;
  // Text gives an empty string for a missing key, but a buffer without a URI means the binary
  // chunk. Asking Has first keeps "no URI" apart from an empty one.
  if (object.Has("uri")) buffer.uri = object.Text("uri");
  buffer.byteLength = object.RequiredIndex("byteLength");
  return buffer;
}

Primitive ReadPrimitive(const Object& object) {
  Primitive primitive;
  // A primitive without attributes, or without POSITION among them, is no fault here: its position
  // stays empty and the reader of the record must be ready for that.
  if (const std::optional<Object> attributes = object.Member("attributes", object.Place() + " attributes"))
    primitive.position = attributes->Index("POSITION");
  primitive.indices = object.Index("indices");
  // The mode is held in 64 bits until it is known to be at most 6, so the narrowing below cannot
  // turn a huge number into a valid mode.
  const uint64_t mode = object.Index("mode", kTriangles);
  if (mode > kTriangleFan)
    object.Fail("has the mode " + std::to_string(mode) + ", which is no primitive mode");
  primitive.mode = static_cast<uint32_t>(mode);
  const std::optional<Object> extensions = object.Member("extensions", object.Place() + " extensions");
  if (extensions && extensions->Has(kCompressionExtension)) {
    // Find cannot give null here, as Has has just found the same key.
    const Object compressed(*extensions->Find(kCompressionExtension), object.Place() + " compression");
    const Object ids = compressed.RequiredMember("attributes", compressed.Place() + " attributes");
    // Under the extension, POSITION is an id inside the compressed data and not an accessor index
    // like `primitive.position`. It is required here, while the plain attribute may be missing.
    primitive.compressed = Compressed{compressed.RequiredIndex("bufferView"), ids.RequiredIndex("POSITION")};
  }
  return primitive;
}

Mesh ReadMesh(const Object& object) {
  Mesh mesh{object.Text("name"), {}};
  const Json& primitives = object.List("primitives");
  for (size_t i = 0; i < primitives.size(); ++i)
    mesh.primitives.push_back(
        ReadPrimitive(Object(primitives[i], object.Place() + " primitive " + std::to_string(i))));
  return mesh;
}

// A node's place in its parent: its matrix, or its translation T, rotation R and scale S as T * R * S.
Matrix LocalMatrix(const Object& node) {
  // A matrix takes precedence: when there is one, translation, rotation and scale are not even
  // read, so faults in them go unreported.
  if (const auto matrix = node.Numbers<16>("matrix")) return *matrix;
  const auto [tx, ty, tz] = node.Numbers<3>("translation").value_or(std::array<double, 3>{0, 0, 0});
  // The file stores the rotation as x, y, z, w, with w last; the default is no rotation.
  auto [x, y, z, w] = node.Numbers<4>("rotation").value_or(std::array<double, 4>{0, 0, 0, 1});
  const auto [sx, sy, sz] = node.Numbers<3>("scale").value_or(std::array<double, 3>{1, 1, 1});
  // A rotation of another length than 1 is taken as the one of length 1 in its direction.
  const double length = std::sqrt(x * x + y * y + z * z + w * w);
  // An all-zero rotation would be divided by zero and fill the matrix with NaN. Left as it is, its
  // zeros make the formulas below give no rotation.
  if (length > 0 && std::isfinite(length)) {
    // For example, (0, 0, 1, 1) has the length 1.414 and becomes (0, 0, 0.707, 0.707). The first
    // column below is then (0, sx, 0, 0): the x axis turned a quarter round z onto y.
    x /= length, y /= length, z /= length, w /= length;
  }
  // The rotation's columns, each scaled, then the translation.
  return {(1 - 2 * (y * y + z * z)) * sx,
          2 * (x * y + z * w) * sx,
          2 * (x * z - y * w) * sx,
          0,
          2 * (x * y - z * w) * sy,
          (1 - 2 * (x * x + z * z)) * sy,
          2 * (y * z + x * w) * sy,
          0,
          2 * (x * z + y * w) * sz,
          2 * (y * z - x * w) * sz,
          (1 - 2 * (x * x + y * y)) * sz,
          0,
          tx,
          ty,
          tz,
          1};
}

Node ReadNode(const Object& object) {
  Node node{object.Text("name"), object.Index("mesh"), Indices(object, "children"), LocalMatrix(object)};
  return node;
}

void CheckVersion(const Object& top) {
  const std::optional<Object> asset = top.Member("asset", "the asset description");
  if (!asset) top.Fail("has no asset description");
  const std::string version = asset->Text("version");
  // Only the part before the first dot counts: "2.0" gives "2". Without a dot find gives npos and
  // substr takes the whole text, so "2" passes too, while "20.1" and a missing version are
  // refused.
  if (version.substr(0, version.find('.')) != kMajorVersion)
    throw Error("the file is of version \"" + version + "\": only version 2 files are read");
}

bool NamesExtension(const Object& top, std::string_view key, std::string_view extension) {
  for (const Json& name : top.List(key)) {
    // An item that is not a string is passed over and does not stop the load.
    if (name.is_string() && name.get<std::string>() == extension) return true;
  }
  return false;
}

// The nodes no other node names as a child, in their order.
std::vector<uint64_t> RootNodes(const std::vector<Node>& nodes) {
  std::vector<bool> isChild(nodes.size(), false);
  for (const Node& node : nodes) {
    for (const uint64_t child : node.children) {
      // Child indices are unchecked at this point, and one past the end would write outside
      // isChild. It is skipped here and reported by the scene walk if that reaches the node naming
      // it.
      if (child < nodes.size()) isChild[child] = true;
    }
  }
  std::vector<uint64_t> roots;
  for (size_t i = 0; i < nodes.size(); ++i) {
    // Nodes that name each other in a loop are all children, so none of them becomes a root.
    if (!isChild[i]) roots.push_back(i);
  }
  return roots;
}

std::vector<uint64_t> SceneNodes(const Object& top, const std::vector<Node>& nodes) {
  const Json& scenes = top.List("scenes");
  // This comes before "scene" is read, so in a file without scenes that key can hold anything.
  if (scenes.empty()) return RootNodes(nodes);
  const uint64_t shown = top.Index("scene", 0);
  if (shown >= scenes.size())
    throw Error("the scene to show, " + std::to_string(shown) + ", is not among the file's " +
                std::to_string(scenes.size()) + " scenes");
  return Indices(Object(scenes[shown], "scene " + std::to_string(shown)), "nodes");
}

Json ParseJson(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& error) {
    // The library's text begins with its own code in brackets, which tells a reader nothing.
    std::string what = error.what();
    const size_t close = what.find("] ");
    // Turns "[json.exception.parse_error.101] parse error at ..." into "parse error at ...": close
    // is the bracket's position, and the 2 takes the bracket and the space after it.
    if (what.starts_with("[") && close != std::string::npos) what.erase(0, close + 2);
    throw Error("the JSON text is broken: " + what);
  }
}

}  // namespace

size_t ComponentSize(uint32_t type) {
  switch (type) {
    case kByte:
    case kUnsignedByte:
      return 1;
    case kShort:
    case kUnsignedShort:
      return 2;
    case kUnsignedInt:
    case kFloat:
      return 4;
    // The 0 also serves as the test for a known code: ComponentTypeOf refuses any type that has no
    // size.
    default:
      return 0;
  }
}

Document ParseDocument(std::string_view json) {
  // Every Object and list below refers into this value, so it has to stay alive until the records
  // are filled. The records hold copies and do not depend on it.
  const Json parsed = ParseJson(json);
  const Object top(parsed, "the file's JSON text");
  // Checked before any record is read, so a file of another version is refused for its version and
  // not for a field that differs there.
  CheckVersion(top);
  Document document;
  try {
    ForEachItem(top, "buffers", "buffer",
                [&](const Object& o) { document.buffers.push_back(ReadBuffer(o)); });
    ForEachItem(top, "bufferViews", "buffer view",
                [&](const Object& o) { document.bufferViews.push_back(ReadBufferView(o)); });
    ForEachItem(top, "accessors", "accessor",
                [&](const Object& o) { document.accessors.push_back(ReadAccessor(o)); });
    ForEachItem(top, "meshes", "mesh", [&](const Object& o) { document.meshes.push_back(ReadMesh(o)); });
    ForEachItem(top, "nodes", "node", [&](const Object& o) { document.nodes.push_back(ReadNode(o)); });
    // Has to follow the reading of the nodes: without scenes, the roots are worked out from the
    // complete list.
    document.sceneNodes = SceneNodes(top, document.nodes);
    // Being named in either list is enough.
    document.quantized = NamesExtension(top, "extensionsUsed", kQuantizationExtension) ||
                         NamesExtension(top, "extensionsRequired", kQuantizationExtension);
  } catch (const Json::exception& error) {
    throw Error(std::string("the JSON text holds a value of an unexpected kind: ") + error.what());
  }
  return document;
}

}  // namespace quorvi::gltf
