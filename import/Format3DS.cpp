// The 3DS reader. The file is walked as one flat run of chunk headers: container chunks are entered by
// reading on right after their header, the vertex and face lists are read whole, and every other chunk
// is jumped over by its length. A named object completes the mesh of the object before it.
#include "Format3DS.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "ByteCursor.h"
#include "IndexedTriangles.h"
#include "LargeBuffer.h"
#include "ListCompile.h"
#include "ReaderSteps.h"

namespace quorvi {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Layout and limits

// Every number in the file is little-endian.
constexpr std::endian kFileOrder = std::endian::little;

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

// A face is its three vertex indices; its flags word is read past.
using Face = IndexedTriangle;

// A completed mesh: its object's name and where its vertex and face lists lie in Records' arrays.
struct Mesh {
  std::string Name;
  size_t FirstVertex = 0, VertexCount = 0;
  size_t FirstFace = 0, FaceCount = 0;
};

// The lists are kept as the file has them, vertices and faces, and not as triangles of three points, which
// would take twice the room of the file itself: the triangles are made as the lists are compiled.
struct Records {
  std::vector<Mesh> Meshes;    // completed meshes, in file order
  LargeVector<Vec3> Vertices;  // the vertex lists of the completed meshes, then the current object's
  LargeVector<Face> Faces;     // the same for the face lists
  size_t ObjectVertices = 0;   // where the current object's vertex list starts in Vertices
  size_t ObjectFaces = 0;      // and its face list in Faces
  std::string CurrentName;     // the name of the named object begun last; empty at each load's start

  // Room for as many entries as the file's bytes could hold, so that the arrays never move; pages that
  // are never written take no memory.
  void Reserve(size_t fileSize) {
    Vertices.reserve(fileSize / kVertexSize);
    Faces.reserve(fileSize / kFaceSize);
  }
};

// What one step of the walk decided.
enum class Walk { Continue, Stop, Fail };

// ---------------------------------------------------------------------------------------------------------
// Completing a mesh

// Turns the lists read for the current object into a mesh when it has faces. An object without faces
// (a light, a camera, a bare vertex list) adds nothing: its vertices neither count nor widen the bounds,
// and its lists are dropped.
void FlushMesh3DS(Records& records, ModelState& state) {
  const size_t vertexCount = records.Vertices.size() - records.ObjectVertices;
  const size_t faceCount = records.Faces.size() - records.ObjectFaces;
  try {
    if (faceCount != 0) {
      records.Meshes.push_back(
          {records.CurrentName, records.ObjectVertices, vertexCount, records.ObjectFaces, faceCount});
      // Unused vertices count and widen the bounds too.
      for (size_t i = records.ObjectVertices; i < records.Vertices.size(); ++i)
        WidenModelBounds(state, records.Vertices[i]);
      state.VertexCount = AddWrapping(state.VertexCount, vertexCount);
      state.PolygonCount = AddWrapping(state.PolygonCount, faceCount);
      records.ObjectVertices = records.Vertices.size();
      records.ObjectFaces = records.Faces.size();
      return;
    }
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
  records.Vertices.resize(records.ObjectVertices);
  records.Faces.resize(records.ObjectFaces);
}

// ---------------------------------------------------------------------------------------------------------
// Reading the chunks

// Entries whose bytes are known to be there: a list's entries are decoded only once the whole run of them
// has been taken from the file.
Vec3 DecodeVertex(const char* entry) {
  constexpr auto F32At = DecodeAt<kFileOrder, float>;
  return {F32At(entry), F32At(entry + 4), F32At(entry + 8)};
}

Face DecodeFace(const char* entry) {
  constexpr auto U16At = DecodeAt<kFileOrder, uint16_t>;
  return {U16At(entry), U16At(entry + 2), U16At(entry + 4)};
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

// Reads a counted list of fixed-size entries into `list` from `start` on, replacing the current object's
// list there. Only entries whose bytes are all in the file are decoded. A list cut short by the end of the
// file keeps the count from its header and its missing entries, a partly present one included, stay zero;
// the walk fails there, so at most one such list (65535 entries at most) is ever padded per load. A list
// without even its count replaces nothing: the object keeps the list it had.
template <typename Entry>
Walk ReadCountedList(ByteCursor& file, ChunkPlace chunk, size_t entrySize, Entry (*decode)(const char*),
                     LargeVector<Entry>& list, size_t start, ModelState& state) {
  uint16_t count = 0;
  if (!file.Read<kFileOrder>(count)) return FailChunk(chunk, "ends before its entry count", state);
  list.resize(start);

  const size_t present = std::min<size_t>(count, file.Remaining() / entrySize);
  std::string_view bytes;
  file.ReadBytes(present * entrySize, bytes);  // `present` entries are known to be there
  for (size_t i = 0; i < present; ++i) list.push_back(decode(bytes.data() + i * entrySize));
  if (present == count) return Walk::Continue;

  list.resize(start + count);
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
  file.Read<kFileOrder>(chunk.Id);  // the header is known to be there
  file.Read<kFileOrder>(length);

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
      return ReadCountedList(file, chunk, kVertexSize, DecodeVertex, records.Vertices, records.ObjectVertices,
                             state);
    case kFaceListChunk:
      // The face list's own sub-chunks (material groups, smoothing) follow and are skipped one by one.
      return ReadCountedList(file, chunk, kFaceSize, DecodeFace, records.Faces, records.ObjectFaces, state);
    default:
      return SkipChunk(file, chunk, length, state);
  }
}

void Parse3DS(std::string_view data, Records& records, ModelState& state) {
  try {
    records.Reserve(data.size());
    ByteCursor file(data);
    Walk step = Walk::Continue;
    while (step == Walk::Continue) step = ReadChunk(file, records, state);
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
  FlushMesh3DS(records, state);  // the last object's mesh
}

// ---------------------------------------------------------------------------------------------------------
// Compiling the lists

// One triangle per face. A face that names a vertex past the end of its list is left out (it is still
// counted).
void SendTriangles(const Mesh& mesh, const Records& records, const ModelState& state, ListSink& sink) {
  const std::span<const Vec3> vertices(records.Vertices.data() + mesh.FirstVertex, mesh.VertexCount);
  const std::span<const Face> faces(records.Faces.data() + mesh.FirstFace, mesh.FaceCount);
  ForEachTriangle(faces, vertices,
                  [&](const std::array<Vec3, 3>& corners) { SendTriangle(corners, state, sink); });
}

// One list of one triangle run per mesh.
void Build3DSLists(const Records& records, ModelState& state, ListSink& sink) {
  BuildNamedLists(records.Meshes, state, sink, [&](const Mesh& mesh, ListPrimitives& primitives) {
    primitives.Begin(Primitive::Triangles);
    SendTriangles(mesh, records, state, sink);
    primitives.End();
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries

bool IsValid3DS(const std::string& path, ModelState& state) {
  return ProbeFileStart(path, k3DSProbeBytes, state, Is3DSContent);
}

static_assert(k3DSProbeBytes == sizeof(uint16_t), "the probe reads the main chunk's id");

bool Is3DSContent(std::string_view data) {
  ByteCursor cursor(data);
  uint16_t id = 0;
  return cursor.Read<kFileOrder>(id) && id == kMainChunk;
}

void LoadModel3DS(const std::string& path, ModelState& state, ListSink& sink) {
  LoadFileInSteps(path, state, sink, LoadModel3DSFromMemory);
}

void LoadModel3DSFromMemory(std::string_view data, ModelState& state, ListSink& sink) {
  LoadInSteps<Records>(data, state, sink, Parse3DS, Build3DSLists);
}

}  // namespace quorvi
