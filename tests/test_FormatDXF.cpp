// Tests of the DXF reader: the probe, the group pairs, the entities and their layer runs, list
// compilation on drawings written here pair by pair, robustness against broken files, the DXF files of
// Debian's data packages and drawings made at run time by an independent DXF writer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "FormatDXF.h"
#include "LoadChecks.h"
#include "RealModelFiles.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace std::string_literals;
using Strings = std::vector<std::string>;
using Points = std::vector<Vec3>;
using Drawn = RecordingSink::Run;  // one polygon as the sink received it

// ---------------------------------------------------------------------------------------------------------
// Drawings built pair by pair

struct Pair {
  int code;
  std::string value;
};
using Pairs = std::vector<Pair>;

Pairs& operator+=(Pairs& a, const Pairs& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Pairs operator+(Pairs a, const Pairs& b) {
  return a += b;
}

std::string Number(float value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Codes right-aligned in three columns, as drawing programs write them.
std::string Text(const Pairs& pairs, std::string_view lineEnd = "\n") {
  std::string text;
  for (const Pair& pair : pairs) {
    const std::string code = std::to_string(pair.code);
    text += std::string(code.size() < 3 ? 3 - code.size() : 0, ' ') + code;
    text += lineEnd;
    text += pair.value;
    text += lineEnd;
  }
  return text;
}

// The coordinate groups of corner `corner` (0 to 3).
Pairs Corner(int corner, Vec3 p) {
  return {{10 + corner, Number(p.x)}, {20 + corner, Number(p.y)}, {30 + corner, Number(p.z)}};
}

Pairs Face(std::string layer, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  return Pairs{{0, "3DFACE"}, {8, layer}} + Corner(0, a) + Corner(1, b) + Corner(2, c) + Corner(3, d);
}

Pairs Vertex(std::string layer, Vec3 p, std::string flags) {
  return Pairs{{0, "VERTEX"}, {8, layer}} + Corner(0, p) + Pairs{{70, flags}};
}

// A plain polyline: the header's own layer and location are written too, and must not matter.
Pairs Polyline(std::string layer, const Points& points, std::string headerLayer = "Header") {
  Pairs pairs = Pairs{{0, "POLYLINE"}, {8, headerLayer}, {66, "1"}} + Corner(0, {}) + Pairs{{70, "8"}};
  for (const Vec3& p : points) pairs += Vertex(layer, p, "32");
  return pairs + Pairs{{0, "SEQEND"}, {8, headerLayer}};
}

// A polyface mesh: its vertex records, then one face record per face with the index values as given
// (four at most: codes 71 to 74).
Pairs Polyface(std::string layer, const Points& points, const std::vector<Strings>& faces,
               std::string faceFlag = "128") {
  Pairs pairs = Pairs{{0, "POLYLINE"}, {8, layer}, {66, "1"}} + Corner(0, {}) + Pairs{{70, "64"}};
  for (const Vec3& p : points) pairs += Vertex(layer, p, "192");
  for (const Strings& indices : faces) {
    pairs += Vertex(layer, {}, faceFlag);
    for (size_t i = 0; i < indices.size(); ++i) pairs.push_back({71 + static_cast<int>(i), indices[i]});
  }
  return pairs + Pairs{{0, "SEQEND"}, {8, layer}};
}

Pairs Line(std::string layer, Vec3 a, Vec3 b) {
  return Pairs{{0, "LINE"}, {8, layer}} + Corner(0, a) + Corner(1, b);
}

// A header with coordinates of its own, which are not part of the model, then the entities section.
Pairs Drawing(const Pairs& entities) {
  const Pairs head = Pairs{{0, "SECTION"}, {2, "HEADER"}, {9, "$EXTMAX"}} + Corner(0, {1000, 1000, 1000}) +
                     Pairs{{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}};
  return head + entities + Pairs{{0, "ENDSEC"}, {0, "EOF"}};
}

// A square in the plane z = 0 from (0, 0) to (2, 2), counter-clockwise seen from +z. Alone, it is
// centred by (-1, -1, 0) and scaled by 999, so its corners land on +-999.
const Vec3 kSquare[] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
const Points kSquareCompiled = {{-999, -999, 0}, {999, -999, 0}, {999, 999, 0}, {-999, 999, 0}};
const Vec3 kUp = {0, 0, kNormalLength};

Pairs Square(std::string layer) {
  return Face(layer, kSquare[0], kSquare[1], kSquare[2], kSquare[3]);
}

// One load of `text`, of the text of `pairs` or of the file at a path into a fresh state, and what it sent.
struct Load : MemoryLoad<LoadModelDXFFromMemory> {
  using MemoryLoad::MemoryLoad;
  explicit Load(const Pairs& pairs) : MemoryLoad(Text(pairs)) {}
  struct FromFile {};
  Load(FromFile, const std::string& path) { LoadModelDXF(path, state, sink); }

  std::vector<Drawn> Polygons() const {
    std::vector<Drawn> runs;
    for (const RecordingSink::List& list : sink.Lists())
      runs.insert(runs.end(), list.runs.begin(), list.runs.end());
    return runs;
  }
};

// Checks what every load must leave, whatever the file: a well-driven sink, one name per list, one
// polygon per run, and a normal exactly for the polygons that have a plane to take it from.
void ExpectConsistent(const Load& load) {
  ExpectWellDrivenSink(load.state, load.sink);
  ExpectPolygonRuns(load.sink);
}

// ---------------------------------------------------------------------------------------------------------
// The probe

TEST(IsValidDXF, LooksForAZeroLineBeforeASectionLineInTheFirst255Bytes) {
  // A comment pair long enough to push the section mark to the end of the probed bytes.
  const auto padded = [](size_t markEnd) {
    const std::string mark = "0\nSECTION";
    return "999\n" + std::string(markEnd - mark.size() - 5, 'c') + "\n" + mark + "\n2\nENTITIES\n";
  };
  const struct {
    const char* what;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"CR LF", "0\r\nSECTION\r\n2\r\nHEADER\r\n", true},
      {"CR LF, code right-aligned", "  0\r\nSECTION\r\n", true},
      {"bare LF", "  0\nSECTION\n", true},
      {"any letter case", "0\nSeCtIoN\n", true},
      {"spaces anywhere", " 0 \r\n SEC TION \r\n", true},
      {"after a comment", "999\r\nwritten by hand\r\n  0\r\nSECTION\r\n", true},
      {"ending at byte 255", padded(255), true},
      {"ending at byte 256", padded(256), false},
      {"a NUL byte before it", "\0  0\nSECTION\n"s, false},
      {"a tab is not removed", "0\t\nSECTION\n", false},
      {"an empty line between", "0\n\nSECTION\n", false},
      {"no zero line", "SECTION\n", false},
      {"empty", "", false},
      {"binary DXF", "AutoCAD Binary DXF\r\n\x1A\0"s, false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModelState state;
    EXPECT_EQ(IsValidDXF(dir.Write("drawing.dxf", c.bytes), state), c.valid);
    EXPECT_FALSE(state.LoadFailed);
  }
}

TEST(IsValidDXF, DetectionUsesItForTheDXFExtension) {
  TempDir dir;
  ModelState state;
  EXPECT_EQ(DetectModelType(dir.Write("a.DXF", "0\nSECTION\n"), state), MT_DXF);
  EXPECT_EQ(DetectModelType(dir.Write("b.dxf", "0\nSECTION\n"), state), MT_DXF);
  EXPECT_EQ(DetectModelType(dir.Write("c.dxf", "hello\n"), state), MT_NONE);
  EXPECT_FALSE(state.LoadFailed);
}

// ---------------------------------------------------------------------------------------------------------
// 3D faces

TEST(LoadModelDXF, OneFaceOnLayer0GivesOneMeshOfOneQuad) {
  const Load load(Drawing(Square("0")));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, Strings{"0"});
  EXPECT_EQ(load.state.MeshCount, 1);
  EXPECT_EQ(load.state.PolygonCount, 1);
  EXPECT_EQ(load.state.VertexCount, 4);
  EXPECT_EQ(load.sink.Trace(), "DLBNVVVVEX");
  EXPECT_EQ(load.Polygons(), (std::vector<Drawn>{{Primitive::Polygon, {kUp}, kSquareCompiled}}));
  // The header's coordinates are not part of the model.
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-1, -1, 0}));
  EXPECT_EQ(load.state.ModelScale, 999);
}

