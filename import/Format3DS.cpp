// The 3DS reader. The file is walked as one flat run of chunk headers: container chunks are entered by
// reading on right after their header, the vertex and face lists are read whole, and every other chunk
// is jumped over by its length. A named object completes the mesh of the object before it.
#include "Format3DS.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace quorvi {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Layout and limits

enum ChunkId : uint16_t {
  kEndOfChunks = 0x0000,  // not a chunk: the walk ends here
  kMainChunk = 0x4D4D,
  kEditorChunk = 0x3D3D,
  kNamedObjectChunk = 0x4000,
  kTriangleMeshChunk = 0x4100,
  kVertexListChunk = 0x4110,
  kFaceListChunk = 0x4120,
};

// Chunk header: 16-bit id, then a 32-bit length that counts the header itself.
constexpr size_t kChunkHeaderSize = 6;
// Vertex: three 32-bit floats x, y, z.
constexpr size_t kVertexSize = 12;
// Face: three 16-bit vertex indices and a 16-bit flags word.
constexpr size_t kFaceSize = 8;
// Object names keep this many bytes; the rest of a longer name is read and dropped.
constexpr size_t kMaxNameLength = 256;

// ---------------------------------------------------------------------------------------------------------
// The reader's records: they live for one load and are dropped with it.

struct Face {
  uint16_t A = 0, B = 0, C = 0, Flags = 0;
};

using Triangle = std::array<Vec3, 3>;

struct Mesh {
  std::string Name;
  std::vector<Triangle> Triangles;
};

struct Records {
  std::vector<Mesh> Meshes;    // completed meshes, in file order
  std::vector<Vec3> Vertices;  // the vertex list read last
  std::vector<Face> Faces;     // the face list read last
  std::string CurrentName;     // the name of the named object begun last; empty at each load's start
};

// What one step of the walk decided.
enum class Walk { Continue, Stop, Fail };

// The counters are 32-bit and are summed across loads; they wrap rather than overflow.
int32_t AddWrapping(int32_t total, size_t amount) {
  return static_cast<int32_t>(static_cast<uint32_t>(total) + static_cast<uint32_t>(amount));
}

// ---------------------------------------------------------------------------------------------------------
// Completing a mesh

bool IsInRange(const Face& face, size_t vertexCount) {
  return face.A < vertexCount && face.B < vertexCount && face.C < vertexCount;
}

// One triangle per face. A face that names a vertex past the end of the list is left out whole (it is
// still counted): nothing outside the list is ever read.
std::vector<Triangle> TrianglesOf(const std::vector<Face>& faces, const std::vector<Vec3>& vertices) {
  std::vector<Triangle> triangles;
  triangles.reserve(faces.size());
  for (const Face& face : faces) {
    if (!IsInRange(face, vertices.size())) continue;
    triangles.push_back({vertices[face.A], vertices[face.B], vertices[face.C]});
  }
  return triangles;
}

