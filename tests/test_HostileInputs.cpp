// Hostile inputs for every reader, one table per format: counts that promise more than the file holds,
// indices just outside their lists, chunk lengths that point nowhere sensible, megabyte lines, numbers of
// hundreds of digits, NUL bytes and carriage-return-only line ends. Each row names the end the reader must
// reach; every row also runs through the file entry and the probe, and the sink may never receive more
// vertices than the bytes of the file can account for.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BoxModels.h"
#include "Chunks3DS.h"
#include "Formats.h"
#include "LoadChecks.h"
#include "Readers.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace std::string_literals;
using Strings = std::vector<std::string>;

// A row leaves a count open when the reader's result for it is not the point of the row.
constexpr int64_t kAny = -1;

constexpr size_t kMegabyte = size_t{1} << 20;

struct Row {
  std::string name;
  std::string bytes;
  bool failed;     // LoadFailed after the load
  Strings meshes;  // MeshNames, one per compiled list
  int64_t vertexCount = kAny;
  int64_t polygonCount = kAny;
  int64_t drawnVertices = kAny;  // vertices the sink received
};

struct HostileCase {
  ModelType type;
  Row row;
};

// The bytes can be a megabyte: a failing row prints its name and size, not its content.
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << ModelTypeName(c.type) << " " << c.row.name << " (" << c.row.bytes.size() << " bytes)";
}

std::vector<HostileCase> Table(ModelType type, std::vector<Row> rows) {
  std::vector<HostileCase> cases;
  for (Row& row : rows) cases.push_back({type, std::move(row)});
  return cases;
}

