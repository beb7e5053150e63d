// The LWO2 reader. The chunks after the form header are walked one after another to the end of the file,
// each jumped to its end (and the pad byte after an odd length) once it is read:
//
// - TAGS: names that PTAG chunks give to polygons by number, counted over every TAGS chunk of the file.
// - LAYR: starts a layer. The points and polygons that follow are the layer's; its pivot is the centre its
//   layer turns about when animated and does not move the points, which are stored where they are shown.
// - PNTS: the layer's points (several chunks add up); the bounds are widened by every point of the file.
// - POLS of type FACE or PTCH: polygons whose indices count from the layer's first point. Each index is
//   checked against the layer's points while it is read; one outside them ends the walk. Other types
//   (curves, metaballs, bones, ...) are skipped, and so are the PTAG chunks that follow them.
// - PTAG of type SURF: gives polygons of the latest polygon list a tag as their surface. A polygon number
//   or a tag number outside its list ends the walk. Other PTAG types are skipped.
// - SURF: only its name is read: a surface no polygon uses still gets its (empty) list.
//
// Once the walk ends, at the file's end or at a fault, every tag that is a surface (named by a SURF chunk
// or given to a polygon) becomes a mesh, in the order of the tags; polygons without a surface go to the
// surface named "Default", a mesh of its own after the others when no tag has that name.
#include "FormatLWO2.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ByteCursor.h"
#include "FaceNormals.h"
#include "IffForm.h"
#include "LargeBuffer.h"
#include "ListCompile.h"
#include "NormalsAhead.h"
#include "ReaderSteps.h"

namespace quorvi {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Layout and limits

using iff::kFileOrder;
constexpr std::string_view kFormType = "LWO2";

constexpr std::string_view kTagsChunk = "TAGS";
constexpr std::string_view kLayerChunk = "LAYR";
constexpr std::string_view kPointsChunk = "PNTS";
constexpr std::string_view kPolygonsChunk = "POLS";
constexpr std::string_view kPolygonTagsChunk = "PTAG";
constexpr std::string_view kSurfaceChunk = "SURF";

// Polygon lists and polygon tags begin with the 4-byte type of what they hold.
constexpr size_t kTypeSize = 4;
constexpr std::string_view kFacePolygons = "FACE";
constexpr std::string_view kPatchPolygons = "PTCH";
constexpr std::string_view kSurfaceTags = "SURF";

// A layer begins with its number, its flags and its pivot (three floats); its name and parent follow.
constexpr size_t kLayerHeaderSize = 2 + 2 + 12;
// Point: three big-endian 32-bit floats x, y, z.
constexpr size_t kPointSize = 12;
// A polygon begins with a 16-bit word whose low 10 bits are its vertex count (the high 6 are flags).
constexpr size_t kWordSize = 2;
constexpr uint16_t kVertexCountMask = 0x03FF;
// An index is 2 bytes, or 4 when its first byte is 0xFF: then the 3 bytes after that byte are the index.
constexpr uint8_t kLongIndexMark = 0xFF;
constexpr size_t kLongIndexSize = 4;
// The fewest bytes a polygon of the usual kind takes: a triangle of short indices. Room for the polygons of
// a list is made by this measure, so no more than the list's own bytes are ever reserved.
constexpr size_t kSmallPolygonSize = kWordSize + 3 * kWordSize;

// The surface of polygons that no PTAG gives one.
constexpr std::string_view kDefaultSurface = "Default";
constexpr uint32_t kNoTag = UINT32_MAX;
// Polygon::CountOffset holds offsets up to here.
constexpr size_t kMaxPolygonOffset = UINT32_MAX;

// A fault inside the file: its text names the fault and its place.
struct FileFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------------------
// The reader's records: they live for one load and are dropped with it.

// One polygon: its vertex-count word is `CountOffset` bytes into the file and its indices follow it. They
// are read from the file again when the lists are compiled, so a polygon costs 8 bytes however many
// corners it has.
struct Polygon {
  uint32_t CountOffset = 0;
  uint32_t Tag = kNoTag;  // its surface's tag number
};

// The polygons of one list from `FirstPolygon` on index the points from `PointBase` on: those of their layer.
struct PolygonRun {
  size_t FirstPolygon = 0;
  size_t PointBase = 0;
};

// One mesh: the polygons Order[First, First + Count) in file order.
struct Mesh {
  std::string Name;
  size_t First = 0;
  size_t Count = 0;
};

struct Records {
  std::string_view File;  // the whole file: the polygons' indices are read from it
  // The large arrays are in memory that takes huge pages where the system has them (LargeBuffer.h).
  LargeVector<Vec3> Points;
  LargeVector<Polygon> Polygons;
  std::vector<PolygonRun> Runs;  // in the order of their first polygons
  std::vector<std::string_view> Tags;
  std::vector<std::string_view> SurfaceNames;  // as the SURF chunks name them
  // Made once the walk has ended:
  std::vector<Mesh> Meshes;
  LargeVector<uint32_t> Order;  // polygon numbers, grouped by mesh
};

// Where the walk is: the current layer and the latest polygon list in it.
struct Walk {
  size_t LayerPointBase = 0;  // the current layer's first point
  enum class List { None, Drawn, Skipped } Latest = List::None;
  size_t LatestFirst = 0;  // the latest drawn list's polygons
  size_t LatestCount = 0;
};

// How an error names a chunk's place: "chunk POLS at byte 120".
struct ChunkPlace {
  std::string_view File;
  size_t Start = 0;  // of the chunk's header
  std::string Describe() const { return iff::DescribeChunk(File, Start); }
};

// ---------------------------------------------------------------------------------------------------------
// Reading the chunks. `body` holds the chunk's bytes, which lie wholly inside the file.

// Polygon data as the reads over it need it: 16-bit words and indices of 2 or 4 bytes (4 when the first
// is 0xFF), each read checked against the end of its bytes.
class IndexReader {
 public:
  explicit IndexReader(std::string_view bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}
  bool AtEnd() const { return at_ == end_; }
  const char* Here() const { return at_; }