// Turns the lists read for the current object into a mesh when it has faces. An object without faces
// (a light, a camera, a bare vertex list) adds nothing: its vertices neither count nor widen the bounds.
void FlushMesh3DS(Records& records, ModelState& state) {
  try {
    if (!records.Faces.empty()) {
      Mesh& mesh = records.Meshes.emplace_back();
      // Unused vertices count and widen the bounds too.
      for (const Vec3& v : records.Vertices) WidenModelBounds(state, v);
      mesh.Name = records.CurrentName;
      mesh.Triangles = TrianglesOf(records.Faces, records.Vertices);
      state.VertexCount = AddWrapping(state.VertexCount, records.Vertices.size());
      state.PolygonCount = AddWrapping(state.PolygonCount, records.Faces.size());
    }
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
  records.Vertices.clear();
  records.Faces.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Reading the chunks

Vec3 DecodeVertex(std::string_view bytes) {
  // `bytes` is exactly one vertex long, so none of these reads can come up short.
  ByteCursor entry(bytes);
  Vec3 v;
  entry.ReadF32LE(v.x);
  entry.ReadF32LE(v.y);
  entry.ReadF32LE(v.z);
  return v;
}

Face DecodeFace(std::string_view bytes) {
  ByteCursor entry(bytes);
  Face f;
  entry.ReadU16LE(f.A);
  entry.ReadU16LE(f.B);
  entry.ReadU16LE(f.C);
  entry.ReadU16LE(f.Flags);
  return f;
}

// Where a chunk starts and what it is, for the reason of a failure inside it.
struct ChunkPlace {
  uint16_t Id = 0;
  size_t Start = 0;
};

std::string Describe(ChunkPlace chunk) {
  char text[48];
  std::snprintf(text, sizeof text, "chunk 0x%04X at byte %zu", static_cast<unsigned>(chunk.Id), chunk.Start);
  return text;
}

// Ends the walk as a failure of `chunk`, for the reason given after its name.
Walk FailChunk(ChunkPlace chunk, std::string_view reason, ModelState& state) {
  RecordLoadFailure(state, Describe(chunk) + " " + std::string(reason));
  return Walk::Fail;
}

// Reads a counted list of fixed-size entries into `list`, replacing what it held. Only entries whose
// bytes are all in the file are decoded. A list cut short by the end of the file keeps the count from its
// header and its missing entries, a partly present one included, stay zero; the walk fails there, so at
// most one such list (65535 entries at most) is ever padded per load.
template <typename Entry>
Walk ReadCountedList(ByteCursor& file, ChunkPlace chunk, size_t entrySize, Entry (*decode)(std::string_view),
                     std::vector<Entry>& list, ModelState& state) {
  list.clear();
  uint16_t count = 0;
  if (!file.ReadU16LE(count)) return FailChunk(chunk, "ends before its entry count", state);

  const size_t present = std::min<size_t>(count, file.Remaining() / entrySize);
  std::string_view bytes;
  file.ReadBytes(present * entrySize, bytes);  // `present` entries are known to be there
  list.reserve(present);
  for (size_t i = 0; i < present; ++i) list.push_back(decode(bytes.substr(i * entrySize, entrySize)));
  if (present == count) return Walk::Continue;

  list.resize(count);
  return FailChunk(chunk,
                   "runs past the end of the file: " + std::to_string(present) + " of its " +
                       std::to_string(count) + " entries are there",
                   state);
}

// The name runs up to and including a zero byte, or to the end of the file.
void ReadObjectName(ByteCursor& file, std::string& name) {
  name.clear();
  uint8_t byte = 0;
  while (file.ReadU8(byte) && byte != 0) {
    if (name.size() < kMaxNameLength) name += static_cast<char>(byte);
  }
}

// Jumps to the end of a chunk the reader does not use. A length shorter than the header moves the walk
// back into this header's own bytes, but the next chunk still starts after this one's start, so the walk
// always moves on; only a length of 0 would hold it in place, and that ends the walk as a failure.
Walk SkipChunk(ByteCursor& file, ChunkPlace chunk, uint32_t length, ModelState& state) {
  if (length == 0) return FailChunk(chunk, "has the length 0", state);
  const uint64_t next = uint64_t{chunk.Start} + length;
  if (next > file.Size()) return Walk::Stop;
  file.Seek(static_cast<size_t>(next));
  return Walk::Continue;
}

Walk ReadChunk(ByteCursor& file, Records& records, ModelState& state) {
  if (file.Remaining() < kChunkHeaderSize) return Walk::Stop;
  ChunkPlace chunk{0, file.Position()};
  uint32_t length = 0;
  file.ReadU16LE(chunk.Id);  // the header is known to be there
  file.ReadU32LE(length);

  switch (chunk.Id) {
    case kEndOfChunks:
      return Walk::Stop;
    case kMainChunk:
    case kEditorChunk:
    case kTriangleMeshChunk:
      return Walk::Continue;  // entered: their children follow the header
    case kNamedObjectChunk:
      FlushMesh3DS(records, state);
      ReadObjectName(file, records.CurrentName);
      return Walk::Continue;
    case kVertexListChunk:
      return ReadCountedList(file, chunk, kVertexSize, DecodeVertex, records.Vertices, state);
    case kFaceListChunk:
      // The face list's own sub-chunks (material groups, smoothing) follow and are skipped one by one.
      return ReadCountedList(file, chunk, kFaceSize, DecodeFace, records.Faces, state);
    default:
      return SkipChunk(file, chunk, length, state);
  }
}

void Parse3DS(std::string_view data, Records& records, ModelState& state) {
  try {
    ByteCursor file(data);
    Walk step = Walk::Continue;
    while (step == Walk::Continue) step = ReadChunk(file, records, state);
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Compiling the lists

void SendTriangles(const Mesh& mesh, const ModelState& state, ListSink& sink) {
  for (const Triangle& t : mesh.Triangles) {
    const Vec3 p0 = TransformVertex(state, t[0]);
    const Vec3 p1 = TransformVertex(state, t[1]);
    const Vec3 p2 = TransformVertex(state, t[2]);
    sink.Normal(ComputeFaceNormal(p0, p1, p2, kNormalLength));
    sink.Vertex(p0);
    sink.Vertex(p1);
    sink.Vertex(p2);
  }
}

// Compiles one mesh into list `list`. A failure halfway still closes the triangle run and the list
// before it goes on, so the view is never left compiling.
void CompileMesh(const Mesh& mesh, int32_t list, const ModelState& state, ListSink& sink) {
  sink.NewList(list);
  bool inRun = false;
  try {
    sink.Begin(Primitive::Triangles);
    inRun = true;
    SendTriangles(mesh, state, sink);
    inRun = false;
    sink.End();
  } catch (...) {
    if (inRun) sink.End();
    sink.EndList();
    throw;
  }
  sink.EndList();
}

void Build3DSLists(const Records& records, ModelState& state, ListSink& sink) {
  try {
    for (const Mesh& mesh : records.Meshes) {
      state.MeshNames.push_back(mesh.Name);
      state.MeshCount = AddWrapping(state.MeshCount, 1);
      CompileMesh(mesh, state.MeshCount, state, sink);
    }
  } catch (const std::exception& error) {
    // The meshes after the failing one get no list.
    RecordLoadFailure(state, error);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries

bool IsValid3DS(const std::string& path, ModelState& state) {
  try {
    const std::vector<char> start = ReadFileStart(path, sizeof(uint16_t));
    ByteCursor cursor(std::string_view(start.data(), start.size()));
    uint16_t id = 0;
    return cursor.ReadU16LE(id) && id == kMainChunk;
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
    return false;
  }
}

void LoadModel3DS(const std::string& path, ModelState& state, ListSink& sink) {
  const std::vector<char> data = ReadWholeFile(path);
  LoadModel3DSFromMemory(std::string_view(data.data(), data.size()), state, sink);
}

void LoadModel3DSFromMemory(std::string_view data, ModelState& state, ListSink& sink) {
  sink.DeleteLists();
  Records records;
  ResetModelBounds(state);
  Parse3DS(data, records, state);
  FlushMesh3DS(records, state);  // the last object's mesh
  FinishModelBounds(state);
  Build3DSLists(records, state, sink);
}

}  // namespace quorvi