TEST(LoadModelDXF, ATriangularFaceStillHasFourCorners) {
  const Load load(Drawing(Face("0", kSquare[0], kSquare[1], kSquare[2], kSquare[2])));
  ExpectConsistent(load);
  EXPECT_EQ(load.state.VertexCount, 4);
  EXPECT_EQ(load.state.PolygonCount, 1);
  const Points vertices = load.Polygons().at(0).vertices;
  EXPECT_EQ(vertices,
            (Points{kSquareCompiled[0], kSquareCompiled[1], kSquareCompiled[2], kSquareCompiled[2]}));
}

TEST(LoadModelDXF, CornersNotGivenKeepTheirLastValueAndStartAtZero) {
  // The first face gives only corners 1 to 3: corner 0 has never been set. The second face gives only
  // corner 0 and inherits corners 1 to 3 from the first.
  const Pairs first =
      Pairs{{0, "3DFACE"}, {8, "0"}} + Corner(1, {2, 0, 0}) + Corner(2, {2, 2, 0}) + Corner(3, {0, 2, 0});
  const Pairs second = Pairs{{0, "3DFACE"}, {8, "0"}} + Corner(0, {4, 4, 0});
  const Load load(Drawing(first + second));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  const std::vector<Drawn> runs = load.Polygons();
  ASSERT_EQ(runs.size(), 2u);
  // Only given corners widen the bounds: x and y run from 0 to 4, z stays 0, so the corner that was never
  // given is told apart from the others.
  const auto compiled = [&](Vec3 p) { return TransformVertex(load.state, p); };
  EXPECT_EQ(runs[0].vertices,
            (Points{compiled({0, 0, 0}), compiled({2, 0, 0}), compiled({2, 2, 0}), compiled({0, 2, 0})}));
  EXPECT_EQ(runs[1].vertices,
            (Points{compiled({4, 4, 0}), compiled({2, 0, 0}), compiled({2, 2, 0}), compiled({0, 2, 0})}));
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-2, -2, 0}));
}

