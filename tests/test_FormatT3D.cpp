// Tests of the T3D reader: the probe, the line walk, vertex lines, polygon closing and list compilation on
// polygon lists written here the way a level editor exports brushes, and robustness against broken files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FormatT3D.h"
#include "LoadChecks.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace std::string_literals;
using Lists = std::vector<RecordingSink::List>;
using Strings = std::vector<std::string>;
using Points = std::vector<Vec3>;

// ---------------------------------------------------------------------------------------------------------
// Fixtures

// A square in the plane z = 0, counter-clockwise seen from +z, and a clockwise triangle over the same
// corners. Together they span x from 9 to 11 and y from -1 to 1, so they are compiled with the centre
// (-10, 0, 0) and the scale 999, and their corners land on +-999.
const Points kSquare = {{9, -1, 0}, {11, -1, 0}, {11, 1, 0}, {9, 1, 0}};
const Points kSquareCompiled = {{-999, -999, 0}, {999, -999, 0}, {999, 999, 0}, {-999, 999, 0}};
const Points kTriangle = {{9, -1, 0}, {9, 1, 0}, {11, 1, 0}};
const Points kTriangleCompiled = {{-999, -999, 0}, {-999, 999, 0}, {999, 999, 0}};
constexpr float kN = kNormalLength;
const Vec3 kUp = {0, 0, kN};
const Vec3 kDown = {0, 0, -kN};

// Points far from the square: had they been used, the bounds would have moved a long way.
const Points kFar = {{500, 500, 500}, {501, 500, 500}, {500, 501, 500}};

// "+00128.000000": the fixed-width signed form editors write coordinates in.
std::string Number(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%+013.6f", static_cast<double>(value));
  return text;
}

std::string VertexLine(Vec3 v) {
  return "         Vertex   " + Number(v.x) + "," + Number(v.y) + "," + Number(v.z) + "\r\n";
}

// One polygon as an editor exports a brush face: its opening, origin, normal and texture axes (all of
// which the reader ignores), its vertices and its end, indented and in mixed case.
std::string Polygon(const Points& vertices, std::string_view end = "End Polygon") {
  std::string text =
      "      Begin Polygon Texture=Floor Flags=32 Link=0\r\n"
      "         Origin   +00000.000000,+00000.000000,+00000.000000\r\n"
      "         Normal   +00000.000000,+00000.000000,+00001.000000\r\n"
      "         TextureU +00001.000000,+00000.000000,+00000.000000\r\n"
      "         TextureV +00000.000000,+00001.000000,+00000.000000\r\n"
      "         Pan      U=0 V=0\r\n";
  for (const Vec3& v : vertices) text += VertexLine(v);
  return text + "      " + std::string(end) + "\r\n";
}

std::string PolyList(std::initializer_list<std::string> polygons) {
  std::string text = "Begin PolyList\r\n";
  for (const std::string& polygon : polygons) text += polygon;
  return text + "End PolyList\r\n";
}

using Load = MemoryLoad<LoadModelT3DFromMemory>;

RecordingSink::Run PolygonRun(std::vector<Vec3> normals, Points vertices) {
  return {Primitive::Polygon, std::move(normals), std::move(vertices)};
}

// Checks what every load must leave, whatever the file: a well-driven sink, one name per list, one
// polygon per list with a normal only when it has three vertices or more, and counters that match what
// was compiled.
void ExpectConsistent(const Load& load) {
  ExpectWellDrivenSink(load.state, load.sink);
  EXPECT_EQ(load.state.PolygonCount, static_cast<int32_t>(load.sink.Lists().size()));
  size_t vertices = 0;
  for (const RecordingSink::List& list : load.sink.Lists()) {
    ASSERT_EQ(list.runs.size(), 1u) << list.name;
    EXPECT_EQ(list.runs[0].primitive, Primitive::Polygon) << list.name;
    EXPECT_EQ(list.NormalCount(), list.VertexCount() >= 3 ? 1u : 0u) << list.name;
    vertices += list.VertexCount();
  }
  EXPECT_EQ(load.state.VertexCount, static_cast<int32_t>(vertices));
}