std::string Join(const Strings& lines, const std::string& end = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// `lines` with line `at` replaced by `replacement` (which may hold several lines).
Strings Replaced(Strings lines, size_t at, const std::string& replacement) {
  lines.at(at) = replacement;
  return lines;
}

Strings Inserted(Strings lines, size_t at, const std::string& line) {
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  return lines;
}

Strings Prefixed(Strings lines, const std::string& prefix) {
  for (std::string& line : lines) line = prefix + line;
  return lines;
}

const std::string kFourHundredDigits = "1" + std::string(399, '7');
const std::string kTinyFraction = "0." + std::string(398, '0') + "1";  // 400 digits, far below any float

// ---------------------------------------------------------------------------------------------------------
// 3DS

namespace c3 = chunks3ds;

const std::vector<Vec3> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

c3::Chunk WithLength(c3::Chunk chunk, uint32_t length) {
  chunk.WithLength(length);
  return chunk;
}

// An object "T" of the triangle whose face names the corners a, b and c.
c3::Chunk TriangleObject(uint16_t a, uint16_t b, uint16_t c, std::string_view name = "T") {
  return c3::MeshObject(name, kTriangle, {{a, b, c, 0}});
}

std::string Point3DS(const Vec3& p) {
  return c3::F32(p.x) + c3::F32(p.y) + c3::F32(p.z);
}

std::vector<HostileCase> Cases3DS() {
  using c3::Chunk;
  using c3::Object;
  using c3::Scene;
  using c3::TriMesh;
  const std::string oneFace = c3::U16(0) + c3::U16(1) + c3::U16(2) + c3::U16(0);
  const std::string objectB = TriangleObject(0, 1, 2, "B").Bytes();
  // clang-format off: the cases stay one a row, their fields side by side
  return Table(
      MT_3DS,
      {
          // Counts
          {"VertexCount0", Scene({c3::MeshObject("T", {}, {{0, 1, 2, 0}})}), false, {"T"}, 0, 1, 0},
          {"VertexCount1", Scene({c3::MeshObject("T", {{1, 2, 3}}, {{0, 0, 0, 0}})}), false, {"T"}, 1, 1, 3},
          {"VertexCount1WithHalfAVertex",
           Scene({Object("T", {TriMesh({c3::FaceList({{0, 0, 0, 0}}),
                                        Chunk(c3::kVertexList, c3::U16(1) + c3::F32(5) + c3::F32(5))})})}),
           true,
           {"T"},
           1,
           1,
           3},
          {"VertexCount65535WithOneVertex",
           Scene({Object("T", {TriMesh({c3::FaceList({{0, 1, 2, 0}}),
                                        Chunk(c3::kVertexList, c3::U16(65535) + Point3DS({1, 1, 1}))})})}),
           true,
           {"T"},
           65535,
           1,
           3},
          {"FaceCount0", Scene({c3::MeshObject("T", kTriangle, {})}), false, {}, 0, 0, 0},
          {"FaceCount1WithHalfAFace",
           Scene({Object("T", {TriMesh({c3::VertexList(kTriangle),
                                        Chunk(c3::kFaceList, c3::U16(1) + c3::U16(2) + c3::U16(1))})})}),
           true,
           {"T"},
           3,
           1,
           3},
          {"FaceCount65535WithOneFace",
           Scene({Object(
               "T", {TriMesh({c3::VertexList(kTriangle), Chunk(c3::kFaceList, c3::U16(65535) + oneFace)})})}),
           true,
           {"T"},
           3,
           65535,
           3 * 65535},
          {"FaceListWithoutVertexList",
           Scene({Object("T", {TriMesh({c3::FaceList({{0, 1, 2, 0}, {0, 0, 0, 0}})})})}),
           false,
           {"T"},
           0,
           2,
           0},
          // Indices: only those below the vertex count reach the sink.
          {"FaceIndexMinus1", Scene({TriangleObject(0, 1, 0xFFFF)}), false, {"T"}, 3, 1, 0},
          {"FaceIndex0", Scene({TriangleObject(0, 1, 0)}), false, {"T"}, 3, 1, 3},
          {"FaceIndexCount", Scene({TriangleObject(0, 1, 3)}), false, {"T"}, 3, 1, 0},
          {"FaceIndexCountPlus1", Scene({TriangleObject(4, 1, 2)}), false, {"T"}, 3, 1, 0},
          // Chunk lengths
          {"SkippedChunkLength0",
           Scene({TriangleObject(0, 1, 2), WithLength(Chunk(0x1234), 0)}),
           true,
           {"T"},
           3,
           1,
           3},
          // The walk goes on inside the short chunk's own header, reads its length field as an id (0002)
          // and the bytes after it as a length far past the file: it stops there, quietly.
          {"SkippedChunkBelowItsHeader",
           Scene({WithLength(Chunk(0x1234), 2), TriangleObject(0, 1, 2)}),
           false,
           {},
           0,
           0,
           0},
          // The walk does not keep chunks inside their parents: this one swallows object B.
          {"SkippedChunkPastItsParent",
           Scene({Object("A",
                         {TriMesh({c3::VertexList(kTriangle),
                                   c3::FaceList({{0, 1, 2, 0}},
                                                {WithLength(Chunk(c3::kSmoothGroups, c3::U32(1)),
                                                            static_cast<uint32_t>(10 + objectB.size()))})})}),
                  TriangleObject(0, 1, 2, "B")}),
           false,
           {"A"},
           3,
           1,
           3},
          {"SkippedChunkPastTheFile",
           Scene({TriangleObject(0, 1, 2), WithLength(Chunk(0x1234, "abc"), 1000)}),
           false,
           {"T"},
           3,
           1,
           3},
          {"SkippedChunkLength4294967295",
           Scene({TriangleObject(0, 1, 2), WithLength(Chunk(0x1234, "abc"), 0xFFFFFFFF),
                  TriangleObject(0, 1, 2, "U")}),
           false,
           {"T"},
           3,
           1,
           3},
          {"EnteredChunksLength4294967295",
           WithLength(Chunk(c3::kMain, {},
                            {WithLength(Chunk(c3::kEditor, {}, {TriangleObject(0, 1, 2)}), 0xFFFFFFFF)}),
                      0xFFFFFFFF)
               .Bytes(),
           false,
           {"T"},
           3,
           1,
           3},
          {"ReadChunksLength0",
           Scene({Object("T", {TriMesh({WithLength(c3::VertexList(kTriangle), 0),
                                        WithLength(c3::FaceList({{0, 1, 2, 0}}), 0)})})}),
           false,
           {"T"},
           3,
           1,
           3},
      });
  // clang-format on
}

// ---------------------------------------------------------------------------------------------------------
// LWO

using boxes::BE16;
using boxes::BE32;
using boxes::IffChunk;
using boxes::LE32;

std::string Form(const std::string& body) {
  return "FORM" + BE32(static_cast<uint32_t>(4 + body.size())) + "LWOB" + body;
}

std::string PointsLWO(const std::vector<Vec3>& points) {
  std::string data;
  for (const Vec3& p : points) {
    for (const float c : {p.x, p.y, p.z}) data += BE32(std::bit_cast<uint32_t>(c));
  }
  return data;
}

const std::string kPoints = IffChunk("PNTS", PointsLWO(kTriangle));
const std::string kSurfaceS = IffChunk("SRFS", "S\0"s);

// A polygon: its vertex count, its point indices, its surface number.
std::string PolygonLWO(std::initializer_list<uint16_t> indices, uint16_t surface = 1) {
  std::string data = BE16(static_cast<uint16_t>(indices.size()));
  for (const uint16_t index : indices) data += BE16(index);
  return data + BE16(surface);
}

std::string TriangleLWO(uint16_t c, uint16_t surface = 1) {
  return Form(kPoints + kSurfaceS + IffChunk("POLS", PolygonLWO({0, 1, c}, surface)));
}

std::vector<HostileCase> CasesLWO() {
  const std::string triangle = IffChunk("POLS", PolygonLWO({0, 1, 2}));
  const std::string formBody = kPoints + kSurfaceS + triangle;
  // clang-format off
  return Table(
      MT_LWO,
      {
          // Counts
          {"PolygonOf0Vertices", Form(kPoints + kSurfaceS + IffChunk("POLS", PolygonLWO({}))), false, {"S"}, 3,
           1, 0},
          {"PolygonOf1Vertex", Form(kPoints + kSurfaceS + IffChunk("POLS", PolygonLWO({2}))), false, {"S"}, 3, 1,
           1},
          {"PolygonOf65535VerticesWithThree",
           Form(kPoints + kSurfaceS + IffChunk("POLS", BE16(65535) + BE16(0) + BE16(1) + BE16(2) + BE16(1))),
           true, {"S"}, 3, 0, 0},
          {"PointsLength0", Form(IffChunk("PNTS", "") + kSurfaceS + triangle), false, {"S"}, 0, 1, 0},
          {"PointsLength4294967295WithThree", Form("PNTS" + BE32(0xFFFFFFFF) + PointsLWO(kTriangle)), true, {}, 0,
           0, 0},
          {"SurfaceNamesPastTheFile", Form(kPoints + "SRFS" + BE32(100) + "S\0"s), true, {"S"}, 3, 0, 0},
          {"PolygonsLength4294967295WithOne", Form(kPoints + kSurfaceS + "POLS" + BE32(0xFFFFFFFF) + PolygonLWO({0, 1, 2})),
           true, {"S"}, 3, 1, 3},
          // Point indices: only those below the point count reach the sink.
          {"PointIndexMinus1", TriangleLWO(0xFFFF), false, {"S"}, 3, 1, 0},
          {"PointIndex0", TriangleLWO(0), false, {"S"}, 3, 1, 3},
          {"PointIndexCount", TriangleLWO(3), false, {"S"}, 3, 1, 0},
          {"PointIndexCountPlus1", TriangleLWO(4), false, {"S"}, 3, 1, 0},
          // Surface numbers: 0 is no surface; numbers past the count are negative ones, -1 meaning surface
          // 1 with a detail count after it.
          {"Surface0", TriangleLWO(2, 0), false, {"S"}, 3, 0, 0},
          {"SurfaceMinus1WithItsDetailCount",
           Form(kPoints + kSurfaceS + IffChunk("POLS", PolygonLWO({0, 1, 2}, 0xFFFF) + BE16(0))), false, {"S"}, 3, 1,
           3},
          {"SurfaceMinus1WithoutItsDetailCount", TriangleLWO(2, 0xFFFF), true, {"S"}, 3, 0, 0},
          {"SurfaceCountPlus1", Form(kPoints + kSurfaceS + IffChunk("POLS", PolygonLWO({0, 1, 2}, 2) + BE16(0))),
           false, {"S"}, 3, 0, 0},
          // Chunk lengths
          {"UnknownChunkLength0", Form(IffChunk("JUNK", "") + formBody), false, {"S"}, 3, 1, 3},
          {"UnknownChunkPastTheFile", Form(kPoints + kSurfaceS + "JUNK" + BE32(1000) + "xy"), true, {"S"}, 3, 0, 0},
          {"UnknownChunkLength4294967295", Form(kPoints + kSurfaceS + "JUNK" + BE32(0xFFFFFFFF) + triangle), true,
           {"S"}, 3, 0, 0},
          // A form whose length is not the file's fails the format's check: nothing of it is loaded.
          {"FormLengthBelowItsHeader", "FORM" + BE32(0) + "LWOB" + formBody, true, {}, 0, 0, 0},
          {"PolygonsPastTheForm", "FORM" + BE32(static_cast<uint32_t>(4 + kPoints.size() + kSurfaceS.size())) +
                                      "LWOB" + formBody,
           true, {}, 0, 0, 0},
      });
  // clang-format on
}

// ---------------------------------------------------------------------------------------------------------
// LWO2

std::string Form2(const std::string& body) {
  return "FORM" + BE32(static_cast<uint32_t>(4 + body.size())) + "LWO2" + body;
}

// A polygon list of faces, each index in its short form (2 bytes).
std::string FacesLWO2(std::initializer_list<std::initializer_list<uint16_t>> faces) {
  std::string data = "FACE";
  for (const auto& face : faces) {
    data += BE16(static_cast<uint16_t>(face.size()));
    for (const uint16_t index : face) data += BE16(index);
  }
  return IffChunk("POLS", data);
}

std::string SurfaceTagLWO2(uint16_t polygon, uint16_t tag) {
  return IffChunk("PTAG", "SURF" + BE16(polygon) + BE16(tag));
}

// `count` surfaces "s0", "s1", ...: their tag names, and a polygon list of one triangle for each that its
// own tag follows, every list of the layer indexing the same three points.
struct ManySurfaces {
  Strings names;
  std::string chunks;
};
ManySurfaces ManySurfacesLWO2(uint16_t count) {
  ManySurfaces many;
  std::string tags;
  for (uint16_t i = 0; i < count; ++i) {
    many.names.push_back("s" + std::to_string(i));
    tags += many.names.back() + std::string(many.names.back().size() % 2 == 0 ? 2 : 1, '\0');
  }
  many.chunks = IffChunk("TAGS", tags) + kPoints;
  for (uint16_t i = 0; i < count; ++i) many.chunks += FacesLWO2({{0, 1, 2}}) + SurfaceTagLWO2(0, i);
  return many;
}

std::vector<HostileCase> CasesLWO2() {
  const std::string tagS = IffChunk("TAGS", "S\0"s);
  const std::string triangle = FacesLWO2({{0, 1, 2}});
  const std::string formBody = tagS + kPoints + triangle + SurfaceTagLWO2(0, 0);
  const ManySurfaces many = ManySurfacesLWO2(20000);
  // clang-format off
  return Table(
      MT_LWO2,
      {
          // Counts
          {"PolygonOf0Vertices", Form2(kPoints + FacesLWO2({{}})), false, {"Default"}, 3, 1, 0},
          {"PolygonOf1023VerticesWithThree", Form2(kPoints + IffChunk("POLS", "FACE" + BE16(0x03FF) + BE16(0) + BE16(1) + BE16(2))),
           true, {}, 3, 0, 0},
          {"PointsLength4294967295WithThree", Form2("PNTS" + BE32(0xFFFFFFFF) + PointsLWO(kTriangle)), true, {}, kAny, 0, 0},
          {"PointsLength13", Form2(IffChunk("PNTS", PointsLWO(kTriangle).substr(0, 13))), true, {}, kAny, 0, 0},
          {"PolygonsLength4294967295WithOne", Form2(kPoints + "POLS" + BE32(0xFFFFFFFF) + "FACE" + BE16(3) + BE16(0) + BE16(1) + BE16(2)),
           true, {}, 3, 0, 0},
          // Point indices: one outside the layer's points ends the walk; the polygons before it are kept.
          {"PointIndex0", Form2(kPoints + FacesLWO2({{0, 1, 0}})), false, {"Default"}, 3, 1, 3},
          {"PointIndexCount", Form2(kPoints + FacesLWO2({{0, 1, 2}, {0, 1, 3}})), true, {"Default"}, 3, 1, 3},
          {"PointIndexCountPlus1", Form2(kPoints + FacesLWO2({{0, 1, 2}, {4, 1, 2}})), true, {"Default"}, 3, 1, 3},
          {"LongPointIndex16777215", Form2(kPoints + IffChunk("POLS", "FACE" + BE16(3) + BE16(0) + BE16(1) + BE32(0xFFFFFFFF))),
           true, {}, 3, 0, 0},
          // 0xFF00 starts a long index, which takes the next index's bytes.
          {"ShortIndex65280", Form2(kPoints + IffChunk("POLS", "FACE" + BE16(3) + BE16(0) + BE16(0xFF00) + BE16(2))),
           true, {}, 3, 0, 0},
          {"IndexInTheLayerBefore", Form2(kPoints + IffChunk("LAYR", std::string(16, '\0')) + triangle), true, {}, 3, 0, 0},
          // Polygon tags
          {"TagPolygon65535", Form2(tagS + kPoints + triangle + SurfaceTagLWO2(0xFEFF, 0)), true, {"Default"}, 3, 1, 3},
          {"TagNumber65535", Form2(tagS + kPoints + triangle + SurfaceTagLWO2(0, 0xFFFF)), true, {"Default"}, 3, 1, 3},
          {"TagsBeforeAnyPolygon", Form2(tagS + kPoints + SurfaceTagLWO2(0, 0) + triangle), true, {}, 3, 0, 0},
          {"MegabyteOfEmptyTags", Form2(IffChunk("TAGS", std::string(kMegabyte, '\0')) + kPoints + triangle + SurfaceTagLWO2(0, 0xFFFF)),
           false, {""}, 3, 1, 3},
          {"TwentyThousandSurfacesOfAListEach", Form2(many.chunks), false, many.names, 3, 20000, 60000},
          // Chunk lengths
          {"UnknownChunkLength0", Form2(IffChunk("JUNK", "") + formBody), false, {"S"}, 3, 1, 3},
          {"UnknownChunkPastTheFile", Form2(formBody + "JUNK" + BE32(1000) + "xy"), true, {"S"}, 3, 1, 3},
          {"UnknownChunkLength4294967295", Form2(kPoints + "JUNK" + BE32(0xFFFFFFFF) + triangle), true, {}, 3, 0, 0},
          // A form whose length is not the file's fails the format's check: nothing of it is loaded.
          {"FormLengthBelowItsHeader", "FORM" + BE32(0) + "LWO2" + formBody, true, {}, 0, 0, 0},
      });
  // clang-format on
}

// ---------------------------------------------------------------------------------------------------------
// ASC

const Strings kAscLines = {"Named object: \"T\"",
                           "Tri-mesh, Vertices: 3     Faces: 1",
                           "Vertex list:",
                           "Vertex 0:  X:0  Y:0  Z:0",
                           "Vertex 1:  X:1  Y:0  Z:0",
                           "Vertex 2:  X:0  Y:1  Z:0",
                           "Face list:",
                           "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:0"};
constexpr size_t kAscCounts = 1, kAscVertexList = 2, kAscFirstVertex = 3, kAscFace = 7;

std::string AscFace(const std::string& a, const std::string& b, const std::string& c) {
  return Join(Replaced(kAscLines, kAscFace, "Face 0:    A:" + a + " B:" + b + " C:" + c + " AB:1 BC:1 CA:0"));
}

std::vector<HostileCase> CasesASC() {
  const std::string megabyte(kMegabyte, 'x');
  // clang-format off
  return Table(
      MT_ASC,
      {
          // The counts in the mesh line are not read: vertices are numbered by their lines.
          {"DeclaredCounts4294967295",
           Join(Replaced(kAscLines, kAscCounts, "Tri-mesh, Vertices: 4294967295     Faces: 65535")), false, {"T"},
           3, 1, 3},
          {"DeclaredCounts0", Join(Replaced(kAscLines, kAscCounts, "Tri-mesh, Vertices: 0     Faces: 0")), false,
           {"T"}, 3, 1, 3},
          // Indices are 16-bit: -1 is 65535 and 65536 is 0.
          {"FaceIndexMinus1", AscFace("-1", "1", "2"), false, {"T"}, 3, 1, 0},
          {"FaceIndex0", AscFace("0", "1", "0"), false, {"T"}, 3, 1, 3},
          {"FaceIndexCount", AscFace("0", "1", "3"), false, {"T"}, 3, 1, 0},
          {"FaceIndexCountPlus1", AscFace("0", "4", "2"), false, {"T"}, 3, 1, 0},
          {"FaceIndex65536", AscFace("0", "1", "65536"), false, {"T"}, 3, 1, 3},
          {"FaceIndex4294967295", AscFace("0", "1", "4294967295"), false, {"T"}, 3, 1, 0},
          // Megabyte lines
          {"MegabyteLineInTheVertexList", Join(Inserted(kAscLines, kAscVertexList + 1, megabyte)), false, {"T"},
           3, 1, 3},
          // A name keeps the 255 characters after the colon: a blank, the opening quote and 253 letters.
          {"MegabyteObjectName",
           Join(Replaced(kAscLines, 0, "Named object: \"" + std::string(kMegabyte, 'N') + "\"")), false,
           {std::string(253, 'N')}, 3, 1, 3},
          // A vertex line is read from 255 characters after its X marker: the Y marker is beyond them.
          {"MegabyteVertexLine",
           Join(Replaced(kAscLines, kAscFirstVertex, "Vertex 0:  X:" + std::string(kMegabyte, ' ') + "0  Y:0  Z:0")),
           true, {}, 0, 0, 0},
          // Numbers: 200 digits fit in the 255 characters and overflow to infinity; 400 do not fit.
          {"TwoHundredDigitCoordinate",
           Join(Replaced(kAscLines, kAscFirstVertex, "Vertex 0:  X:" + kFourHundredDigits.substr(0, 200) + "  Y:0  Z:0")),
           false, {"T"}, 3, 1, 3},
          {"FourHundredDigitCoordinate",
           Join(Replaced(kAscLines, kAscFirstVertex, "Vertex 0:  X:" + kFourHundredDigits + "  Y:0  Z:0")), true, {},
           0, 0, 0},
          {"FourHundredDigitIndex", AscFace("0", "1", kFourHundredDigits), true, {}, 0, 0, 0},
          // NUL bytes: trimming takes them off the ends of lines and fields, and nowhere else.
          {"NulBeforeEveryLine", Join(Prefixed(kAscLines, "\0"s)), false, {"T"}, 3, 1, 3},
          {"NulInsideANumber", Join(Replaced(kAscLines, kAscFirstVertex, "Vertex 0:  X:1\0" "2  Y:0  Z:0"s)), true,
           {}, 0, 0, 0},
          {"NulBytesOnly", std::string(4096, '\0'), true, {}, 0, 0, 0},
          // Carriage returns end no line: the whole scene is one name line.
          {"CarriageReturnLineEnds", Join(kAscLines, "\r"), false, {}, 0, 0, 0},
      });
  // clang-format on
}

// ---------------------------------------------------------------------------------------------------------
// DXF

const Strings kDxfFace = {"0",  "SECTION", "2",  "ENTITIES", "0",  "3DFACE", "8",      "L",  "10",
                          "0",  "20",      "0",  "30",       "0",  "11",     "1",      "21", "0",
                          "31", "0",       "12", "0",        "22", "1",      "32",     "0",  "13",
                          "0",  "23",      "1",  "33",       "0",  "0",      "ENDSEC", "0",  "EOF"};
// Lines of it: the entity's type, the layer's code line, the first x value, the code line before ENDSEC.
constexpr size_t kDxfEntityType = 5, kDxfLayerCode = 6, kDxfFirstX = 9, kDxfEndSec = 32;

// A polyface mesh of three vertices and one face record naming vertices 1, 2 and `third`, with the counts
// its header declares.
std::string PolyfaceDXF(const std::string& third, const std::string& vertexCount = "3",
                        const std::string& faceCount = "1") {
  Strings lines = {"0",  "SECTION", "2",  "ENTITIES", "0",  "POLYLINE",  "8",  "L",
                   "66", "1",       "70", "64",       "71", vertexCount, "72", faceCount};
  for (const Vec3& p : kTriangle) {
    const Strings vertex = {"0",  "VERTEX", "8",  "L",  "10", boxes::Decimal(p.x), "20", boxes::Decimal(p.y),
                            "30", "0",      "70", "192"};
    lines.insert(lines.end(), vertex.begin(), vertex.end());
  }
  for (const std::string& line :
       Strings{"0",  "VERTEX", "8",  "L", "10", "0",   "20", "0",      "30", "0",      "70", "128",
               "71", "1",      "72", "2", "73", third, "0",  "SEQEND", "0",  "ENDSEC", "0",  "EOF"})
    lines.push_back(line);
  return Join(lines);
}

std::vector<HostileCase> CasesDXF() {
  // clang-format off
  return Table(
      MT_DXF,
      {
          // Face-record indices count from 1, either sign picking the same vertex; 0 and those past the
          // polyline's vertices name nothing.
          {"FaceIndexMinus1", PolyfaceDXF("-1"), false, {"L"}, 3, 1, 3},
          {"FaceIndex0", PolyfaceDXF("0"), false, {"L"}, 2, 1, 2},
          {"FaceIndexCount", PolyfaceDXF("3"), false, {"L"}, 3, 1, 3},
          {"FaceIndexCountPlus1", PolyfaceDXF("4"), false, {"L"}, 2, 1, 2},
          {"FaceIndexMinus2147483648", PolyfaceDXF("-2147483648"), false, {"L"}, 2, 1, 2},
          {"FaceIndex4294967295", PolyfaceDXF("4294967295"), false, {"L"}, 2, 1, 2},
          // The header's vertex and face counts are not read.
          {"DeclaredCounts65535And4294967295", PolyfaceDXF("3", "65535", "4294967295"), false, {"L"}, 3, 1, 3},
          {"DeclaredCounts0", PolyfaceDXF("3", "0", "0"), false, {"L"}, 3, 1, 3},
          // Megabyte lines
          {"MegabyteCommentBeforeTheEntities", Join(Inserted(Inserted(kDxfFace, 2, "999"), 3, std::string(kMegabyte, 'c'))),
           false, {"L"}, 4, 1, 4},
          {"MegabytePaddedCoordinate",
           Join(Replaced(kDxfFace, kDxfFirstX, std::string(kMegabyte, ' ') + "0" + std::string(16, ' '))),
           false, {"L"}, 4, 1, 4},
          {"MegabyteEntityType", Join(Replaced(kDxfFace, kDxfEntityType, std::string(kMegabyte, 'F'))), false, {},
           0, 0, 0},
          // Numbers
          {"FourHundredDigitCoordinate", Join(Replaced(kDxfFace, kDxfFirstX, kFourHundredDigits)), false,
           {"L"}, 4, 1, 4},
          {"FourHundredDigitFraction", Join(Replaced(kDxfFace, kDxfFirstX, kTinyFraction)), false, {"L"}, 4, 1,
           4},
          // A code line that is no number fails the load; the next line is read as a code.
          {"FourHundredDigitGroupCode", Join(Inserted(kDxfFace, kDxfEndSec, kFourHundredDigits)), true, {"L"}, 4, 1,
           4},
          // NUL bytes: code lines are trimmed, values are not.
          {"NulAroundACodeLine", Join(Replaced(kDxfFace, kDxfLayerCode, "\0" "8\0"s)), false, {"L"}, 4, 1, 4},
          {"NulInACoordinate", Join(Replaced(kDxfFace, kDxfFirstX, "0\0"s)), true, {}, 0, 0, 0},
          {"NulInTheEntityType", Join(Replaced(kDxfFace, kDxfEntityType, "3D\0FACE"s)), false, {}, 0, 0, 0},
          {"NulBytesOnly", std::string(4096, '\0'), true, {}, 0, 0, 0},
          // Carriage returns end no line: one code line that is no number, and no section.
          {"CarriageReturnLineEnds", Join(kDxfFace, "\r"), true, {}, 0, 0, 0},
      });
  // clang-format on
}

// ---------------------------------------------------------------------------------------------------------
// T3D

const Strings kT3DLines = {"Begin PolyList", "Begin Polygon", "Vertex 0,0,0", "Vertex 1,0,0",
                           "Vertex 0,1,0",   "End Polygon",   "End PolyList"};
constexpr size_t kT3DFirstVertex = 2;

std::vector<HostileCase> CasesT3D() {
  // clang-format off
  return Table(
      MT_T3D,
      {
          // Vertex counts of a polygon
          {"PolygonOf0Vertices", Join({"Begin PolyList", "Begin Polygon", "End Polygon", "End PolyList"}), false,
           {"Polygon 0000"}, 0, 1, 0},
          {"PolygonOf1Vertex", Join({"Begin PolyList", "Begin Polygon", "Vertex 1,2,3", "End Polygon"}), false,
           {"Polygon 0000"}, 1, 1, 1},
          {"PolygonNeverClosed", Join({"Begin PolyList", "Begin Polygon", "Vertex 1,2,3", "Vertex 1,2,4"}), false,
           {}, 0, 0, 0},
          // Megabyte lines
          {"MegabyteTextureLine", Join(Inserted(kT3DLines, 2, "Texture=" + std::string(kMegabyte, 'T'))), false,
           {"Polygon 0000"}, 3, 1, 3},
          {"MegabyteOfBlanksInAVertexLine",
           Join(Replaced(kT3DLines, kT3DFirstVertex, "Vertex" + std::string(kMegabyte, ' ') + "0,  0 ,0")), false,
           {"Polygon 0000"}, 3, 1, 3},
          // Numbers
          {"FourHundredDigitCoordinate", Join(Replaced(kT3DLines, kT3DFirstVertex, "Vertex " + kFourHundredDigits + ",0,0")),
           false, {"Polygon 0000"}, 3, 1, 3},
          {"FourHundredDigitFraction", Join(Replaced(kT3DLines, kT3DFirstVertex, "Vertex " + kTinyFraction + ",0,0")),
           false, {"Polygon 0000"}, 3, 1, 3},
          {"FourCoordinates", Join(Replaced(kT3DLines, kT3DFirstVertex, "Vertex 0,0,0,0")), true, {}, 0, 0, 0},
          // NUL bytes: trimming takes them off the ends of lines and fields, and nowhere else.
          {"NulAroundFields", Join(Replaced(kT3DLines, kT3DFirstVertex, "\0Vertex 0\0,\0 0,0\0"s)), false,
           {"Polygon 0000"}, 3, 1, 3},
          {"NulInsideANumber", Join(Replaced(kT3DLines, kT3DFirstVertex, "Vertex 1\0" "2,0,0"s)), true, {}, 0, 0, 0},
          {"NulBytesOnly", std::string(4096, '\0'), true, {}, 0, 0, 0},
          // Carriage returns end no line: one line that is neither a vertex nor an end.
          {"CarriageReturnLineEnds", Join(kT3DLines, "\r"), false, {}, 0, 0, 0},
      });
  // clang-format on
}

// ---------------------------------------------------------------------------------------------------------
// OBJ

const Strings kObjLines = {"v 0 0 0", "v 1 0 0", "v 0 1 0", "f 1 2 3"};
constexpr size_t kObjSecondVertex = 1, kObjFace = 3;
const std::string kUnique = "Unique Mesh";

std::string ObjFace(const std::string& references) {
  return Join(Replaced(kObjLines, kObjFace, "f " + references));
}

std::vector<HostileCase> CasesOBJ() {
  std::string manyCorners = "f";
  for (int i = 0; i < 65535; ++i) manyCorners += " 1";
  // clang-format off
  return Table(
      MT_OBJ,
      {
          // Corner counts of a face
          {"FaceOf0Corners", ObjFace(""), true, {}, 3, 0, 0},
          {"FaceOf1Corner", ObjFace("2"), false, {kUnique}, 3, 1, 1},
          {"FaceOf65535Corners", Join(Replaced(kObjLines, kObjFace, manyCorners)), false, {kUnique}, 3, 1, 65535},
          // References: 1 is the first vertex, -1 the latest one read; 0 and those outside name nothing.
          {"ReferenceMinus1", ObjFace("1 2 -1"), false, {kUnique}, 3, 1, 3},
          {"Reference0", ObjFace("1 2 0"), false, {kUnique}, 3, 1, 0},
          {"ReferenceCount", ObjFace("1 2 3"), false, {kUnique}, 3, 1, 3},
          {"ReferenceCountPlus1", ObjFace("1 2 4"), false, {kUnique}, 3, 1, 0},
          {"ReferenceMinusCountMinus1", ObjFace("1 2 -4"), false, {kUnique}, 3, 1, 0},
          {"Reference2147483647", ObjFace("1 2/5/7 2147483647"), false, {kUnique}, 3, 1, 0},
          {"Reference4294967295", ObjFace("1 2 4294967295"), false, {kUnique}, 3, 1, 0},
          // Megabyte lines
          {"MegabyteComment", Join(Inserted(kObjLines, 0, "# " + std::string(kMegabyte, 'c'))), false, {kUnique},
           3, 1, 3},
          {"MegabyteGroupName",
           Join({"v 0 0 0", "v 1 0 0", "v 0 1 0", "f 1 2 3", "g " + std::string(kMegabyte, 'G'), "f 3 2 1"}), false,
           {"", std::string(kMegabyte, 'G')}, 3, 2, 6},
          {"MegabyteOfBlanksBetweenFields",
           Join(Replaced(kObjLines, kObjFace, "f 1" + std::string(kMegabyte, ' ') + "2\t3")), false, {kUnique}, 3, 1,
           3},
          // Numbers
          {"FourHundredDigitCoordinate", Join(Replaced(kObjLines, kObjSecondVertex, "v " + kFourHundredDigits + " 0 0")),
           false, {kUnique}, 3, 1, 3},
          {"FourHundredDigitFraction", Join(Replaced(kObjLines, kObjSecondVertex, "v " + kTinyFraction + " 0 0")),
           false, {kUnique}, 3, 1, 3},
          {"FourHundredDigitReference", ObjFace("1 2 " + kFourHundredDigits), false, {kUnique}, 3, 1, 0},
          // NUL bytes: trimming takes them off the ends of a statement's arguments, and nowhere else.
          {"NulAtTheEndOfALine", Join(Replaced(kObjLines, kObjSecondVertex, "v 1 0 0\0"s)), false, {kUnique}, 3, 1,
           3},
          {"NulInsideAField", Join(Replaced(kObjLines, kObjSecondVertex, "v 1 0\0 0"s)), true, {}, 1, 0, 0},
          {"NulBeforeTheKeyword", Join(Replaced(kObjLines, kObjFace, "\0f 1 2 3"s)), false, {kUnique}, 3, 0, 0},
          // No vertex statement: the text fails the format's check.
          {"NulBytesOnly", std::string(4096, '\0'), true, {}, 0, 0, 0},
          // Carriage returns end no line: one vertex statement whose third field runs into the next.
          {"CarriageReturnLineEnds", Join(kObjLines, "\r"), true, {}, 0, 0, 0},
      });
  // clang-format on
}

// ---------------------------------------------------------------------------------------------------------
// STL

const Strings kStlLines = {"solid T",      "facet normal 0 0 1", "outer loop",
                           "vertex 0 0 0", "vertex 1 0 0",       "vertex 0 1 0",
                           "endloop",      "endfacet",           "endsolid T"};
constexpr size_t kStlFirstVertex = 3;

// A binary file whose count is `count`, holding one facet of the corners `corners`.
std::string BinarySTL(uint32_t count, const std::vector<float>& corners) {
  std::string bytes = std::string(80, ' ') + LE32(count) + std::string(12, '\0');
  for (const float c : corners) bytes += LE32(std::bit_cast<uint32_t>(c));
  return bytes + std::string(2, '\0');
}

std::vector<HostileCase> CasesSTL() {
  const std::vector<float> triangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // clang-format off
  return Table(
      MT_STL,
      {
          // Facet counts: a binary file's size must be what its count says, or it is no binary file.
          {"BinaryCount1", BinarySTL(1, triangle), false, {"hostile.stl"}, 3, 1, 3},
          {"BinaryCount0WithOneFacet", BinarySTL(0, triangle), true, {}, 0, 0, 0},
          {"BinaryCount2WithOneFacet", BinarySTL(2, triangle), true, {}, 0, 0, 0},
          {"BinaryCount4294967295WithOneFacet", BinarySTL(0xFFFFFFFF, triangle), true, {}, 0, 0, 0},
          {"BinaryCornersNotNumbers", BinarySTL(1, {nan, 0, 0, inf, 0, 0, 0, -inf, nan}), false, {"hostile.stl"}, 3,
           1, 3},
          // Vertex counts of a facet
          {"FacetOf0Vertices", Join({"solid T", "facet", "outer loop", "endloop", "endfacet", "endsolid"}), true,
           {"T"}, 0, 0, 0},
          {"FacetOf65535Vertices",
           Join(Concat({{"solid T", "facet", "outer loop"}, Strings(65535, "vertex 1 2 3"), {"endloop"}})), true,
           {"T"}, 0, 0, 0},
          // Megabyte lines
          // A text's first facet must come within its first page: after a megabyte name it is no STL file.
          {"MegabyteSolidName", Join(Replaced(kStlLines, 0, "solid " + std::string(kMegabyte, 'N'))), true, {}, 0,
           0, 0},
          {"SolidNameOf4000Bytes", Join(Replaced(kStlLines, 0, "solid " + std::string(4000, 'N'))), false,
           {std::string(255, 'N')}, 3, 1, 3},
          {"MegabyteOfBlanksBetweenWords",
           Join(Replaced(kStlLines, kStlFirstVertex, "vertex" + std::string(kMegabyte, ' ') + "0 0\t0")), false,
           {"T"}, 3, 1, 3},
          // Numbers
          {"FourHundredDigitCoordinate", Join(Replaced(kStlLines, kStlFirstVertex, "vertex " + kFourHundredDigits + " 0 0")),
           false, {"T"}, 3, 1, 3},
          {"FourHundredDigitFraction", Join(Replaced(kStlLines, kStlFirstVertex, "vertex " + kTinyFraction + " 0 0")),
           false, {"T"}, 3, 1, 3},
          // NUL bytes are blanks between words, like every byte up to 32.
          {"NulInsideANumber", Join(Replaced(kStlLines, kStlFirstVertex, "vertex 1\0" "2 0 0"s)), true, {"T"}, 0, 0,
           0},
          {"NulBetweenWords", Join(Replaced(kStlLines, kStlFirstVertex, "\0vertex\0" "0\0" "0 0\0"s)), false, {"T"}, 3,
           1, 3},
          {"NulBytesOnly", std::string(4096, '\0'), true, {}, 0, 0, 0},
          // Carriage returns alone end the lines as well as any blank does.
          {"CarriageReturnLineEnds", Join(kStlLines, "\r"), false, {"T"}, 3, 1, 3},
      });
  // clang-format on
}

// ---------------------------------------------------------------------------------------------------------
// PLY

// The file entry names the mesh after the file; the memory entry is given the same name.
const std::string kHostilePly = "hostile.ply";
const std::string kPlyVertex = "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n";
const std::string kPlyFace = "element face 1\nproperty list uchar int vertex_indices\n";
const std::string kPlyTriangleRows = "0 0 0\n1 0 0\n0 1 0\n";

std::string PlyText(const std::string& declarations, const std::string& rows) {
  return "ply\nformat ascii 1.0\n" + declarations + "end_header\n" + rows;
}

// Little-endian binary: the triangle's three vertices, then `faceRows`.
std::string PlyBinary(const std::string& declarations, const std::string& faceRows) {
  std::string rows;
  for (const Vec3& p : kTriangle) {
    for (const float c : {p.x, p.y, p.z}) {
      const uint32_t bits = std::bit_cast<uint32_t>(c);
      for (int shift = 0; shift < 32; shift += 8) rows += static_cast<char>(bits >> shift & 0xFF);
    }
  }
  return "ply\nformat binary_little_endian 1.0\n" + declarations + "end_header\n" + rows + faceRows;
}

std::vector<HostileCase> CasesPLY() {
  const std::string triangle = "\3" + LE32(0) + LE32(1) + LE32(2);
  // clang-format off
  return Table(
      MT_PLY,
      {
          // Counts that promise more than the file holds
          {"VertexCount4294967295WithThree",
           PlyBinary("element vertex 4294967295\nproperty float x\nproperty float y\nproperty float z\n", ""), true,
           {kHostilePly}, 3, 0, 3},
          {"FaceCount9223372036854775807WithOne",
           PlyBinary(kPlyVertex + "element face 9223372036854775807\nproperty list uchar int vertex_indices\n",
                     triangle), true, {kHostilePly}, 3, 1, 3},
          {"ListCount4294967295WithThree",
           PlyBinary(kPlyVertex + "element face 1\nproperty list uint int vertex_indices\n",
                     LE32(0xFFFFFFFF) + LE32(0) + LE32(1) + LE32(2)), true, {kHostilePly}, 3, 0, 3},
          {"SkippedListCount4294967295",
           PlyBinary(kPlyVertex + "element edge 1\nproperty list uint double ends\n" + kPlyFace,
                     LE32(0xFFFFFFFF) + triangle), true, {kHostilePly}, 3, 0, 3},
          {"RowsOfNoProperty9223372036854775807",
           PlyText(kPlyVertex + "element nothing 9223372036854775807\n" + kPlyFace, kPlyTriangleRows + "3 0 1 2\n"),
           false, {kHostilePly}, 3, 1, 3},
          // Indices just outside the vertices
          {"IndexMinus1", PlyBinary(kPlyVertex + kPlyFace, "\3" + LE32(0) + LE32(1) + LE32(0xFFFFFFFF)), true,
           {kHostilePly}, 3, 0, 3},
          {"IndexVertexCount", PlyText(kPlyVertex + kPlyFace, kPlyTriangleRows + "3 0 1 3\n"), true, {kHostilePly},
           3, 0, 3},
          {"IndexVertexCountMinus1", PlyText(kPlyVertex + kPlyFace, kPlyTriangleRows + "3 0 1 2\n"), false,
           {kHostilePly}, 3, 1, 3},
          {"FourHundredDigitIndex", PlyText(kPlyVertex + kPlyFace, kPlyTriangleRows + "3 0 1 " + kFourHundredDigits),
           true, {kHostilePly}, 3, 0, 3},
          // Numbers and lines
          {"FourHundredDigitCoordinate",
           PlyText(kPlyVertex + kPlyFace, "0 0 0\n" + kFourHundredDigits + " 0 0\n0 1 0\n3 0 1 2\n"), false,
           {kHostilePly}, 3, 1, 3},
          {"FourHundredDigitFraction",
           PlyText(kPlyVertex + kPlyFace, "0 0 0\n" + kTinyFraction + " 0 0\n0 1 0\n3 0 1 2\n"), false,
           {kHostilePly}, 3, 1, 3},
          {"MegabyteCommentAfterTheFormat",
           PlyText("comment " + std::string(kMegabyte, 'c') + "\n" + kPlyVertex + kPlyFace,
                   kPlyTriangleRows + "3 0 1 2\n"), false, {kHostilePly}, 3, 1, 3},
          {"NulBytesBetweenValues", PlyText(kPlyVertex + kPlyFace, "0\0" "0 0\n1 0 0\n0 1 0\n3 0 1 2\n"s), false,
           {kHostilePly}, 3, 1, 3},
          // Headers that cannot be read: nothing is loaded.
          {"MegabyteCommentBeforeTheFormat",
           "ply\ncomment " + std::string(kMegabyte, 'c') + "\nformat ascii 1.0\nend_header\n", true, {}, 0, 0, 0},
          {"HeaderWithoutEnd", "ply\nformat ascii 1.0\n" + kPlyVertex, true, {}, 0, 0, 0},
          {"NulBytesOnly", std::string(4096, '\0'), true, {}, 0, 0, 0},
          {"CarriageReturnLineEnds", "ply\rformat ascii 1.0\r" + kPlyVertex + "end_header\r" + kPlyTriangleRows,
           true, {}, 0, 0, 0},
      });
  // clang-format on
}

// ---------------------------------------------------------------------------------------------------------
// GLTF

namespace gf = gltffiles;

// The box as a binary file whose triangles name the corners of `corners`.
std::string GlbBox(std::vector<uint16_t> corners, gf::Model model = {}) {
  return model.AsGlb(gf::Floats(gf::kCorners) + gf::Shorts(corners));
}

// The box with `accessor` (JSON text) for its positions.
gf::Model WithPositions(const std::string& accessor) {
  gf::Model model;
  model.accessors = accessor + R"(,{"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"})";
  return model;
}

std::vector<HostileCase> CasesGLTF() {
  std::vector<uint16_t> indexMinus1 = gf::kTriangleCorners, indexCount = gf::kTriangleCorners,
                        indexLast = gf::kTriangleCorners;
  indexMinus1[4] = 0xFFFF, indexCount[4] = 8, indexLast[4] = 7;
  gf::Model named;
  named.nodes = R"({"mesh":0,"name":")" + std::string(kMegabyte, 'N') + R"("})";
  gf::Model hugeNumber;
  hugeNumber.nodes = R"({"mesh":0,"translation":[)" + kFourHundredDigits + ",0,0]}";
  gf::Model loop;
  loop.nodes = R"({"mesh":0,"children":[0]})";
  const std::string glb = gf::Model().AsGlb();
  const std::string deep = R"({"asset":{"version":"2.0"},"x":)" + std::string(kMegabyte / 2, '[') +
                           std::string(kMegabyte / 2, ']') + "}";
  const std::string vec3 = R"("componentType":5126,"type":"VEC3")";
  // clang-format off
  return Table(
      MT_GLTF,
      {
          // Indices: one past the vertices fails the mesh whole; the last vertex is fine.
          {"IndexMinus1", GlbBox(indexMinus1), true, {}, 0, 0, 0},
          {"IndexCount", GlbBox(indexCount), true, {}, 0, 0, 0},
          {"IndexCountMinus1", GlbBox(indexLast), false, {"Box"}, 8, 12, 36},
          // Counts, offsets, strides and lengths past what the file holds
          {"AccessorCount4294967295", GlbBox(gf::kTriangleCorners, WithPositions(R"({"bufferView":0,"count":4294967295,)" + vec3 + "}")),
           true, {}, 0, 0, 0},
          {"AccessorOffset18446744073709551615",
           GlbBox(gf::kTriangleCorners, WithPositions(R"({"bufferView":0,"count":8,"byteOffset":18446744073709551615,)" + vec3 + "}")),
           true, {}, 0, 0, 0},
          {"ZerosFor4294967295Positions", GlbBox(gf::kTriangleCorners, WithPositions(R"({"count":4294967295,)" + vec3 + "}")),
           true, {}, 0, 0, 0},
          {"BufferLength4294967295", [] { gf::Model m; m.buffers = R"({"byteLength":4294967295})"; return m.AsGlb(); }(),
           true, {}, 0, 0, 0},
          {"Stride4294967295", [] { gf::Model m; m.bufferViews = R"({"buffer":0,"byteLength":96,"byteStride":4294967295},)"
                                                                  R"({"buffer":0,"byteOffset":96,"byteLength":72})"; return m.AsGlb(); }(),
           true, {}, 0, 0, 0},
          {"ChunkLength4294967295", glb.substr(0, 12) + gf::LE32(0xFFFFFFFF) + glb.substr(16), true, {}, 0, 0, 0},
          {"FileLength0", glb.substr(0, 8) + gf::LE32(0) + glb.substr(12), true, {}, 0, 0, 0},
          // Nodes
          {"NodeItsOwnChild", loop.AsGlb(), true, {"Box"}, 8, 12, 36},
          // Megabyte texts, numbers of hundreds of digits, NUL bytes
          {"MegabyteNodeName", named.AsGlb(), false, {std::string(kMegabyte, 'N')}, 8, 12, 36},
          {"HalfAMillionNestedLists", deep, false, {}, 0, 0, 0},
          // A number past the double range breaks the JSON text: the file fails with that reason.
          {"FourHundredDigitTranslation", hugeNumber.AsGlb(), true, {}, 0, 0, 0},
          {"NulInTheJsonText", gf::Model().AsEmbedded().insert(20, 1, '\0'), true, {}, 0, 0, 0},
          {"MegabyteDataUriOfNoBase64", gf::Model().Json(R"("uri":"data:;base64,)" + std::string(kMegabyte, '!') + R"(","byteLength":168)"),
           true, {}, 0, 0, 0},
      });
  // clang-format on
}

// ---------------------------------------------------------------------------------------------------------
// The test

size_t DrawnVertices(const RecordingSink& sink) {
  size_t n = 0;
  for (const RecordingSink::List& list : sink.Lists()) n += list.VertexCount();
  return n;
}

// Mesh names as a failure shows them: a megabyte name by its start and length.
Strings Shown(const Strings& names) {
  Strings shown;
  for (const std::string& name : names)
    shown.push_back(name.size() <= 40 ? name
                                      : name.substr(0, 40) + "... (" + std::to_string(name.size()) + ")");
  return shown;
}

// What every load must leave, whatever the bytes, and what this row promises.
void ExpectEnd(const HostileCase& c, const ModelState& state, const RecordingSink& sink) {
  const Row& row = c.row;
  EXPECT_EQ(sink.Misuse(), Strings{});
  EXPECT_EQ(sink.Trace().substr(0, 1), "D") << "every load starts by deleting the lists";
  ASSERT_EQ(state.MeshNames.size(), sink.Lists().size());
  EXPECT_EQ(state.MeshCount, static_cast<int32_t>(sink.Lists().size()));
  for (size_t i = 0; i < sink.Lists().size(); ++i)
    EXPECT_EQ(sink.Lists()[i].number, static_cast<int32_t>(i + 1));

  EXPECT_EQ(state.LoadFailed, row.failed);
  EXPECT_EQ(Shown(state.MeshNames), Shown(row.meshes));
  if (row.vertexCount != kAny) {
    EXPECT_EQ(state.VertexCount, row.vertexCount);
  }
  if (row.polygonCount != kAny) {
    EXPECT_EQ(state.PolygonCount, row.polygonCount);
  }
  const size_t drawn = DrawnVertices(sink);
  if (row.drawnVertices != kAny) {
    EXPECT_EQ(drawn, static_cast<size_t>(row.drawnVertices));
  }
  EXPECT_LE(drawn, MostVerticesJustified(c.type, row.bytes));
}

// The first extension of the format's row, in lower case: a file named so is given to the format's
// probe.
std::string FirstExtension(ModelType type) {
  const std::string_view extensions = FormatOf(type)->extensions;
  return LowerCase(extensions.substr(0, extensions.find(' ')));
}

class HostileInput : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, TheMemoryEntryEndsAsTheRowSays) {
  const HostileCase& c = GetParam();
  // A buffer of exactly the file's size, so the address sanitizer sees any read past its end.
  const std::vector<char> exact(c.row.bytes.begin(), c.row.bytes.end());
  ModelState state;
  state.FileName = "hostile." + FirstExtension(c.type);            // as the file entry below knows it
  state.FileName = "hostile." + LowerCase(ModelTypeName(c.type));  // as the file entry names it
  RecordingSink sink(&state.MeshNames);
  ASSERT_NO_THROW(LoadModelFromMemory(c.type, std::string_view(exact.data(), exact.size()), state, sink));
  ExpectEnd(c, state, sink);
}