// ---------------------------------------------------------------------------------------------------------
// Polylines and polyface meshes

const Points kPentagon = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}};
const Points kTetrahedron = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};

TEST(LoadModelDXF, APlainPolylineIsOnePolygonOfAllItsVertices) {
  const Load load(Drawing(Polyline("Outline", kPentagon)));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, Strings{"Outline"});
  EXPECT_EQ(load.state.VertexCount, 5);
  EXPECT_EQ(load.state.PolygonCount, 1);
  Points expected;
  for (const Vec3& p : kPentagon) expected.push_back(TransformVertex(load.state, p));
  EXPECT_EQ(load.Polygons(), (std::vector<Drawn>{{Primitive::Polygon, {kUp}, expected}}));
}

TEST(LoadModelDXF, APolyfaceMeshGivesOnlyItsFaceRecords) {
  const Load load(Drawing(
      Polyface("Mesh", kTetrahedron, {{"1", "3", "2"}, {"1", "2", "4"}, {"1", "4", "3"}, {"2", "3", "4"}})));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, Strings{"Mesh"});
  EXPECT_EQ(load.state.PolygonCount, 4);
  EXPECT_EQ(load.state.VertexCount, 12);
  const std::vector<Drawn> runs = load.Polygons();
  ASSERT_EQ(runs.size(), 4u);
  const auto compiled = [&](size_t i) { return TransformVertex(load.state, kTetrahedron[i]); };
  EXPECT_EQ(runs[0].vertices, (Points{compiled(0), compiled(2), compiled(1)}));
  EXPECT_EQ(runs[3].vertices, (Points{compiled(1), compiled(2), compiled(3)}));
  // The first face looks down -z.
  ASSERT_EQ(runs[0].normals.size(), 1u);
  EXPECT_EQ(runs[0].normals[0], (Vec3{0, 0, -kNormalLength}));
}

TEST(LoadModelDXF, FaceIndicesPickVerticesByTheirMagnitude) {
  const struct {
    const char* what;
    Strings indices;
    std::vector<size_t> picked;  // positions in kTetrahedron, from 0
  } cases[] = {
      {"3 and -3 are the same vertex", {"1", "-3", "3"}, {0, 2, 2}},
      {"leading spaces", {"     1", "  2", "4"}, {0, 1, 3}},
      {"a plus sign", {"+4", "3", "2"}, {3, 2, 1}},
      {"four indices", {"1", "2", "3", "4"}, {0, 1, 2, 3}},
      {"0 names no vertex", {"1", "0", "2", "3"}, {0, 1, 2}},
      {"past the last vertex", {"5", "1", "2", "3"}, {0, 1, 2}},
      {"negative past the last vertex", {"1", "-7", "2", "3"}, {0, 1, 2}},
      {"the largest 32-bit magnitudes", {"2147483647", "-2147483648", "1", "2"}, {0, 1}},
      // Past 32 bits, however their low bits look.
      {"past 32 bits", {"9999999999", "1", "-4294967298", "2"}, {0, 1}},
      {"past 32 bits, low bits of a vertex", {"1", "4294967298", "2", "-4294967299"}, {0, 1}},
      {"past 64 bits", {"1", "99999999999999999999", "-18446744073709551617", "3"}, {0, 2}},
      {"none valid", {"0", "9"}, {}},
      {"no index at all", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A plain polyline beside the mesh fixes the bounds, whatever vertices the face picks.
    const Load load(Drawing(Polyline("Frame", kTetrahedron) + Polyface("Mesh", kTetrahedron, {c.indices})));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, (Strings{"Frame", "Mesh"}));
    EXPECT_EQ(load.state.PolygonCount, 2);
    EXPECT_EQ(load.state.VertexCount, static_cast<int32_t>(4 + c.picked.size()));
    Points expected;
    for (const size_t i : c.picked) expected.push_back(TransformVertex(load.state, kTetrahedron[i]));
    EXPECT_EQ(load.Polygons().at(1).vertices, expected);
  }
}

TEST(LoadModelDXF, OnlyTheExactFlag128MakesAFaceRecord) {
  // With a padded or other flag the face records are plain vertices at their own location (0, 0, 0),
  // and at SEQEND the whole vertex list becomes one polygon.
  for (const std::string& flag : {"   128"s, "128 "s, "0128"s, "129"s}) {
    SCOPED_TRACE(flag);
    const Load load(Drawing(Polyface("Mesh", kTetrahedron, {{"1", "2", "3"}, {"2", "3", "4"}}, flag)));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.PolygonCount, 1);
    EXPECT_EQ(load.state.VertexCount, 6);
    Points expected;
    for (const Vec3& p : kTetrahedron) expected.push_back(TransformVertex(load.state, p));
    expected.push_back(TransformVertex(load.state, {}));
    expected.push_back(TransformVertex(load.state, {}));
    EXPECT_EQ(load.Polygons().at(0).vertices, expected);
  }
}