// ---------------------------------------------------------------------------------------------------------
// The probe

TEST(IsValidT3D, TheFirst14BytesMustReadBeginPolyList) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {PolyList({Polygon(kSquare)}), true},
      {"Begin PolyList", true},
      {"BEGIN POLYLIST\n", true},
      {"begin polylist\n", true},
      {"bEgIn pOlYlIsT", true},
      {"Begin PolyListing whatever follows on the first line", true},  // only 14 bytes are looked at
      {" Begin PolyList\n", false},                                    // indentation
      {"\tBegin PolyList\n", false},
      {"\r\nBegin PolyList\n", false},  // a blank first line
      {"\nBegin PolyList\n", false},
      {"\xEF\xBB\xBF"
       "Begin PolyList\n",
       false},  // a byte-order mark
      {"Begin  PolyList\n", false},
      {"Begin Polygon\n", false},
      {"Begin PolyLis", false},  // too short to be a polygon list, but not an error
      {"Begin\0PolyList"s, false},
      {"", false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    ModelState state;
    EXPECT_EQ(IsValidT3D(dir.Write("model.t3d", c.bytes), state), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_FALSE(state.LoadFailed) << testing::PrintToString(c.bytes);
  }
}

TEST(IsValidT3D, DetectionUsesItForTheT3DExtension) {
  TempDir dir;
  ModelState state;
  EXPECT_EQ(DetectModelType(dir.Write("a.T3D", "Begin PolyList\n"), state), MT_T3D);
  EXPECT_EQ(DetectModelType(dir.Write("b.t3d", "Begin PolyList\n"), state), MT_T3D);
  EXPECT_EQ(DetectModelType(dir.Write("c.t3d", "Begin Map\n"), state), MT_NONE);
  EXPECT_FALSE(state.LoadFailed);
}

// ---------------------------------------------------------------------------------------------------------
// Polygons

TEST(LoadModelT3D, EachPolygonIsAListNamedByItsPosition) {
  const Load load(PolyList({Polygon(kSquare), Polygon(kTriangle)}));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshCount, 2);
  EXPECT_EQ(load.state.VertexCount, 4 + 3);
  EXPECT_EQ(load.state.PolygonCount, 2);
  EXPECT_EQ(load.state.MeshNames, (Strings{"Polygon 0000", "Polygon 0001"}));
  EXPECT_EQ(load.sink.Trace(), "DLBNVVVVEXLBNVVVEX");
  EXPECT_EQ(load.sink.Lists(), (Lists{{1, "Polygon 0000", {PolygonRun({kUp}, kSquareCompiled)}},
                                      {2, "Polygon 0001", {PolygonRun({kDown}, kTriangleCompiled)}}}));
}

TEST(LoadModelT3D, TheModelIsCentredAndScaledTo999) {
  const Load load(PolyList({Polygon(kSquare), Polygon(kTriangle)}));
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-10, 0, 0}));
  EXPECT_EQ(load.state.ModelExtent, 1);
  EXPECT_EQ(load.state.ModelScale, 999);
}

TEST(LoadModelT3D, NamesHaveAtLeastFourDigits) {
  // Empty polygons keep the file small; each one is still a list of its own.
  std::string text = "Begin PolyList\n";
  for (int i = 0; i < 10001; ++i) text += "End Polygon\n";
  const Load load(text);
  ASSERT_EQ(load.state.MeshNames.size(), 10001u);
  const struct {
    size_t position;
    const char* name;
  } cases[] = {{0, "Polygon 0000"},    {7, "Polygon 0007"},    {42, "Polygon 0042"},    {999, "Polygon 0999"},
               {1000, "Polygon 1000"}, {9999, "Polygon 9999"}, {10000, "Polygon 10000"}};
  for (const auto& c : cases) EXPECT_EQ(load.state.MeshNames[c.position], c.name);
  EXPECT_EQ(load.sink.Lists().back().number, 10001);
}