  // False, having moved nothing, when the bytes end inside the field.
  bool Word(uint16_t& word) {
    if (end_ - at_ < 2) return false;
    word = static_cast<uint16_t>(Short(0));
    at_ += 2;
    return true;
  }
  bool Index(uint32_t& index) {
    if (at_ == end_) return false;
    if (Byte(0) != kLongIndexMark) {
      if (end_ - at_ < 2) return false;
      index = Short(0);
      at_ += 2;
      return true;
    }
    if (end_ - at_ < static_cast<std::ptrdiff_t>(kLongIndexSize)) return false;
    index = Byte(1) << 16 | Byte(2) << 8 | Byte(3);
    at_ += kLongIndexSize;
    return true;
  }

  // Reads the usual polygon, three corners below `pointCount`, into `indices`; false, having moved nothing,
  // for any other, which Word and Index then read field by field. Away from the end of the bytes, where
  // there is room for the longest indices, they are taken without a check of that room each.
  bool Triangle(size_t pointCount, std::array<uint32_t, 3>& indices) {
    if (end_ - at_ < static_cast<std::ptrdiff_t>(kWordSize + 3 * kLongIndexSize)) return false;
    if ((Short(0) & kVertexCountMask) != 3) return false;
    const char* at = at_ + kWordSize;
    for (uint32_t& index : indices) at = TakeIndex(at, index);
    if (std::max({indices[0], indices[1], indices[2]}) >= pointCount) return false;
    at_ = at;
    return true;
  }

 private:
  uint32_t Byte(size_t i) const { return static_cast<uint8_t>(at_[i]); }
  uint32_t Short(size_t i) const { return Byte(i) << 8 | Byte(i + 1); }
  // The index at `at`, short or long, which has kLongIndexSize bytes; gives the bytes past it.
  static const char* TakeIndex(const char* at, uint32_t& index) {
    const uint32_t four = DecodeAt<kFileOrder, uint32_t>(at);
    const bool isLong = four >> 24 == kLongIndexMark;
    index = isLong ? four & 0x00FFFFFF : four >> 16;
    return at + (isLong ? kLongIndexSize : kWordSize);
  }