TEST(LoadModelDXF, FlagsAndIndicesOfOtherEntitiesAreIgnored) {
  // A face with a 128 flag and index groups, and indices in a vertex that is not a face record.
  const Pairs face = Square("0") + Pairs{{70, "128"}, {71, "1"}, {72, "junk"}};
  const Pairs polyline = Pairs{{0, "POLYLINE"}, {8, "0"}, {70, "128"}, {71, "2"}} +
                         Vertex("0", {1, 1, 0}, "32") + Pairs{{71, "junk"}, {0, "SEQEND"}};
  const Load load(Drawing(face + polyline));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.PolygonCount, 2);
  EXPECT_EQ(load.state.VertexCount, 5);
  EXPECT_EQ(load.sink.Trace(), "DLBNVVVVEBVEX");
}

TEST(LoadModelDXF, PolygonsWithoutAPlaneGetNoNormal) {
  const struct {
    const char* what;
    Pairs entities;
    std::string trace;
  } cases[] = {
      {"a polyline of two vertices", Polyline("0", {{0, 0, 0}, {1, 1, 1}}), "DLBVVEX"},
      {"a polyline of one vertex", Polyline("0", {{1, 1, 1}}), "DLBVEX"},
      {"a polyline of no vertex", Polyline("0", {}), "DLBEX"},
      {"a face record of two indices", Polyface("0", kTetrahedron, {{"1", "2"}}), "DLBVVEX"},
      {"a face record of no valid index", Polyface("0", kTetrahedron, {{"0"}}), "DLBEX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Drawing(c.entities));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.PolygonCount, 1);
    EXPECT_EQ(load.sink.Trace(), c.trace);
  }
}

TEST(LoadModelDXF, OnlySEQENDCompletesAPolyline) {
  // Cut before SEQEND, by the end of the section or of the file: the vertices are dropped.
  const Pairs open = Pairs{{0, "POLYLINE"}, {8, "0"}} + Vertex("0", {1, 0, 0}, "32") +
                     Vertex("0", {0, 1, 0}, "32") + Vertex("0", {0, 0, 1}, "32");
  const Pairs head = {{0, "SECTION"}, {2, "ENTITIES"}};
  for (const Pairs& pairs : {head + Square("0") + open + Pairs{{0, "ENDSEC"}}, head + Square("0") + open}) {
    const Load load(pairs);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.PolygonCount, 1);
    EXPECT_EQ(load.sink.Trace(), "DLBNVVVVEX");
  }
}

TEST(LoadModelDXF, EachPolylineStartsWithoutTheVerticesAndFacesOfTheOneBefore) {
  const Load load(
      Drawing(Polyface("0", kTetrahedron, {{"1", "2", "3"}}) + Polyline("0", {{5, 5, 5}, {6, 6, 6}})));
  ExpectConsistent(load);
  EXPECT_EQ(load.state.PolygonCount, 2);
  EXPECT_EQ(load.state.VertexCount, 3 + 2);
  EXPECT_EQ(load.sink.Trace(), "DLBNVVVEBVVEX");
}

// ---------------------------------------------------------------------------------------------------------
// Layer runs

TEST(LoadModelDXF, ARunOfPolygonsOnOneLayerIsOneMesh) {
  const struct {
    const char* what;
    Pairs entities;
    Strings names;
    std::vector<size_t> polygons;
  } cases[] = {
      {"layers A A B A", Square("A") + Square("A") + Square("B") + Square("A"), {"A", "B", "A"}, {2, 1, 1}},
      {"one layer",
       Square("L") + Polyline("L", kPentagon) + Polyface("L", kTetrahedron, {{"1", "2", "3"}}),
       {"L"},
       {3}},
      {"a polyline takes the layer of its vertices",
       Square("A") + Polyline("B", kPentagon, "A") + Square("A"),
       {"A", "B", "A"},
       {1, 1, 1}},
      {"layer names are compared exactly",
       Square("a") + Square("A") + Square("A "),
       {"a", "A", "A "},
       {1, 1, 1}},
      {"no layer at all", {{0, "3DFACE"}, {0, "3DFACE"}}, {""}, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Drawing(c.entities));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, c.names);
    EXPECT_EQ(load.PolygonsPerList(), c.polygons);
  }
}

TEST(LoadModelDXF, PolygonsBeforeTheFirstLayerNameJoinItsRun) {
  const Pairs unnamed = {{0, "3DFACE"}, {10, "5"}, {0, "3DFACE"}};
  const Load load(Drawing(unnamed + Square("A") + Square("B")));
  ExpectConsistent(load);
  EXPECT_EQ(load.state.MeshNames, (Strings{"A", "B"}));
  EXPECT_EQ(load.PolygonsPerList(), (std::vector<size_t>{3, 1}));
}