TEST(LoadModelT3D, PolygonsOfEverySizeAreCountedAndSent) {
  // Fewer than three vertices make no face, so no normal; the vertices are still sent.
  const struct {
    size_t vertices;
    std::string trace;
  } cases[] = {
      {0, "DLBEX"}, {1, "DLBVEX"}, {2, "DLBVVEX"}, {3, "DLBNVVVEX"}, {4, "DLBNVVVVEX"}, {5, "DLBNVVVVVEX"},
  };
  const Points pentagon = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertices);
    const Load load(PolyList({Polygon(Points(pentagon.begin(), pentagon.begin() + c.vertices))}));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.VertexCount, static_cast<int32_t>(c.vertices));
    EXPECT_EQ(load.state.PolygonCount, 1);
    EXPECT_EQ(load.state.MeshNames, Strings{"Polygon 0000"});
    EXPECT_EQ(load.sink.Trace(), c.trace);
  }
}

TEST(LoadModelT3D, TheNormalComesFromTheFirstThreeVerticesOnly) {
  const struct {
    const char* what;
    Points polygon;
    Vec3 normal;
  } cases[] = {
      // The square's fourth corner is lifted: it must not tilt the normal.
      {"a lifted fourth corner", {{9, -1, 0}, {11, -1, 0}, {11, 1, 0}, {9, 1, 1}}, kUp},
      // The first three lie on a line: no direction, although the polygon has an area.
      {"three corners on a line", {{9, -1, 0}, {10, -1, 0}, {11, -1, 0}, {11, 1, 0}}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(PolyList({Polygon(c.polygon)}));
    ASSERT_EQ(load.sink.Lists().size(), 1u);
    EXPECT_EQ(load.sink.Lists()[0].runs.at(0).normals, std::vector<Vec3>{c.normal});
  }
}

TEST(LoadModelT3D, AnEmptyPolygonBetweenTwoOthersKeepsItsPlace) {
  // "End Polygon" twice in a row: the second closes a polygon without vertices.
  const Load load(PolyList({Polygon(kSquare), "End Polygon\n", Polygon(kTriangle)}));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.sink.Trace(), "DLBNVVVVEXLBEXLBNVVVEX");
  EXPECT_EQ(load.state.MeshNames, (Strings{"Polygon 0000", "Polygon 0001", "Polygon 0002"}));
  EXPECT_EQ(load.state.VertexCount, 7);
  EXPECT_EQ(load.state.PolygonCount, 3);
}

// ---------------------------------------------------------------------------------------------------------
// Lines and keywords

TEST(LoadModelT3D, KeywordsAreRecognisedInAnyCaseAndIndentation) {
  const std::string square =
      VertexLine(kSquare[0]) + VertexLine(kSquare[1]) + VertexLine(kSquare[2]) + VertexLine(kSquare[3]);
  const std::string vertices = "VERTEX -1,-1,0\nvertex 1,-1,0\nVeRtEx 1,1,0\n\t \tvertex\t-1,1,0 \t\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"as exported", PolyList({Polygon(kSquare)})},
      {"upper case", "BEGIN POLYLIST\nBEGIN POLYGON\n" + square + "END POLYGON\nEND POLYLIST\n"},
      {"lower case", "begin polylist\n  begin polygon\n" + square + "  end polygon\nend polylist\n"},
      {"vertices in any case, tabs and trailing blanks", "Begin PolyList\n" + vertices + "End Polygon\n"},
      {"end after two blanks", "Begin PolyList\n" + square + "  End Polygon\n  End PolyList\n"},
      {"end after tabs and before blanks", "Begin PolyList\n" + square + "\t\tEnd Polygon \t\nEnd PolyList"},
      {"bare line feeds", "Begin PolyList\n" + square + "End Polygon\nEnd PolyList\n"},
      {"carriage returns anywhere", "Begin PolyList\r\r\n" + square + "End Poly\rgon\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(c.text);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"Polygon 0000"});
    EXPECT_EQ(load.state.VertexCount, 4);
    EXPECT_EQ(load.sink.Lists().at(0).runs.at(0), PolygonRun({kUp}, kSquareCompiled));
  }
}

