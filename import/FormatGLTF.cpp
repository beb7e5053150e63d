// The GLTF reader. What each part does and where it is:
//   GltfBuffers    the container (a JSON text, or the chunks of a binary file) and the buffers, with the
//                  rules that keep a buffer's URI inside the model's folder;
//   GltfDocument   the JSON text read into records by the JSON library, every field checked for its type;
//   GltfScene      the walk through the scene's nodes, with its guards against loops and blow-ups;
//   GltfAccessors  positions and indices through accessors and buffer views, every offset checked first;
//   GltfDraco      compressed primitives, decoded by the draco library.
// This file holds the entries, the parse that decodes each mesh the scene reaches (once, however many
// nodes show it) and the build that compiles one list per node with a mesh.
#include "FormatGLTF.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FaceNormals.h"
#include "FileReading.h"
#include "GltfAccessors.h"
#include "GltfBuffers.h"
#include "GltfDocument.h"
#include "GltfDraco.h"
#include "GltfScene.h"
#include "ListCompile.h"
#include "NormalsAhead.h"
#include "ReaderSteps.h"
#include "TwoParts.h"

namespace quorvi {

namespace {

using gltf::Error;

// ---------------------------------------------------------------------------------------------------------
// Limits

// Nodes that show the same mesh draw it again without a byte more of the file, so what the scene draws is
// held to the geometry decoded: this many times it, plus a fixed allowance (counted in positions and
// indices), before the load fails.
constexpr uint64_t kDrawnPerDecoded = 256;
constexpr uint64_t kDrawnAllowance = uint64_t{1} << 24;

// ---------------------------------------------------------------------------------------------------------
// The reader's records: they live for one load and are dropped with it.

// One primitive, in its mesh's space.
struct Geometry {
  gltf::PositionList positions;
  gltf::IndexList indices;
  bool indexed = false;  // else the positions are taken in their order
  uint32_t mode = gltf::kTriangles;

  size_t ElementCount() const { return indexed ? indices.size() : positions.size(); }
};

struct MeshGeometry {
  std::vector<Geometry> primitives;
};

struct Records {
  std::unique_ptr<gltf::Document> document;
  std::unique_ptr<gltf::Buffers> buffers;             // holds the bytes the index lists may point into
  std::vector<std::unique_ptr<MeshGeometry>> meshes;  // by mesh number, decoded when the scene first shows it
  std::vector<gltf::Instance> instances;              // one list each
};

// ---------------------------------------------------------------------------------------------------------
// Parsing

// How many points, lines or triangles a primitive of `mode` draws from `n` vertices.
size_t PrimitiveCount(uint32_t mode, size_t n) {
  switch (mode) {
    case gltf::kPoints:
      return n;
    case gltf::kLines:
      return n / 2;
    case gltf::kLineLoop:
      return n >= 2 ? n : 0;
    case gltf::kLineStrip:
      return n >= 2 ? n - 1 : 0;
    case gltf::kTriangles:
      return n / 3;
    default:  // strips and fans
      return n >= 3 ? n - 2 : 0;
  }
}

void CheckIndices(const Geometry& geometry) {
  const size_t vertices = geometry.positions.size();
  if (geometry.indices.size() == 0 || geometry.indices.Largest() < vertices) return;
  geometry.indices.Visit([&](auto at) {
    for (size_t i = 0; i < geometry.indices.size(); ++i) {
      if (at(i) >= vertices)
        throw Error("index " + std::to_string(i) + " names vertex " + std::to_string(at(i)) + ", past its " +
                    std::to_string(vertices) + " vertices");
    }
  });
}

Geometry DecodeCompressedPrimitive(const gltf::Primitive& primitive, Records& records) {
  const std::string_view bytes = gltf::BufferViewBytes(*records.document, *records.buffers,
                                                       primitive.compressed->bufferView, "its compression");
  gltf::DecodedGeometry decoded = gltf::DecodeCompressed(bytes, primitive.compressed->positionId);
  Geometry geometry;
  geometry.mode = primitive.mode;
  geometry.positions = gltf::PositionList(std::move(decoded.positions));
  geometry.indexed = !decoded.indices.empty() || primitive.mode != gltf::kPoints;
  geometry.indices = gltf::IndexList(std::move(decoded.indices));
  return geometry;
}

Geometry DecodePrimitive(const gltf::Primitive& primitive, Records& records,
                         const gltf::AccessorLimits& limits) {
  if (primitive.compressed) return DecodeCompressedPrimitive(primitive, records);
  Geometry geometry;
  geometry.mode = primitive.mode;
  if (!primitive.position) return geometry;  // nothing to draw
  geometry.positions = gltf::ReadPositions(*records.document, *records.buffers, *primitive.position, limits);
  if (primitive.indices) {
    geometry.indices = gltf::ReadIndices(*records.document, *records.buffers, *primitive.indices, limits);
    geometry.indexed = true;
  }
  return geometry;
}

MeshGeometry DecodeMesh(uint64_t index, Records& records, const gltf::AccessorLimits& limits) {
  MeshGeometry mesh;
  const std::vector<gltf::Primitive>& primitives = records.document->meshes[index].primitives;
  for (size_t i = 0; i < primitives.size(); ++i) {
    try {
      mesh.primitives.push_back(DecodePrimitive(primitives[i], records, limits));
      if (mesh.primitives.back().indexed) CheckIndices(mesh.primitives.back());
    } catch (const Error& error) {
      throw Error("mesh " + std::to_string(index) + " primitive " + std::to_string(i) + ": " + error.what());
    }
  }
  return mesh;
}

uint64_t Work(const MeshGeometry& mesh) {
  uint64_t work = 0;
  for (const Geometry& geometry : mesh.primitives)
    work += geometry.positions.size() + geometry.indices.size();
  return work;
}

// What the scene draws, against the geometry decoded.
class DrawBudget {
 public:
  void Decoded(uint64_t work) { decoded_ += work; }
  void Draw(uint64_t work) {
    drawn_ += work;
    if (drawn_ > kDrawnAllowance + kDrawnPerDecoded * decoded_)
      throw Error("the scene's nodes show its meshes so often that they would draw more than " +
                  std::to_string(kDrawnPerDecoded) + " times the geometry the file holds");
  }