TEST(LoadModelDXF, TheLayersOfOtherEntitiesDoNotSplitARun) {
  // Lines, polyline headers and SEQENDs on other layers between the faces of layer A.
  const Load load(Drawing(Square("A") + Line("Dim", {0, 0, 0}, {1, 1, 1}) +
                          Polyline("A", kPentagon, "Other") + Square("A")));
  ExpectConsistent(load);
  EXPECT_EQ(load.state.MeshNames, Strings{"A"});
  EXPECT_EQ(load.PolygonsPerList(), std::vector<size_t>{3});
}

// ---------------------------------------------------------------------------------------------------------
// Bounds

TEST(LoadModelDXF, ADrawingOfLinesOnlyHasBoundsButNoMesh) {
  const Load load(Drawing(Line("0", {10, -5, 0}, {30, 5, 2}) + Line("0", {20, 0, 1}, {20, 0, 1})));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.sink.Trace(), "D");
  EXPECT_EQ(load.state.MeshCount, 0);
  EXPECT_EQ(load.state.VertexCount, 0);
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-20, 0, -1}));
  EXPECT_EQ(load.state.ModelExtent, 10);
}

TEST(LoadModelDXF, EveryCoordinateOfTheSectionWidensTheBounds) {
  const struct {
    const char* what;
    Pairs extra;
  } cases[] = {
      {"a circle", Pairs{{0, "CIRCLE"}, {8, "0"}} + Corner(0, {-8, 1, 1}) + Pairs{{40, "100"}}},
      {"a polyline header", Pairs{{0, "POLYLINE"}, {8, "0"}} + Corner(0, {-8, 1, 1})},
      {"a corner 3 of a line", Pairs{{0, "LINE"}} + Corner(3, {-8, 1, 1})},
      {"an entity with no name", Pairs{{0, "MYSTERY"}} + Corner(2, {-8, 1, 1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Drawing(Square("0") + c.extra));
    ExpectConsistent(load);
    EXPECT_EQ(load.state.PolygonCount, 1);
    // x from -8 to 2, y from 0 to 2, z from 0 to 1.
    EXPECT_EQ(load.state.ModelCenter, (Vec3{3, -1, -0.5f}));
    EXPECT_EQ(load.state.ModelExtent, 5);
  }
}

TEST(LoadModelDXF, CoordinatesMayHaveSpacesAroundThem) {
  const Pairs face =
      Pairs{{0, "3DFACE"}, {8, "0"},   {10, "  0.0  "}, {20, "0"}, {30, " 0"}, {11, "2.0 "},  {21, "0.0"},
            {31, "0"},     {12, "+2"}, {22, "2e0"},     {32, "0"}, {13, ".0"}, {23, "   2."}, {33, "-0"}};
  const Load load(Drawing(face));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.Polygons().at(0).vertices, kSquareCompiled);
}

// ---------------------------------------------------------------------------------------------------------
// The section

TEST(LoadModelDXF, OnlyTheValueMarksTheSectionWhateverItsCode) {
  const Pairs textBeforeEntities = {{0, "TEXT"}, {1, "ENTITIES"}};
  const struct {
    const char* what;
    Pairs pairs;
    std::vector<size_t> polygons;
  } cases[] = {
      {"a text ENTITIES in the header starts the entities",
       Pairs{{0, "SECTION"}, {2, "HEADER"}} + textBeforeEntities + Square("Early") + Pairs{{0, "ENDSEC"}},
       {1}},
      {"a text ENDSEC ends them",
       Drawing(Square("A") + Pairs{{0, "TEXT"}, {1, "ENDSEC"}} + Square("B")),
       {1}},
      {"an ENDSEC under code 8 ends them",
       Drawing(Square("A") + Pairs{{0, "3DFACE"}, {8, "ENDSEC"}} + Square("B")),
       {2}},
      {"the pairs before ENTITIES are not entities",
       Square("Header") + Pairs{{0, "SECTION"}, {2, "ENTITIES"}} + Square("A") + Pairs{{0, "ENDSEC"}},
       {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(c.pairs);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.PolygonsPerList(), c.polygons);
  }
}

TEST(LoadModelDXF, KeywordsAreCaseSensitive) {
  const struct {
    const char* what;
    Pairs pairs;
    bool failed;
    int32_t polygons;
  } cases[] = {
      {"entities", Pairs{{0, "SECTION"}, {2, "entities"}} + Square("0") + Pairs{{0, "ENDSEC"}}, true, 0},
      {"3dface", Drawing(Square("0") + Pairs{{0, "3dface"}, {8, "0"}} + Corner(0, {1, 1, 1})), false, 1},
      {"polyline, vertex and seqend",
       Drawing(Pairs{{0, "polyline"}, {0, "vertex"}} + Corner(0, {1, 1, 1}) + Pairs{{0, "seqend"}}), false,
       0},
      {"endsec", Drawing(Square("0") + Pairs{{0, "endsec"}} + Square("0")), false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(c.pairs);
    ExpectConsistent(load);
    EXPECT_EQ(load.state.LoadFailed, c.failed);
    EXPECT_EQ(load.state.PolygonCount, c.polygons);
  }
}

TEST(LoadModelDXF, WithoutAnEntitiesSectionNothingIsRead) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"no section at all", Text(Square("0"))},
      {"ENTITIES as the last pair", Text(Square("0") + Pairs{{0, "SECTION"}, {2, "ENTITIES"}})},
      {"ENTITIES as the last line", Text(Square("0")) + "  0\nSECTION\n  2\nENTITIES"},
      {"empty file", ""},
      {"only a Ctrl-Z before the section", "\x1A" + Text(Drawing(Square("0")))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(c.text);
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_EQ(load.sink.Trace(), "D");
    EXPECT_EQ(load.state.PolygonCount, 0);
    // Nothing of the file widened the bounds.
    EXPECT_EQ(load.state.ModelExtent, -kBoundsSentinel);
  }
}

TEST(LoadModelDXF, TheEntityInProgressIsCompletedAtTheEndOfTheSectionOrFile) {
  const Pairs head = {{0, "SECTION"}, {2, "ENTITIES"}};
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"ENDSEC", Text(head + Square("0") + Pairs{{0, "ENDSEC"}})},
      {"the end of the file", Text(head + Square("0"))},
      {"a Ctrl-Z", Text(head + Square("0")) + "\x1A" + Text(Square("1"))},
      {"a last line without a line end",
       Text(head + Square("0")).substr(0, Text(head + Square("0")).size() - 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(c.text);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"0"});
    EXPECT_EQ(load.Polygons(), (std::vector<Drawn>{{Primitive::Polygon, {kUp}, kSquareCompiled}}));
  }
}