TEST(LoadModelT3D, LinesThatOnlyLookLikeAnEndAreIgnored) {
  // Each would-be end stands after the square's vertices; the triangle's end closes them all as one
  // polygon of seven vertices.
  for (const char* line : {"End  Polygon", "EndPolygon", "End Polygon;", "End Polygons", "End Polygon x",
                           "End_Polygon", "End PolyLists", "End  PolyList", "End Poly List"}) {
    SCOPED_TRACE(line);
    std::string text = "Begin PolyList\n";
    for (const Vec3& v : kSquare) text += VertexLine(v);
    text += std::string(line) + "\n";
    text += Polygon(kTriangle) + "End PolyList\n";
    const Load load(text);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"Polygon 0000"});
    EXPECT_EQ(load.state.VertexCount, 7);
  }
}

TEST(LoadModelT3D, LinesOtherThanVerticesAndEndsAreIgnored) {
  // A brush as it sits in an exported map: actor and brush wrappers, properties, blank lines. The
  // polygon-list header is one of the ignored lines, so the list loads without it as well.
  const std::string brush =
      "Begin Actor Class=Brush Name=Brush12\r\n"
      "   CsgOper=CSG_Add\r\n"
      "   Begin Brush Name=Model14\r\n"
      "\r\n"
      "   Begin PolyList\r\n" +
      Polygon(kSquare) + "   \r\n" + Polygon(kTriangle) +
      "   End PolyList\r\n"
      "   End Brush\r\n"
      "   Location=(X=16.000000,Y=-32.000000)\r\n"
      "End Actor\r\n";
  const std::string bare =
      "Vertex 9,-1,0\nVertex 11,-1,0\nVertex 11,1,0\nVertex 9,1,0\nEnd Polygon\n"
      "Vertex 9,-1,0\nVertex 9,1,0\nVertex 11,1,0\nEnd Polygon\n";
  const Load plain(PolyList({Polygon(kSquare), Polygon(kTriangle)}));
  for (const std::string& text : {brush, bare}) {
    SCOPED_TRACE(text);
    const Load load(text);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.sink.Lists(), plain.sink.Lists());
  }
}

// ---------------------------------------------------------------------------------------------------------
// Vertex lines

TEST(LoadModelT3D, VertexLinesGiveTheirThreeNumbers) {
  const struct {
    const char* line;
    Vec3 vertex;
  } cases[] = {
      {"Vertex   +128.0,+128.0,-128.0", {128, 128, -128}},
      {"Vertex   +00128.000000,-00064.500000,+00000.000000", {128, -64.5f, 0}},
      {"VERTEX 1, 2 ,  3", {1, 2, 3}},
      {"vertex\t1.5e2,\t-2E-1,.5", {150, -0.2f, 0.5f}},
      {"Vertex 0.1,0.2,0.3", {0.1f, 0.2f, 0.3f}},  // each rounded to a 32-bit float
      {"Vertex 16777217,7.,-0", {16777216, 7, 0}},
      {"Vertex1,2,3", {1, 2, 3}},  // the numbers start right after the keyword
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // A polygon of the one vertex: its bounds are that point, so the model is centred on minus it.
    const Load load("Begin PolyList\n" + std::string(c.line) + "\nEnd Polygon\n");
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.VertexCount, 1);
    EXPECT_EQ(load.state.ModelCenter, (Vec3{-c.vertex.x, -c.vertex.y, -c.vertex.z}));
  }
}