TEST_P(HostileInput, TheProbeCopesAndTheFileEntryEndsAlike) {
  const HostileCase& c = GetParam();
  TempDir dir("quorvi-hostile");
  const std::string path = dir.Write("hostile." + FirstExtension(c.type), c.row.bytes);

  ModelState probed;
  ModelType detected = MT_NONE;
  ASSERT_NO_THROW(detected = DetectModelType(path, probed));
  EXPECT_TRUE(detected == MT_NONE || detected == c.type);
  EXPECT_FALSE(probed.LoadFailed) << "a probe fails only on a file it cannot read";

  ModelState state;
  RecordingSink sink(&state.MeshNames);
  ASSERT_NO_THROW(LoadModel(c.type, path, state, sink));
  ExpectEnd(c, state, sink);

  ModelState fromMemory;
  RecordingSink memorySink(&fromMemory.MeshNames);
  LoadModelFromMemory(c.type, c.row.bytes, fromMemory, memorySink);
  EXPECT_EQ(sink.Trace(), memorySink.Trace());
  EXPECT_TRUE(SameCalls(sink, memorySink)) << "the file entry compiled other lists";
}

std::string CaseName(const testing::TestParamInfo<HostileCase>& info) {
  return info.param.row.name;
}

INSTANTIATE_TEST_SUITE_P(Format3DS, HostileInput, testing::ValuesIn(Cases3DS()), CaseName);
INSTANTIATE_TEST_SUITE_P(FormatLWO, HostileInput, testing::ValuesIn(CasesLWO()), CaseName);
INSTANTIATE_TEST_SUITE_P(FormatASC, HostileInput, testing::ValuesIn(CasesASC()), CaseName);
INSTANTIATE_TEST_SUITE_P(FormatDXF, HostileInput, testing::ValuesIn(CasesDXF()), CaseName);
INSTANTIATE_TEST_SUITE_P(FormatT3D, HostileInput, testing::ValuesIn(CasesT3D()), CaseName);
INSTANTIATE_TEST_SUITE_P(FormatOBJ, HostileInput, testing::ValuesIn(CasesOBJ()), CaseName);
INSTANTIATE_TEST_SUITE_P(FormatSTL, HostileInput, testing::ValuesIn(CasesSTL()), CaseName);
INSTANTIATE_TEST_SUITE_P(FormatPLY, HostileInput, testing::ValuesIn(CasesPLY()), CaseName);
INSTANTIATE_TEST_SUITE_P(FormatGLTF, HostileInput, testing::ValuesIn(CasesGLTF()), CaseName);
INSTANTIATE_TEST_SUITE_P(FormatLWO2, HostileInput, testing::ValuesIn(CasesLWO2()), CaseName);