TEST(LoadModelDXF, LineEndsDoNotMatter) {
  const Pairs drawing =
      Drawing(Square("A") + Polyface("B", kTetrahedron, {{"1", "2", "3"}}) + Polyline("C", kPentagon));
  const Load lf(Text(drawing, "\n"));
  EXPECT_EQ(lf.state.MeshNames, (Strings{"A", "B", "C"}));
  for (const std::string_view lineEnd : {"\r\n", "\n\r", "\r\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(lineEnd)));
    const Load load(Text(drawing, lineEnd));
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, lf.state.MeshNames);
    EXPECT_EQ(load.sink.Lists(), lf.sink.Lists());
  }
}

// ---------------------------------------------------------------------------------------------------------
// Broken pairs and numbers

TEST(LoadModelDXF, ABadCodeLineFailsButTheNextLineIsReadAsACode) {
  // The bad line stands where a code should be; the 0 after it is read as the next code, so the face
  // that follows is read as written.
  const std::string text = Text(Pairs{{0, "SECTION"}, {2, "ENTITIES"}} + Square("A")) + "not a code\n" +
                           Text(Square("B") + Pairs{{0, "ENDSEC"}});
  const Load load(text);
  ExpectConsistent(load);
  EXPECT_TRUE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, (Strings{"A", "B"}));
  EXPECT_EQ(load.PolygonsPerList(), (std::vector<size_t>{1, 1}));
}

TEST(LoadModelDXF, AfterABadCodeLineThePreviousPairIsAppliedAgain) {
  // The pair before the bad line is a face's start: applied again, it completes one more face.
  const std::string text = Text(Pairs{{0, "SECTION"}, {2, "ENTITIES"}} + Square("A") + Pairs{{0, "3DFACE"}}) +
                           "x\n" + Text(Pairs{{8, "A"}, {0, "ENDSEC"}});
  const Load load(text);
  ExpectConsistent(load);
  EXPECT_TRUE(load.state.LoadFailed);
  EXPECT_EQ(load.state.PolygonCount, 3);
}

TEST(LoadModelDXF, CodesAreTrimmedAndTakenModulo65536) {
  // Spellings of code 8 (the layer) and of code 12 (the third corner's x), however large.
  const struct {
    const char* layerCode;
    const char* cornerCode;
  } cases[] = {
      {"65544", "-65524"},
      {"4294967304", "-4294967284"},
      {"18446744073709551624", "-18446744073709551604"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layerCode);
    const std::string text = Text(Pairs{{0, "SECTION"}, {2, "ENTITIES"}}) + "\t0 \n3DFACE\n" + c.layerCode +
                             "\nA\n" + Text(Corner(0, {0, 0, 0}) + Corner(1, {2, 0, 0})) + c.cornerCode +
                             "\n2\n" +
                             Text(Pairs{{22, "2"}, {32, "0"}} + Corner(3, {0, 2, 0}) + Pairs{{0, "ENDSEC"}});
    const Load load(text);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"A"});
    EXPECT_EQ(load.Polygons().at(0).vertices, kSquareCompiled);
  }
}