TEST(LoadModelT3D, AVertexLineThatCannotBeReadEndsTheParse) {
  // The bad line stands in the second polygon, after one good vertex; a third polygon follows.
  for (const char* line :
       {"Vertex", "Vertex ", "Vertex 1,2", "Vertex 1 2 3", "Vertex 1;2;3", "Vertex 1,2,3,4", "Vertex 1,2,",
        "Vertex ,2,3", "Vertex 1,,3", "Vertex a,2,3", "Vertex 1,2,3z", "Vertex 1.2.3,4,5", "Vertex 1,2,0x10",
        "Vertex 1,2,nan", "Vertex 1,2,inf", "VertexCount 3", "Vertexes: 1,2,3"}) {
    SCOPED_TRACE(line);
    const std::string text = "Begin PolyList\n" + Polygon(kSquare) + "Begin Polygon\n" + VertexLine(kFar[0]) +
                             line + "\n" + VertexLine(kFar[1]) + "End Polygon\n" + Polygon(kTriangle) +
                             "End PolyList\n";
    const Load load(text);
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    // The square closed before the line is kept; the polygon being read is dropped with its vertex.
    EXPECT_EQ(load.state.MeshNames, Strings{"Polygon 0000"});
    EXPECT_EQ(load.state.VertexCount, 4);
    EXPECT_EQ(load.state.ModelCenter, (Vec3{-10, 0, 0}));
    EXPECT_EQ(load.state.ModelExtent, 1);
    EXPECT_EQ(load.sink.Lists().at(0).runs.at(0), PolygonRun({kUp}, kSquareCompiled));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Where the walk ends

TEST(LoadModelT3D, APolygonNeverClosedAddsNothing) {
  // The far points would move the bounds if they were counted.
  const std::string open =
      "   Begin Polygon\n" + VertexLine(kFar[0]) + VertexLine(kFar[1]) + VertexLine(kFar[2]);
  const struct {
    const char* what;
    std::string tail;
  } cases[] = {
      {"ended by End PolyList", open + "End PolyList\n"},
      {"ended by End PolyList, closed after it", open + "End PolyList\nEnd Polygon\n"},
      {"ended by the end of the file", open},
      {"ended by Ctrl-Z, closed after it", open + "\x1A"
                                                  "End Polygon\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load("Begin PolyList\n" + Polygon(kSquare) + c.tail);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"Polygon 0000"});
    EXPECT_EQ(load.state.VertexCount, 4);
    EXPECT_EQ(load.state.PolygonCount, 1);
    EXPECT_EQ(load.state.ModelCenter, (Vec3{-10, 0, 0}));
    EXPECT_EQ(load.state.ModelExtent, 1);
  }
}

TEST(LoadModelT3D, AFileWithoutEndPolyListKeepsItsLastClosedPolygon) {
  const std::string body = "Begin PolyList\n" + Polygon(kSquare);
  for (const std::string& text : {body, body + "\n", body.substr(0, body.size() - 2), body + "\x1A",
                                  body.substr(0, body.size() - 2) + "\x1A" + Polygon(kFar)}) {
    SCOPED_TRACE(testing::PrintToString(text.substr(text.size() - 16)));
    const Load load(text);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"Polygon 0000"});
    EXPECT_EQ(load.state.VertexCount, 4);
  }
}

TEST(LoadModelT3D, OnlyTheFirstPolygonListIsRead) {
  // Nothing after the first End PolyList is read, not even a vertex line that would fail.
  const std::string second = PolyList({Polygon(kFar)}) + "Vertex not a number\n";
  const Load load(PolyList({Polygon(kSquare)}) + second);
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, Strings{"Polygon 0000"});
  EXPECT_EQ(load.state.VertexCount, 4);
  EXPECT_EQ(load.state.ModelExtent, 1);
}

