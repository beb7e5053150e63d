// The LWO reader. The chunks after the form header are walked one after another up to the end of the
// file: the first point list, the first surface-name list and the first polygon list that follows both
// are read, every other chunk is jumped over by its length, and the walk ends once points and polygons
// are in. A chunk that is read is not jumped to its end afterwards: the walk goes on where its reading
// stopped, and no pad byte is skipped after a chunk of odd length.
#include "FormatLWO.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "ByteCursor.h"
#include "IffForm.h"
#include "ListCompile.h"
#include "ReaderSteps.h"

namespace quorvi {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Layout and limits

using iff::kFileOrder;
constexpr std::string_view kFormType = "LWOB";

constexpr std::string_view kPointsChunk = "PNTS";
constexpr std::string_view kSurfacesChunk = "SRFS";
constexpr std::string_view kPolygonsChunk = "POLS";

// Point: three big-endian 32-bit floats x, y, z.
constexpr size_t kPointSize = 12;
// Point indices, vertex counts, surface numbers and detail counts are all 16 bits wide.
constexpr size_t kWordSize = 2;
// Surface numbers are signed 16-bit: a stored number s above the surface count stands for s - 65536,
// which marks a polygon with detail polygons and means surface 65536 - s.
constexpr uint32_t kSurfaceNumberRange = 65536;

// ---------------------------------------------------------------------------------------------------------
// The reader's records: they live for one load and are dropped with it.

// One polygon: `count` big-endian point indices that start `IndexBytes` bytes into the file. They are read
// from the file again when the lists are compiled, so a polygon costs 8 bytes however many corners it has.
struct Polygon {
  uint32_t IndexBytes = 0;
  uint16_t count = 0;
};
// Polygon::IndexBytes holds offsets up to here.
constexpr size_t kMaxIndexOffset = UINT32_MAX;

// One surface: it becomes one mesh, holding its polygons in file order.
struct Surface {
  std::string Name;
  std::vector<Polygon> Polygons;
};

struct Records {
  std::string_view File;  // the whole file: the polygons' indices are read from it
  std::vector<Vec3> Points;
  std::vector<Surface> Surfaces;  // numbered from 1 in this order
};

// Which of the three lists the walk has read.
struct WalkFlags {
  bool PointsRead = false;
  bool SurfacesRead = false;
  bool PolygonsRead = false;
};

// ---------------------------------------------------------------------------------------------------------
// Reading the chunks. Each read returns false when the file ends inside it; the walk then fails.

bool ReadPoints(ByteCursor& file, uint32_t length, Records& records, ModelState& state) {
  const size_t count = length / kPointSize;
  // The length is only a claim: room is made for no more points than the file still holds.
  records.Points.reserve(std::min(count, file.Remaining() / kPointSize));
  for (size_t i = 0; i < count; ++i) {
    Vec3 p;
    if (!file.Read<kFileOrder>(p.x) || !file.Read<kFileOrder>(p.y) || !file.Read<kFileOrder>(p.z))
      return false;
    records.Points.push_back(p);
    WidenModelBounds(state, p);
  }
  // Set, not added: an LWOB object has one point list that all its surfaces share, so its vertex count is
  // the list's length. The other readers add per mesh, since their meshes each bring their own vertices.
  state.VertexCount = static_cast<int32_t>(count);
  // The bounds are complete once the points are in: nothing read later widens them.
  FinishModelBounds(state);
  return true;
}

// Empty names take no surface number: among them is the second zero byte that pads a name of odd
// length with its terminator to an even length.
bool ReadSurfaceNames(ByteCursor& file, uint64_t chunkEnd, Records& records) {
  std::string_view name;
  while (file.Position() < chunkEnd) {
    if (!iff::ReadName(file, name)) return false;
    if (!name.empty()) records.Surfaces.push_back({iff::KeptName(name), {}});
  }
  return true;
}

bool NamesOnlyExistingPoints(std::string_view indexBytes, size_t pointCount) {
  ByteCursor indices(indexBytes);
  uint16_t index = 0;
  while (indices.Read<kFileOrder>(index)) {
    if (index >= pointCount) return false;
  }
  return true;
}

void AttachPolygon(std::string_view indexBytes, Surface& surface, const Records& records) {
  const size_t offset = static_cast<size_t>(indexBytes.data() - records.File.data());
  if (offset > kMaxIndexOffset) throw std::runtime_error("polygons past the first 4 GiB of the file");
  surface.Polygons.push_back(
      {static_cast<uint32_t>(offset), static_cast<uint16_t>(indexBytes.size() / kWordSize)});
}

// One polygon: its vertex count, its point indices, its surface number and, when that number is
// negative, the count of the detail polygons that follow it. The detail polygons are read by the next
// calls as ordinary polygons of their own surfaces.
bool ReadPolygon(ByteCursor& file, Records& records, ModelState& state) {
  uint16_t vertexCount = 0;
  std::string_view indexBytes;
  uint16_t stored = 0;
  if (!file.Read<kFileOrder>(vertexCount) || !file.ReadBytes(size_t{vertexCount} * kWordSize, indexBytes) ||
      !file.Read<kFileOrder>(stored)) {
    return false;
  }
  const size_t surfaceCount = records.Surfaces.size();
  uint32_t surface = stored;
  if (surface > surfaceCount) {
    if (!file.Skip(kWordSize)) return false;  // the detail count: the detail polygons need no count
    surface = kSurfaceNumberRange - surface;
  }
  // Surface 0 is no surface, like a number past the last one: the polygon is dropped and not counted.
  if (surface == 0 || surface > surfaceCount) return true;

  state.PolygonCount = AddWrapping(state.PolygonCount, 1);
  // A polygon naming a point the file does not have is counted but left out whole: nothing outside the
  // point list is ever read.
  if (NamesOnlyExistingPoints(indexBytes, records.Points.size())) {
    AttachPolygon(indexBytes, records.Surfaces[surface - 1], records);
  }
  return true;
}

bool ReadPolygons(ByteCursor& file, uint64_t chunkEnd, Records& records, ModelState& state) {
  while (file.Position() < chunkEnd) {
    if (!ReadPolygon(file, records, state)) return false;
  }
  return true;
}

// Jumps to the end of a chunk the reader does not take. Its header lies behind the walk, so a length of
// 0 still moves it on; a chunk that claims more bytes than the file holds is an error.
bool SkipChunk(ByteCursor& file, uint64_t chunkEnd) {
  if (chunkEnd > file.Size()) return false;
  return file.Seek(static_cast<size_t>(chunkEnd));
}

bool ReadChunk(ByteCursor& file, WalkFlags& flags, Records& records, ModelState& state) {
  iff::ChunkHeader header;
  if (!iff::ReadChunkHeader(file, header)) return false;
  const std::string_view id = header.id;
  const uint32_t length = header.length;
  const uint64_t chunkEnd = uint64_t{file.Position()} + length;

  // Only the first of each list is read, and polygons only once the points and names they refer to are
  // known; a chunk these rules do not take is skipped whole.
  if (id == kPointsChunk && !flags.PointsRead) {
    flags.PointsRead = true;
    return ReadPoints(file, length, records, state);
  }
  if (id == kSurfacesChunk && !flags.SurfacesRead) {
    flags.SurfacesRead = true;
    return ReadSurfaceNames(file, chunkEnd, records);
  }
  if (id == kPolygonsChunk && !flags.PolygonsRead && flags.PointsRead && flags.SurfacesRead) {
    flags.PolygonsRead = true;
    return ReadPolygons(file, chunkEnd, records, state);
  }
  return SkipChunk(file, chunkEnd);
}

void ParseLWO(std::string_view data, Records& records, ModelState& state) {
  records.File = data;
  try {
    ByteCursor file(data);
    // A file too short for the form header holds no chunk.
    if (!file.Seek(iff::kFormHeaderSize)) return;
    WalkFlags flags;
    while (!file.AtEnd() && !(flags.PointsRead && flags.PolygonsRead)) {
      const size_t start = file.Position();
      if (!ReadChunk(file, flags, records, state)) {
        // Every way a chunk can fail is the file ending inside it.
        RecordLoadFailure(state, iff::DescribeCutChunk(data, start));
        return;
      }
    }
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Compiling the lists

// The polygon's point indices, as the file holds them; each was checked against the points when read.
class PolygonIndices {
 public:
  PolygonIndices(const Polygon& polygon, const Records& records)
      : bytes_(records.File.substr(polygon.IndexBytes, size_t{polygon.count} * kWordSize)) {}
  size_t size() const { return bytes_.size() / kWordSize; }
  uint16_t operator[](size_t i) const { return DecodeAt<kFileOrder, uint16_t>(&bytes_[i * kWordSize]); }

 private:
  std::string_view bytes_;
};

void SendPolygons(const Surface& surface, const Records& records, const ModelState& state,
                  ListPrimitives& primitives) {
  for (const Polygon& polygon : surface.Polygons) {
    const PolygonIndices indices(polygon, records);
    primitives.Polygon(indices.size(),
                       [&](size_t i) { return TransformVertex(state, records.Points[indices[i]]); });
  }
}

// One list per surface. A surface that no polygon uses still gets its name and its (empty) list.
void BuildLWOLists(const Records& records, ModelState& state, ListSink& sink) {
  BuildNamedLists(records.Surfaces, state, sink, [&](const Surface& surface, ListPrimitives& primitives) {
    SendPolygons(surface, records, state, primitives);
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries

bool IsValidLWO(const std::string& path, ModelState& state) {
  return iff::IsFormFile(path, state, kFormType);
}

bool IsLWOContent(std::string_view data) {
  return iff::IsFormContent(data, kFormType);
}

void LoadModelLWO(const std::string& path, ModelState& state, ListSink& sink) {
  LoadFileInSteps(path, state, sink, LoadModelLWOFromMemory);
}

void LoadModelLWOFromMemory(std::string_view data, ModelState& state, ListSink& sink) {
  // The parse finishes the bounds itself, right after the points: a file without points never has its
  // bounds finished, and has no polygons to draw either.
  LoadInSteps<Records>(data, state, sink, ParseLWO, BuildLWOLists, BoundsFinish::ByParse);
}

}  // namespace quorvi