TEST(LoadModelDXF, ABrokenNumberEndsTheParseAndKeepsOnlyTheClosedRuns) {
  const struct {
    const char* what;
    Pairs broken;  // an entity that follows a face on layer B
  } cases[] = {
      {"a word for a coordinate", {{0, "3DFACE"}, {20, "abc"}}},
      {"a comma as decimal separator", {{0, "LINE"}, {30, "1,5"}}},
      {"trailing characters", {{0, "3DFACE"}, {11, "1.5x"}}},
      {"an empty coordinate", {{0, "CIRCLE"}, {13, ""}}},
      {"a hexadecimal coordinate", {{0, "3DFACE"}, {10, "0x10"}}},
      {"a tab before a coordinate", {{0, "3DFACE"}, {10, "\t1"}}},
      {"a space after a face index", Polyface("B", kTetrahedron, {{"1", "2 "}})},
      {"a fractional face index", Polyface("B", kTetrahedron, {{"1.0"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The run of A is closed when B's layer is read; B's face is completed by the broken entity, but its
    // run is never closed.
    const Load load(Drawing(Square("A") + Square("B") + c.broken + Square("B")));
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"A"});
    EXPECT_EQ(load.state.PolygonCount, 2);
  }
}

TEST(LoadModelDXF, AFileEndingAfterACodeLineReadsAnEmptyValue) {
  const std::string start = Text(Pairs{{0, "SECTION"}, {2, "ENTITIES"}} + Square("A"));
  const struct {
    const char* what;
    std::string lastCode;
    bool failed;
    int32_t polygons;
  } cases[] = {
      {"code 0 starts no entity", "  0", false, 1},
      {"code 10 has no number", " 10", true, 0},
      {"code 999 is ignored", "999\n", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(start + c.lastCode);
    ExpectConsistent(load);
    EXPECT_EQ(load.state.LoadFailed, c.failed);
    EXPECT_EQ(load.state.PolygonCount, c.polygons);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Counters, files and failures

TEST(LoadModelDXF, CountersAddUpAcrossLoadsWithoutReset) {
  ModelState state;
  RecordingSink sink(&state.MeshNames);
  Load::Into(Text(Drawing(Square("One"))), state, sink);
  Load::Into(Text(Drawing(Square("Two") + Polyline("Three", kPentagon))), state, sink);
  EXPECT_EQ(state.MeshCount, 3);
  EXPECT_EQ(state.VertexCount, 4 + 4 + 5);
  EXPECT_EQ(state.PolygonCount, 3);
  EXPECT_EQ(state.MeshNames, (Strings{"One", "Two", "Three"}));
  EXPECT_EQ(sink.Trace(),
            "DLBNVVVVEX"
            "DLBNVVVVEXLBNVVVVVEX");
  ASSERT_EQ(sink.Lists().size(), 3u);
  EXPECT_EQ(sink.Lists()[2].number, 3);
  EXPECT_EQ(sink.Lists()[2].name, "Three");
}

TEST(LoadModelDXF, AFailureWhileCompilingClosesTheListAndLaterLayersGetNone) {
  using Kind = RecordingSink::Kind;
  ExpectCompileFailures<Load>(
      {Text(Drawing(Square("First") + Square("First") + Square("Second"))), "First", 3},
      {
          // the polygon and the list are closed before the load gives up
          {Kind::Vertex, 6, "DLBNVVVVEBNVVEX"},
          {Kind::Begin, 2, "DLBNVVVVEBX"},
          {Kind::Normal, 1, "DLBNEX"},
          {Kind::EndList, 1, "DLBNVVVVEBNVVVVEX"},
      });
}

// ---------------------------------------------------------------------------------------------------------
// Broken files

// A drawing with every kind of pair the reader acts on.
std::string EveryKindOfPair() {
  return Text(Drawing(Square("A") + Line("A", {1, 1, 1}, {3, 3, 3}) +
                      Polyline("B", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                      Polyface("C", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{"1", "-2", "3"}})),
              "\r\n");
}

TEST(LoadModelDXF, EveryPrefixOfAFileLoadsSafely) {
  const std::string whole = EveryKindOfPair();
  ForEveryPrefix(whole, [](std::string_view text) { ExpectConsistent(Load(text)); });
  EXPECT_EQ(Load(whole).state.MeshNames, (Strings{"A", "B", "C"}));
}

TEST(LoadModelDXF, EveryCorruptedByteLoadsSafely) {
  ForEveryCorruptedByte(EveryKindOfPair(), {'\0', '\n', '\r', '\x1A', ' ', '-', '0', '9', 'E', '\xFF'},
                        [](std::string_view text) { ExpectConsistent(Load(text)); });
}

TEST(LoadModelDXF, LongAndManyLinesLoad) {
  // A layer name of a megabyte, and thousands of faces alternating between two layers.
  const std::string longName(1 << 20, 'L');
  Pairs entities = Square(longName);
  for (int i = 0; i < 5000; ++i) entities += Square(i % 2 == 0 ? "Even" : "Odd");
  const Load load(Drawing(entities));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshCount, 5001);
  EXPECT_EQ(load.state.MeshNames.front(), longName);
  EXPECT_EQ(load.state.PolygonCount, 5001);
}

// ---------------------------------------------------------------------------------------------------------
// Real files

class RealFiles : public testing::TestWithParam<ModelPackage> {};

TEST_P(RealFiles, EveryDXFFileLoads) {
  const ModelPackage& package = GetParam();
  if (!std::filesystem::is_directory(package.directory)) {
    GTEST_SKIP() << package.name << " is not installed (scripts/deps installs it)";
  }
  for (const std::string& path : FindModelFiles(package.directory, "DXF")) {
    SCOPED_TRACE(path);
    ModelState state;
    ASSERT_EQ(DetectModelType(path, state), MT_DXF);
    const Load load(Load::FromFile{}, path);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
  }
}

INSTANTIATE_TEST_SUITE_P(DebianPackages, RealFiles, testing::ValuesIn(kModelPackages),
                         [](const testing::TestParamInfo<ModelPackage>& testInfo) {
                           std::string name = testInfo.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// What some of those files hold, counted in their entities sections.
TEST(RealDXFDrawings, GiveTheMeshesTheirEntitiesMake) {
  const struct {
    const char* path;
    Strings meshes;
    int32_t polygons, vertices;
    const char* why;
  } drawings[] = {
      {"/usr/share/assimp/models/DXF/PinkEggFromLW.dxf", {"0"}, 288, 4 * 288, "288 faces on layer 0"},
      {"/usr/share/assimp/models/DXF/lineTest.dxf", {"1"}, 2, 8, "two faces and a line on layer 1"},
      {"/usr/share/assimp/models/DXF/issue_2229.dxf",
       {"0"},
       4,
       2058,
       "four polyface meshes whose face flags are written \"   128\": so each is one polygon of all its "
       "vertex records, 2058 in all"},
      {"/usr/share/assimp/models/DXF/wuson.dxf",
       {},
       0,
       0,
       "its meshes are in a block that the entities section only inserts, at the origin"},
  };
  for (const auto& drawing : drawings) {
    SCOPED_TRACE(drawing.path);
    if (!std::filesystem::exists(drawing.path)) {
      GTEST_SKIP() << drawing.path << " is missing (scripts/deps installs assimp-testmodels)";
    }
    SCOPED_TRACE(drawing.why);
    const Load load(Load::FromFile{}, drawing.path);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, drawing.meshes);
    EXPECT_EQ(load.state.PolygonCount, drawing.polygons);
    EXPECT_EQ(load.state.VertexCount, drawing.vertices);
  }
}

// Drawings written at run time by ezdxf (Debian's python3-ezdxf), an independent DXF writer, through
// tests/write_dxf_drawings.py, which says what they hold. Debian's interpreter is the one that sees
// Debian's Python packages.
constexpr const char* kPython = "/usr/bin/python3";
constexpr int kWriterMissing = 77;

class WrittenDXFDrawings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const std::string script = (std::filesystem::path(QUORVI_TESTS_DIR) / "write_dxf_drawings.py").string();
    const std::string command = std::string(kPython) + " '" + script + "' '" + dir_->Path() + "'";
    status_ = std::filesystem::exists(kPython) ? std::system(command.c_str()) : -1;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (status_ == -1) GTEST_SKIP() << kPython << " is missing";
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == kWriterMissing) {
      GTEST_SKIP() << "python3-ezdxf is not installed (scripts/deps installs it)";
    }
    ASSERT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0) << "the drawing writer failed: " << status_;
  }
  static std::string PathOf(const char* name) { return dir_->Path() + "/" + name; }

 private:
  static inline TempDir* dir_ = nullptr;
  static inline int status_ = -1;
};

TEST_F(WrittenDXFDrawings, LoadWithTheirLayersAndBounds) {
  for (const char* name : {"drawing-lf.dxf", "drawing-crlf.dxf"}) {
    SCOPED_TRACE(name);
    ModelState state;
    ASSERT_EQ(DetectModelType(PathOf(name), state), MT_DXF);
    const Load load(Load::FromFile{}, PathOf(name));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, (Strings{"Faces", "Mesh", "Outline"}));
    // The cube's six quads; the pyramid's four triangles and its square base; the outline's four points.
    EXPECT_EQ(load.PolygonsPerList(), (std::vector<size_t>{6, 5, 1}));
    EXPECT_EQ(load.state.PolygonCount, 12);
    EXPECT_EQ(load.state.VertexCount, 24 + 4 * 3 + 4 + 4);
    // The line reaches x = -8; the outline y = 6; the cube and the pyramid z = 2.
    EXPECT_EQ(load.state.ModelCenter, (Vec3{1, -3, -1}));
    EXPECT_EQ(load.state.ModelExtent, 7);
    // The pyramid's apex (5, 1, 2) is one of its vertices.
    const Vec3 apex = TransformVertex(load.state, {5, 1, 2});
    const Points& pyramid = load.sink.Lists().at(1).runs.at(0).vertices;
    EXPECT_NE(std::find(pyramid.begin(), pyramid.end(), apex), pyramid.end());
    for (const Drawn& run : load.Polygons()) {
      ASSERT_EQ(run.normals.size(), 1u);
      const Vec3 n = run.normals[0];
      EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), kNormalLength, 1e-7);
    }
  }
}

}  // namespace
}  // namespace quorvi