  const char* at_;
  const char* end_;
};

// Names, each with its zero and padded to an even length; every name takes a number, empty ones too.
void ReadTags(ByteCursor body, const ChunkPlace& place, Records& records) {
  while (!body.AtEnd()) {
    std::string_view name;
    if (!iff::ReadName(body, name)) {
      throw FileFault(place.Describe() + " ends inside tag " + std::to_string(records.Tags.size()));
    }
    if (name.size() % 2 == 0) body.Skip(1);  // the pad byte; a last name may go without it
    records.Tags.push_back(name);
  }
}

void ReadLayer(const ByteCursor& body, const ChunkPlace& place, Records& records, Walk& walk) {
  if (body.Size() < kLayerHeaderSize) throw FileFault(place.Describe() + " is too short for a layer");
  walk = Walk();
  walk.LayerPointBase = records.Points.size();
}

void ReadPoints(std::string_view body, const ChunkPlace& place, Records& records, ModelState& state) {
  if (body.size() % kPointSize != 0) {
    throw FileFault(place.Describe() + " holds " + std::to_string(body.size()) +
                    " bytes, which are no whole number of points");
  }
  const size_t first = records.Points.size();
  records.Points.reserve(first + body.size() / kPointSize);
  for (size_t at = 0; at < body.size(); at += kPointSize) {
    const char* p = body.data() + at;
    records.Points.push_back({DecodeAt<kFileOrder, float>(p), DecodeAt<kFileOrder, float>(p + 4),
                              DecodeAt<kFileOrder, float>(p + 8)});
  }
  WidenModelBoundsByEach(state, std::span(records.Points).subspan(first));
  // Set, not added: the object's points are shared by its surfaces, as in the first generation's reader.
  state.VertexCount = static_cast<int32_t>(records.Points.size());
}

// Reads and checks one polygon whose vertex-count word is next; gives false when the chunk ends inside it.
bool ReadPolygon(IndexReader& polygons, size_t pointCount, const ChunkPlace& place, size_t number) {
  uint16_t word = 0;
  if (!polygons.Word(word)) return false;
  const size_t count = word & kVertexCountMask;
  for (size_t i = 0; i < count; ++i) {
    uint32_t index = 0;
    if (!polygons.Index(index)) return false;
    if (index >= pointCount) {
      throw FileFault("polygon " + std::to_string(number) + " of " + place.Describe() + " names point " +
                      std::to_string(index) + " of a layer of " + std::to_string(pointCount) + " points");
    }
  }
  return true;
}

void ReadPolygons(ByteCursor body, const ChunkPlace& place, Records& records, Walk& walk, ModelState& state) {
  std::string_view type, data;
  if (!body.ReadBytes(kTypeSize, type)) throw FileFault(place.Describe() + " is too short for its type");
  if (type != kFacePolygons && type != kPatchPolygons) {
    walk.Latest = Walk::List::Skipped;
    return;
  }
  body.ReadBytes(body.Remaining(), data);
  walk.Latest = Walk::List::Drawn;
  walk.LatestFirst = records.Polygons.size();
  walk.LatestCount = 0;
  records.Runs.push_back({records.Polygons.size(), walk.LayerPointBase});
  records.Polygons.reserve(records.Polygons.size() + data.size() / kSmallPolygonSize);

  const size_t pointCount = records.Points.size() - walk.LayerPointBase;
  IndexReader polygons(data);
  while (!polygons.AtEnd()) {
    const size_t offset = static_cast<size_t>(polygons.Here() - place.File.data());
    if (offset > kMaxPolygonOffset)
      throw FileFault(place.Describe() + " holds polygons past the first 4 GiB");
    std::array<uint32_t, 3> triangle;
    if (!polygons.Triangle(pointCount, triangle) &&
        !ReadPolygon(polygons, pointCount, place, walk.LatestCount)) {
      throw FileFault(place.Describe() + " ends inside polygon " + std::to_string(walk.LatestCount));
    }
    records.Polygons.push_back({static_cast<uint32_t>(offset), kNoTag});
    ++walk.LatestCount;
    state.PolygonCount = AddWrapping(state.PolygonCount, 1);
  }
}

std::string DescribeEntry(size_t entry, const ChunkPlace& place) {
  return "entry " + std::to_string(entry) + " of " + place.Describe();
}

// Pairs of a polygon number (an index, counted in the latest polygon list) and a tag number (16 bits).
void ReadSurfaceTags(std::string_view data, const ChunkPlace& place, Records& records, const Walk& walk) {
  IndexReader entries(data);
  for (size_t entry = 0; !entries.AtEnd(); ++entry) {
    uint32_t polygon = 0;
    uint16_t tag = 0;
    if (!entries.Index(polygon) || !entries.Word(tag)) {
      throw FileFault(place.Describe() + " ends inside entry " + std::to_string(entry));
    }
    if (polygon >= walk.LatestCount) {
      throw FileFault(DescribeEntry(entry, place) + " names polygon " + std::to_string(polygon) +
                      " of a list of " + std::to_string(walk.LatestCount));
    }
    if (tag >= records.Tags.size()) {
      throw FileFault(DescribeEntry(entry, place) + " names tag " + std::to_string(tag) + " of " +
                      std::to_string(records.Tags.size()));
    }
    records.Polygons[walk.LatestFirst + polygon].Tag = tag;
  }
}

void ReadPolygonTags(ByteCursor body, const ChunkPlace& place, Records& records, const Walk& walk) {
  std::string_view type, data;
  if (!body.ReadBytes(kTypeSize, type)) throw FileFault(place.Describe() + " is too short for its type");
  body.ReadBytes(body.Remaining(), data);
  // Tags of a skipped polygon list belong to polygons that are not read.
  if (type == kSurfaceTags && walk.Latest != Walk::List::Skipped) ReadSurfaceTags(data, place, records, walk);
}

void ReadSurfaceName(ByteCursor body, const ChunkPlace& place, Records& records) {
  std::string_view name;
  if (!iff::ReadName(body, name)) throw FileFault(place.Describe() + " ends inside its name");
  records.SurfaceNames.push_back(name);
}

void ReadChunk(std::string_view id, std::string_view bytes, const ChunkPlace& place, Records& records,
               Walk& walk, ModelState& state) {
  const ByteCursor body(bytes);
  if (id == kTagsChunk) {
    ReadTags(body, place, records);
  } else if (id == kLayerChunk) {
    ReadLayer(body, place, records, walk);
  } else if (id == kPointsChunk) {
    ReadPoints(bytes, place, records, state);
  } else if (id == kPolygonsChunk) {
    ReadPolygons(body, place, records, walk, state);
  } else if (id == kPolygonTagsChunk) {
    ReadPolygonTags(body, place, records, walk);
  } else if (id == kSurfaceChunk) {
    ReadSurfaceName(body, place, records);
  }
}

void WalkChunks(std::string_view data, Records& records, ModelState& state) {
  ByteCursor file(data);
  // A file too short for the form header holds no chunk.
  if (!file.Seek(iff::kFormHeaderSize)) return;
  Walk walk;
  while (!file.AtEnd()) {
    const ChunkPlace place{data, file.Position()};
    iff::ChunkHeader header;
    std::string_view bytes;
    if (!iff::ReadChunkHeader(file, header) || !file.ReadBytes(header.length, bytes)) {
      throw FileFault(iff::DescribeCutChunk(data, place.Start));
    }
    ReadChunk(header.id, bytes, place, records, walk, state);
    if (header.length % 2 != 0) file.Skip(1);  // the pad byte; the last chunk may go without it
  }
}

// ---------------------------------------------------------------------------------------------------------
// Meshes: the surfaces, and the polygons grouped by them

// Marks the tags that are surfaces (those of polygons, `polygonsOfTag` counting each tag's and, last, the
// polygons without a tag; and those the SURF chunks name) and gives each a mesh, in tag order; polygons
// without a surface get the default surface's. Gives each tag's mesh number (kNoTag for tags that are no
// surface) and, last, the mesh of the polygons without a surface.
std::vector<uint32_t> MakeMeshes(Records& records, const std::vector<size_t>& polygonsOfTag) {
  const size_t tagCount = records.Tags.size();
  std::vector<bool> isSurface(tagCount, false);
  for (size_t tag = 0; tag < tagCount; ++tag) isSurface[tag] = polygonsOfTag[tag] != 0;
  const bool untagged = polygonsOfTag[tagCount] != 0;
  // Names to tag numbers, the first tag of a name winning.
  std::unordered_map<std::string_view, uint32_t> tagNamed;
  for (size_t tag = 0; tag < tagCount; ++tag) tagNamed.emplace(records.Tags[tag], static_cast<uint32_t>(tag));
  for (const std::string_view name : records.SurfaceNames) {
    const auto found = tagNamed.find(name);
    if (found != tagNamed.end()) isSurface[found->second] = true;
  }
  const auto defaultTag = tagNamed.find(kDefaultSurface);
  if (untagged && defaultTag != tagNamed.end()) isSurface[defaultTag->second] = true;

  std::vector<uint32_t> meshOf(tagCount + 1, kNoTag);
  for (size_t tag = 0; tag < tagCount; ++tag) {
    if (!isSurface[tag]) continue;
    meshOf[tag] = static_cast<uint32_t>(records.Meshes.size());
    records.Meshes.push_back({iff::KeptName(records.Tags[tag]), 0, 0});
  }
  if (untagged) {
    if (defaultTag != tagNamed.end()) {
      meshOf[tagCount] = meshOf[defaultTag->second];
    } else {
      meshOf[tagCount] = static_cast<uint32_t>(records.Meshes.size());
      records.Meshes.push_back({std::string(kDefaultSurface), 0, 0});
    }
  }
  return meshOf;
}

// Groups the polygons by mesh, each mesh's in file order: a counting sort into Order, counted by tag.
void GroupPolygons(Records& records) {
  const size_t untagged = records.Tags.size();
  const auto tagOf = [untagged](const Polygon& polygon) {
    return polygon.Tag == kNoTag ? untagged : polygon.Tag;
  };
  std::vector<size_t> polygonsOfTag(untagged + 1, 0);  // the last: of no tag
  for (const Polygon& polygon : records.Polygons) ++polygonsOfTag[tagOf(polygon)];
  const std::vector<uint32_t> meshOf = MakeMeshes(records, polygonsOfTag);
  for (size_t tag = 0; tag <= untagged; ++tag) {
    if (polygonsOfTag[tag] != 0) records.Meshes[meshOf[tag]].Count += polygonsOfTag[tag];
  }
  const auto meshOfPolygon = [&](const Polygon& polygon) { return meshOf[tagOf(polygon)]; };
  size_t first = 0;
  for (Mesh& mesh : records.Meshes) {
    mesh.First = first;
    first += mesh.Count;
  }
  std::vector<size_t> next(records.Meshes.size());
  for (size_t m = 0; m < next.size(); ++m) next[m] = records.Meshes[m].First;
  records.Order.resize(records.Polygons.size());
  for (size_t i = 0; i < records.Polygons.size(); ++i) {
    records.Order[next[meshOfPolygon(records.Polygons[i])]++] = static_cast<uint32_t>(i);
  }
}

void ParseLWO2(std::string_view data, Records& records, ModelState& state) {
  records.File = data;
  try {
    WalkChunks(data, records, state);
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
  try {
    GroupPolygons(records);
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
    records.Meshes.clear();
  }
}

// ---------------------------------------------------------------------------------------------------------
// Compiling the lists

// Finds the run of polygon `number`, going on from `run`: a mesh's polygons come in file order.
size_t RunOf(const std::vector<PolygonRun>& runs, size_t run, size_t number) {
  if (run + 1 < runs.size() && runs[run + 1].FirstPolygon <= number) {
    const auto after =
        std::upper_bound(runs.begin() + static_cast<std::ptrdiff_t>(run) + 1, runs.end(), number,
                         [](size_t n, const PolygonRun& r) { return n < r.FirstPolygon; });
    run = static_cast<size_t>(after - runs.begin()) - 1;
  }
  return run;
}

// Polygons go to the sink in batches. The reader's thread only says which of a mesh's polygons a batch
// holds; on large models a helper thread finds where each one is, gathers their corners and computes
// their normals (from the first three corners of each polygon that has three) ahead of the sending.
constexpr size_t kBatchPolygons = 256;

class PolygonBatch {
 public:
  bool Empty() const { return count_ == 0; }
  void Clear() {
    count_ = 0;
    cornerCounts_.clear();
    points_.clear();
    corners_.clear();
    firstThree_.clear();
  }

  // Holds the polygons Order[first, first + count), count at most kBatchPolygons, which are in file order.
  // Their indices were read and checked by the walk: every one is there and names a point of its layer.
  void Hold(const Records& records, size_t first, size_t count) {
    records_ = &records;
    first_ = first;
    count_ = count;
  }

  // Gathers the corners, then computes the normals.
  void ComputeNormals() {
    const Records& records = *records_;
    size_t run = 0;
    for (size_t k = first_; k < first_ + count_; ++k) {
      const uint32_t number = records.Order[k];
      run = RunOf(records.Runs, run, number);
      ReadIndices(records.Polygons[number].CountOffset, records.Runs[run].PointBase);
    }
    GatherCorners();
    normals_.resize(firstThree_.size());
    ComputeFaceNormals(firstThree_, kNormalLength, normals_);
  }

  // Runs of triangles go whole; other polygons one by one.
  void Send(ListPrimitives& primitives) const {
    const std::span<const Vec3> normals(normals_);
    const std::span<const std::array<Vec3, 3>> triangles(firstThree_);
    size_t normal = 0, corner = 0;
    for (size_t p = 0; p < cornerCounts_.size();) {
      size_t end = p;
      while (end < cornerCounts_.size() && cornerCounts_[end] == 3) ++end;
      if (end > p) {
        primitives.PolygonsOfThree(normals.subspan(normal, end - p), triangles.subspan(normal, end - p));
        normal += end - p;
        p = end;
        continue;
      }
      const size_t count = cornerCounts_[p++];
      const Vec3* c = corners_.data() + corner;  // a polygon without corners may start past the end
      primitives.Polygon(count > 3 ? normals[normal++] : Vec3{}, count, [c](size_t i) { return c[i]; });
      corner += count;
    }
  }

 private:
  // Notes the point numbers of the polygon whose count word is at `offset`. A large model's points do not
  // fit in the caches, and polygons name them in no particular order: each point is asked for as soon as
  // its number is known, and taken once the whole batch is decoded.
  void ReadIndices(uint32_t offset, size_t pointBase) {
    IndexReader polygon(records_->File.substr(offset));
    std::array<uint32_t, 3> triangle;
    if (polygon.Triangle(records_->Points.size() - pointBase, triangle)) {
      cornerCounts_.push_back(3);
      for (const uint32_t index : triangle) NotePoint(pointBase + index);
      return;
    }
    uint16_t word = 0;
    polygon.Word(word);
    cornerCounts_.push_back(word & kVertexCountMask);
    for (size_t i = cornerCounts_.back(); i > 0; --i) {
      uint32_t index = 0;
      polygon.Index(index);
      NotePoint(pointBase + index);
    }
  }
  void NotePoint(size_t point) {
    __builtin_prefetch(&records_->Points[point]);
    points_.push_back(point);
  }

  // The first three corners of each polygon that has three, and every corner of the others.
  void GatherCorners() {
    const Vec3* points = records_->Points.data();
    const size_t* named = points_.data();
    for (const uint16_t count : cornerCounts_) {
      if (count >= 3) firstThree_.push_back({points[named[0]], points[named[1]], points[named[2]]});
      if (count != 3) {
        for (size_t i = 0; i < count; ++i) corners_.push_back(points[named[i]]);
      }
      named += count;
    }
  }

  const Records* records_ = nullptr;
  size_t first_ = 0, count_ = 0;
  std::vector<uint16_t> cornerCounts_;           // of each polygon
  std::vector<size_t> points_;                   // the point each corner names, one polygon after another
  std::vector<Vec3> corners_;                    // the corners of the polygons that have other than three
  std::vector<std::array<Vec3, 3>> firstThree_;  // of each polygon of three corners or more
  std::vector<Vec3> normals_;                    // of the same polygons
};

void SendPolygons(const Mesh& mesh, const Records& records, NormalsAhead<PolygonBatch>& ahead,
                  ListPrimitives& primitives) {
  const auto send = [&primitives](const PolygonBatch& batch) { batch.Send(primitives); };
  const size_t end = mesh.First + mesh.Count;
  for (size_t k = mesh.First; k < end; k += kBatchPolygons) {
    ahead.Filling().Hold(records, k, std::min(kBatchPolygons, end - k));
    ahead.Filled(send);
  }
  ahead.SendAll(send);
}

// One list per surface. A surface that no polygon uses still gets its name and its (empty) list. The
// points are centred and scaled in place first, once each, rather than at every corner that names them.
void BuildLWO2Lists(Records& records, ModelState& state, ListSink& sink) {
  TransformVertices(records.Points, state);
  NormalsAhead<PolygonBatch> ahead(WorthAHelper(records.Order.size()));
  BuildNamedLists(records.Meshes, state, sink, [&](const Mesh& mesh, ListPrimitives& primitives) {
    SendPolygons(mesh, records, ahead, primitives);
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries

bool IsValidLWO2(const std::string& path, ModelState& state) {
  return iff::IsFormFile(path, state, kFormType);
}

bool IsLWO2Content(std::string_view data) {
  return iff::IsFormContent(data, kFormType);
}

void LoadModelLWO2(const std::string& path, ModelState& state, ListSink& sink) {
  LoadFileInSteps(path, state, sink, LoadModelLWO2FromMemory);
}

void LoadModelLWO2FromMemory(std::string_view data, ModelState& state, ListSink& sink) {
  LoadInSteps<Records>(data, state, sink, ParseLWO2, BuildLWO2Lists);
}

}  // namespace quorvi