// ---------------------------------------------------------------------------------------------------------
// Paths that hold no regular file: every probe and every load entry must refuse them at once. A
// pipe would hold a reader until a writer comes, /dev/zero would never end, and /proc/self/mem is a
// regular file by its type that no one can read from its start, root included.

// A listening socket bound at `path`, closed with the object.
class BoundSocket {
 public:
  explicit BoundSocket(const std::filesystem::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (fd_ < 0 || name.size() >= sizeof address.sun_path) throw std::runtime_error("no socket");
    std::copy(name.begin(), name.end(), address.sun_path);
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot bind " + name);
  }
  ~BoundSocket() { ::close(fd_); }
  BoundSocket(const BoundSocket&) = delete;
  BoundSocket& operator=(const BoundSocket&) = delete;

 private:
  int fd_;
};

TEST(SpecialFiles, NoProbeOrLoadEntryWaitsForThemOrReadsThem) {
  namespace fs = std::filesystem;
  std::vector<std::unique_ptr<BoundSocket>> sockets;
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
  } kinds[] = {
      {"missing", [](const fs::path&) {}},
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"socket", [&](const fs::path& p) { sockets.push_back(std::make_unique<BoundSocket>(p)); }},
      {"directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"symlink loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
      {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"link to /proc/self/mem", [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); }},
  };
  TempDir dir("quorvi-special");
  int made = 0;
  for (const FormatEntry& format : Formats()) {
    const ModelType type = format.type;
    for (const auto& kind : kinds) {
      const fs::path path = dir.Root() / (std::to_string(++made) + "." + FirstExtension(type));
      SCOPED_TRACE(testing::Message() << kind.what << " " << path);
      kind.make(path);

      ModelState probed;
      EXPECT_EQ(DetectModelType(path.string(), probed), MT_NONE);
      EXPECT_TRUE(probed.LoadFailed) << "the probe could not read it";

      ModelState state;
      RecordingSink sink(&state.MeshNames);
      EXPECT_THROW(LoadModel(type, path.string(), state, sink), FileError);
      EXPECT_EQ(sink.Trace(), "") << "refused before any list is touched";
    }
  }
}

}  // namespace
}  // namespace quorvi