TEST(LoadModelT3D, AFileWithoutPolygonsLoadsNothingAndFailsNothing) {
  for (const std::string& text : {""s, "\n"s, "\x1A"s, "Begin PolyList\nEnd PolyList\n"s,
                                  "Begin PolyList\n" + VertexLine(kFar[0]) + "End PolyList\n"}) {
    SCOPED_TRACE(testing::PrintToString(text));
    const Load load(text);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.sink.Trace(), "D");
    EXPECT_EQ(load.state.MeshCount, 0);
    EXPECT_EQ(load.state.VertexCount, 0);
    EXPECT_EQ(load.state.PolygonCount, 0);
    // No vertex: the bounds keep their sentinels.
    EXPECT_EQ(load.state.ModelExtent, -kBoundsSentinel);
    EXPECT_EQ(load.state.ModelScale, kModelHalfSpan / -kBoundsSentinel);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Counters, files and failures

TEST(LoadModelT3D, CountersAddUpAcrossLoadsWithoutReset) {
  ModelState state;
  RecordingSink sink(&state.MeshNames);
  Load::Into(PolyList({Polygon(kSquare)}), state, sink);
  Load::Into(PolyList({Polygon(kSquare), Polygon(kTriangle)}), state, sink);
  EXPECT_EQ(state.MeshCount, 3);
  EXPECT_EQ(state.VertexCount, 4 + 4 + 3);
  EXPECT_EQ(state.PolygonCount, 1 + 2);
  // Names count the polygons of each file from 0; list numbers go on from the count before.
  EXPECT_EQ(state.MeshNames, (Strings{"Polygon 0000", "Polygon 0000", "Polygon 0001"}));
  EXPECT_EQ(sink.Trace(),
            "DLBNVVVVEX"
            "DLBNVVVVEXLBNVVVEX");
  ASSERT_EQ(sink.Lists().size(), 3u);
  EXPECT_EQ(sink.Lists()[1].number, 2);
  EXPECT_EQ(sink.Lists()[2].number, 3);
}

TEST(LoadModelT3D, AFailureWhileCompilingClosesTheListAndLaterPolygonsGetNone) {
  using Kind = RecordingSink::Kind;
  ExpectCompileFailures<Load>(
      {PolyList({Polygon(kSquare), Polygon(kTriangle)}), "Polygon 0000", 2},
      {
          {Kind::Vertex, 2, "DLBNVVEX"},  // the polygon and the list are closed before the load gives up
          {Kind::Normal, 1, "DLBNEX"},
          {Kind::Begin, 1, "DLBX"},
          {Kind::EndList, 1, "DLBNVVVVEX"},
      });
}

// ---------------------------------------------------------------------------------------------------------
// Broken files

// Every kind of line the reader meets, kept short so that every byte can be tried.
const std::string kSmallFile =
    "Begin PolyList\r\n"
    " Begin Polygon\r\n"
    "  Normal +0,+0,+1\r\n"
    "  Vertex 9,-1,0\r\n"
    "  vertex 11,-1,0\r\n"
    "  VERTEX 11,1,0\r\n"
    " End Polygon\r\n"
    "\tVertex 9, 1, 1e1\n"
    "\tVertex 9,1,-2\n"
    "End Polygon\n"
    "END POLYGON\n"
    "End PolyList\n"
    "Vertex 1,1,1\n"
    "End Polygon\n";

TEST(LoadModelT3D, EveryPrefixOfAFileLoadsSafely) {
  ForEveryPrefix(kSmallFile, [](std::string_view text) { ExpectConsistent(Load(text)); });
  EXPECT_EQ(Load(kSmallFile).sink.Trace(), "DLBNVVVEXLBVVEXLBEX");
}

TEST(LoadModelT3D, EveryCorruptedByteLoadsSafely) {
  ForEveryCorruptedByte(kSmallFile, {'\x00', '\x0A', '\x0D', '\x1A', ',', ' ', 'e', '\xFF'},
                        [](std::string_view text) { ExpectConsistent(Load(text)); });
}

}  // namespace
}  // namespace quorvi