 private:
  uint64_t decoded_ = 0, drawn_ = 0;
};

// Primitives of this many positions have them placed or compiled in two halves at once.
constexpr size_t kPositionsWorthTwoThreads = size_t{1} << 18;

// The bounds take in the positions as the instance's matrix places them, placed into `placed` first: room
// as large as the largest placed primitive, which the build's compiled positions take again later.
void WidenModelBoundsBy(const MeshGeometry& mesh, const gltf::Matrix& world, LargeVector<Vec3>& placed,
                        ModelState& state) {
  for (const Geometry& geometry : mesh.primitives) {
    const std::span<const Vec3> positions = geometry.positions.View();
    if (world == gltf::kIdentity) {
      WidenModelBoundsByEach(state, positions);
      continue;
    }
    placed.resize(positions.size());
    InTwoParts(positions.size(), kPositionsWorthTwoThreads, [&](size_t begin, size_t end, size_t) {
      for (size_t i = begin; i < end; ++i) placed[i] = gltf::TransformPoint(world, positions[i]);
    });
    WidenModelBoundsByEach(state, std::span<const Vec3>(placed));
  }
}

// Decodes the instance's mesh when the scene shows it for the first time, counts and bounds it, and keeps
// the instance for the build.
void AddInstance(const gltf::Instance& instance, const gltf::AccessorLimits& limits, DrawBudget& budget,
                 LargeVector<Vec3>& placed, Records& records, ModelState& state) {
  std::unique_ptr<MeshGeometry>& mesh = records.meshes[instance.mesh];
  if (!mesh) {
    mesh = std::make_unique<MeshGeometry>(DecodeMesh(instance.mesh, records, limits));
    budget.Decoded(Work(*mesh));
  }
  budget.Draw(Work(*mesh));
  for (const Geometry& geometry : mesh->primitives) {
    state.VertexCount = AddWrapping(state.VertexCount, geometry.positions.size());
    state.PolygonCount =
        AddWrapping(state.PolygonCount, PrimitiveCount(geometry.mode, geometry.ElementCount()));
  }
  WidenModelBoundsBy(*mesh, instance.world, placed, state);
  records.instances.push_back(instance);
}

void ParseGLTF(std::string_view data, const std::optional<std::string>& folder, Records& records,
               ModelState& state) {
  try {
    const gltf::Container container = gltf::OpenContainer(data);
    records.document = std::make_unique<gltf::Document>(gltf::ParseDocument(container.json));
    records.buffers = std::make_unique<gltf::Buffers>(records.document->buffers, container.binary, folder);
    records.meshes.resize(records.document->meshes.size());
    // The instances the walk found before a fault are drawn; the fault is the load's once they are in.
    std::vector<gltf::Instance> instances;
    std::exception_ptr walkFault;
    try {
      gltf::CollectInstances(*records.document, instances);
    } catch (const Error&) {
      walkFault = std::current_exception();
    }
    const gltf::AccessorLimits limits{data.size()};
    DrawBudget budget;
    LargeVector<Vec3> placed;  // room kept from primitive to primitive
    for (const gltf::Instance& instance : instances)
      AddInstance(instance, limits, budget, placed, records, state);
    if (walkFault) std::rethrow_exception(walkFault);
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Compiling the lists

// A list is named after its node, else its mesh, else by its place among the load's lists.
std::string ListName(const Records& records, size_t k) {
  const gltf::Instance& instance = records.instances[k];
  if (const std::string& node = records.document->nodes[instance.node].name; !node.empty()) return node;
  if (const std::string& mesh = records.document->meshes[instance.mesh].name; !mesh.empty()) return mesh;
  return "Mesh " + std::to_string(k + 1);
}

// The positions as they are compiled: placed in the scene by the instance's matrix, centred and scaled.
// Done once per vertex, however many triangles share it.
std::span<const Vec3> Compiled(std::span<const Vec3> positions, const gltf::Matrix& world,
                               const ModelState& state, LargeVector<Vec3>& compiled) {
  compiled.resize(positions.size());
  const MoveToView toView(state);
  const bool placed = world != gltf::kIdentity;
  InTwoParts(positions.size(), kPositionsWorthTwoThreads, [&](size_t begin, size_t end, size_t) {
    if (placed) {
      for (size_t i = begin; i < end; ++i) compiled[i] = toView(gltf::TransformPoint(world, positions[i]));
    } else {
      for (size_t i = begin; i < end; ++i) compiled[i] = toView(positions[i]);
    }
  });
  return compiled;
}

// Triangle t of a primitive of triangles, a strip or a fan, `corner(i)` giving its vertex i as it is
// compiled. Every second triangle of a strip is turned round, so that all face the same way.
template <typename Corner>
std::array<Vec3, 3> TriangleOf(uint32_t mode, size_t t, const Corner& corner) {
  switch (mode) {
    case gltf::kTriangles:
      return {corner(3 * t), corner(3 * t + 1), corner(3 * t + 2)};
    case gltf::kTriangleStrip:
      if (t % 2 == 0) return {corner(t), corner(t + 1), corner(t + 2)};
      return {corner(t + 1), corner(t), corner(t + 2)};
    default:  // a fan
      return {corner(0), corner(t + 1), corner(t + 2)};
  }
}

// Calls `use(corner)` with `corner(i)` giving vertex i of `geometry` as it is compiled, from `compiled`.
template <typename Use>
void VisitCorners(const Geometry& geometry, std::span<const Vec3> compiled, Use&& use) {
  const auto withIndices = [&](auto at) { use([&](size_t i) -> const Vec3& { return compiled[at(i)]; }); };
  if (geometry.indexed) {
    geometry.indices.Visit(withIndices);
  } else {
    withIndices([](size_t i) { return i; });
  }
}

// A primitive's triangles as they are sent: their corners gathered from the compiled positions by whoever
// computes a batch's normals. The compiled positions must stay as they are until the batch is sent.
struct CompiledTriangles {
  const Geometry* geometry = nullptr;
  std::span<const Vec3> compiled;

  void AddRun(size_t first, size_t count, TriangleBatch& batch) const {
    VisitCorners(*geometry, compiled, [&](const auto& corner) {
      for (size_t t = first; t < first + count; ++t) batch.Add(TriangleOf(geometry->mode, t, corner));
    });
  }
};
using PrimitiveBatch = TriangleRunBatch<CompiledTriangles>;

// The triangles of a primitive of triangles, a strip or a fan, sent in batches whose corners and normals
// are made together, ahead of the sending on large models. Every batch is sent before this returns, so
// `compiled` may then be filled again.
void SendTriangles(const Geometry& geometry, std::span<const Vec3> compiled, size_t count,
                   NormalsAhead<PrimitiveBatch>& ahead, ListSink& sink) {
  const auto send = [&sink](const PrimitiveBatch& batch) {
    sink.Triangles(batch.Normals(), batch.Triangles());
  };
  for (size_t first = 0; first < count; first += PrimitiveBatch::kSize) {
    ahead.Filling().Hold({&geometry, compiled}, first, std::min(PrimitiveBatch::kSize, count - first));
    ahead.Filled(send);
  }
  ahead.SendAll(send);
}

// The points or lines of a primitive, each sent as a polygon of one or two corners.
template <typename Corner>
void SendPointsOrLines(uint32_t mode, size_t count, size_t n, Corner&& corner, ListPrimitives& primitives) {
  for (size_t k = 0; k < count; ++k) {
    switch (mode) {
      case gltf::kPoints:
        primitives.Polygon(1, [&](size_t) { return corner(k); });
        break;
      case gltf::kLines:
        primitives.Polygon(2, [&](size_t j) { return corner(2 * k + j); });
        break;
      default:  // a loop closes on its first vertex, a strip does not
        primitives.Polygon(2, [&](size_t j) { return corner((k + j) % n); });
        break;
    }
  }
}

void SendGeometry(const Geometry& geometry, std::span<const Vec3> compiled,
                  NormalsAhead<PrimitiveBatch>& ahead, ListSink& sink, ListPrimitives& primitives) {
  const size_t n = geometry.ElementCount();
  const size_t count = PrimitiveCount(geometry.mode, n);
  if (count == 0) return;
  if (geometry.mode < gltf::kTriangles) {
    VisitCorners(geometry, compiled,
                 [&](const auto& corner) { SendPointsOrLines(geometry.mode, count, n, corner, primitives); });
    return;
  }
  primitives.Begin(Primitive::Triangles);
  SendTriangles(geometry, compiled, count, ahead, sink);
  primitives.End();
}

size_t DrawnTriangles(const Records& records) {
  size_t triangles = 0;
  for (const gltf::Instance& instance : records.instances) {
    for (const Geometry& geometry : records.meshes[instance.mesh]->primitives) {
      if (geometry.mode >= gltf::kTriangles)
        triangles += PrimitiveCount(geometry.mode, geometry.ElementCount());
    }
  }
  return triangles;
}

void BuildGLTFLists(const Records& records, ModelState& state, ListSink& sink) {
  LargeVector<Vec3> compiled;  // room kept from primitive to primitive
  NormalsAhead<PrimitiveBatch> ahead(WorthAHelper(DrawnTriangles(records)));
  BuildLists(
      records.instances.size(), state, sink, [&](size_t k) { return ListName(records, k); },
      [&](size_t k, ListPrimitives& primitives) {
        const gltf::Instance& instance = records.instances[k];
        for (const Geometry& geometry : records.meshes[instance.mesh]->primitives)
          SendGeometry(geometry, Compiled(geometry.positions.View(), instance.world, state, compiled), ahead,
                       sink, primitives);
      });
}

void LoadGLTF(std::string_view data, const std::optional<std::string>& folder, ModelState& state,
              ListSink& sink) {
  LoadInSteps<Records>(
      data, state, sink,
      [&folder](std::string_view bytes, Records& records, ModelState& loaded) {
        ParseGLTF(bytes, folder, records, loaded);
      },
      BuildGLTFLists);
}

// ---------------------------------------------------------------------------------------------------------
// The probe

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The keys of a GLTF file's top object. Writers put the asset description first or last, and a long file
// with it last shows only the others in its first page.
constexpr std::string_view kTopKeys[] = {"\"asset\"",  "\"accessors\"", "\"bufferViews\"", "\"buffers\"",
                                         "\"meshes\"", "\"nodes\"",     "\"scenes\""};

bool IsJsonBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries

bool IsValidGLTF(const std::string& path, ModelState& state) {
  return ProbeFileStart(path, kGLTFProbeBytes, state, IsGLTFContent);
}

bool IsGLTFContent(std::string_view data) {
  if (gltf::IsBinaryContainer(data)) return true;
  std::string_view page = data.substr(0, kGLTFProbeBytes);
  if (page.starts_with(kByteOrderMark)) page.remove_prefix(kByteOrderMark.size());
  const size_t first = std::find_if_not(page.begin(), page.end(), IsJsonBlank) - page.begin();
  if (first == page.size() || page[first] != '{') return false;
  return std::any_of(std::begin(kTopKeys), std::end(kTopKeys),
                     [&](std::string_view key) { return page.find(key) != std::string_view::npos; });
}

void LoadModelGLTF(const std::string& path, ModelState& state, ListSink& sink) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  LoadFileInSteps(path, state, sink, [&folder](std::string_view data, ModelState& loaded, ListSink& lists) {
    LoadModelGLTFFromMemoryInFolder(data, folder, loaded, lists);
  });
}

void LoadModelGLTFFromMemoryInFolder(std::string_view data, const std::string& folder, ModelState& state,
                                     ListSink& sink) {
  LoadGLTF(data, folder, state, sink);
}

void LoadModelGLTFFromMemory(std::string_view data, ModelState& state, ListSink& sink) {
  LoadGLTF(data, std::nullopt, state, sink);
}

}  // namespace quorvi
