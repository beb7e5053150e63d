// Tests of the ASC reader: the probe, the line-by-line parse, object completion and list compilation on
// scene files written here in the shape 3D Studio's ASCII output has (a header, named objects with their
// Tri-mesh, vertex-list and face-list lines, Material and Smoothing lines, mapping coordinates on some
// vertices, CR LF line ends), and robustness against broken files.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BoxModels.h"
#include "FormatASC.h"
#include "LoadChecks.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace std::string_literals;
using Lists = std::vector<RecordingSink::List>;
using Strings = std::vector<std::string>;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------------------
// Writing scene files

struct Face {
  int a = 0, b = 0, c = 0;
};

constexpr const char* kEnd = "\r\n";

// Each line followed by CR LF.
std::string Text(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + kEnd;
  return text;
}

Lines operator+(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

std::string Decimal(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

// Odd-numbered vertices carry mapping coordinates, as in a partly mapped object.
std::string VertexLine(size_t number, Vec3 p) {
  std::string line = "Vertex " + std::to_string(number) + ":  X:" + Decimal(p.x) + "     Y:" + Decimal(p.y) +
                     "     Z:" + Decimal(p.z);
  if (number % 2 == 1) line += "     U:0.500000     V:0.250000";
  return line;
}

std::string FaceLine(size_t number, Face f) {
  return "Face " + std::to_string(number) + ":    A:" + std::to_string(f.a) + " B:" + std::to_string(f.b) +
         " C:" + std::to_string(f.c) + " AB:1 BC:1 CA:0";
}

const Lines kSceneHeader = {"Ambient light color: Red=0.039216 Green=0.039216 Blue=0.039216", ""};

Lines NamedObject(std::string_view name) {
  return {"Named object: \"" + std::string(name) + "\""};
}

// A triangle mesh after its name line: counts, vertex list, and a face list whose faces each have their
// Material and Smoothing lines.
Lines MeshBody(const std::vector<Vec3>& points, const std::vector<Face>& faces) {
  Lines lines = {
      "Tri-mesh, Vertices: " + std::to_string(points.size()) + "     Faces: " + std::to_string(faces.size()),
      "Vertex list:"};
  for (size_t i = 0; i < points.size(); ++i) lines.push_back(VertexLine(i, points[i]));
  lines.push_back("Face list:");
  for (size_t i = 0; i < faces.size(); ++i) {
    lines.push_back(FaceLine(i, faces[i]));
    lines.push_back("Material:\"r255g255b255a0\"");
    lines.push_back("Smoothing:  1");
  }
  lines.push_back("");
  return lines;
}

Lines MeshObject(std::string_view name, const std::vector<Vec3>& points, const std::vector<Face>& faces) {
  return NamedObject(name) + MeshBody(points, faces);
}

Lines Light(std::string_view name) {
  return NamedObject(name) + Lines{"Direct light", "Position:  X:-100.000000 Y:-100.000000 Z:100.000000",
                                   "Light color:  Red=1.000000 Green=1.000000 Blue=1.000000", ""};
}

Lines Camera(std::string_view name) {
  return NamedObject(name) +
         Lines{"Camera (35.000000mm)", "Camera position:  X:0.000000 Y:-300.000000 Z:90.0",
               "Camera target:  X:0.000000 Y:0.000000 Z:0.000000", "Bank angle:  0 degrees", ""};
}

// ---------------------------------------------------------------------------------------------------------
// Fixtures

// The box from (9, -1, -1) to (11, 1, 1) that every reader's tests load (BoxModels.h).
const std::vector<Vec3>& kBoxPoints = boxes::kOffsetCorners;
const std::vector<Vec3>& kBoxCompiled = boxes::kOffsetCompiled;
const std::vector<Vec3>& kBoxNormals = boxes::kOffsetTriangleNormals;

std::vector<Face> BoxFaces() {
  std::vector<Face> faces;
  for (const boxes::Triangle& t : boxes::kOffsetTriangles) faces.push_back({t[0], t[1], t[2]});
  return faces;
}
const std::vector<Face> kBoxFaces = BoxFaces();

Lines Box(std::string_view name = "Box01") {
  return MeshObject(name, kBoxPoints, kBoxFaces);
}

// What the box compiles to: for each face its normal, then its three corners.
RecordingSink::Run BoxRun() {
  return boxes::OffsetTriangleRun();
}

// A tetrahedron on four corners of the box, so it leaves the box's bounds as they are.
const std::vector<Vec3> kTetraPoints = {kBoxPoints[0], kBoxPoints[1], kBoxPoints[3], kBoxPoints[4]};
const int kTetraCorners[] = {0, 1, 3, 4};  // of the box
const std::vector<Face> kTetraFaces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// A triangle far from the box: a mesh of it would move the bounds a long way.
const std::vector<Vec3> kFarPoints = {{500, 500, 500}, {501, 500, 500}, {500, 501, 500}};
const std::vector<Face> kFarFaces = {{0, 1, 2}};

using Load = MemoryLoad<LoadModelASCFromMemory>;

// Checks what every load must leave, whatever the file: a well-driven sink, one name per list, and one
// run of whole triangles per list.
void ExpectConsistent(const Load& load) {
  ExpectWellDrivenSink(load.state, load.sink);
  ExpectOneTriangleRunPerList(load.sink);
}

// Checks that the load holds exactly the box named `name`, read without a failure before it.
void ExpectJustTheBox(const Load& load, const std::string& name = "Box01") {
  ExpectConsistent(load);
  EXPECT_EQ(load.state.MeshNames, Strings{name});
  EXPECT_EQ(load.state.VertexCount, 8);
  EXPECT_EQ(load.state.PolygonCount, 12);
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-10, 0, 0}));
  EXPECT_EQ(load.state.ModelExtent, 1);
  EXPECT_EQ(load.sink.Lists(), (Lists{{1, name, {BoxRun()}}}));
}

// ---------------------------------------------------------------------------------------------------------
// The probe

TEST(IsValidASC, LooksForALineBeginningWithNamedObject) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {Text(kSceneHeader + Box()), true},
      {"Named object: \"Box01\"", true},  // the only name line is the last line, without a line end
      {Text(kSceneHeader) + "Named object: \"Box01\"", true},
      {"x\n  \t named OBJECT:x\n", true},
      {"NAMED OBJECT", true},
      {"\0\0Named object"s, true},      // leading control characters are trimmed
      {"Named ob\r\rject: a\n", true},  // carriage returns are not part of a line
      {"Named object: a\x1a", true},
      {"", false},
      {Text(kSceneHeader), false},
      {"Tri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\nFace list:\r\n", false},
      {"NAMED OBJEC", false},
      {"NAMED  OBJECT", false},
      {"NAMED\tOBJECT", false},
      {"Named\0object"s, false},
      {"x Named object", false},
      {"Named\nobject", false},
      {"\x1aNamed object: a", false},  // the text ends at Ctrl-Z
      {"Ambient\x1a\nNamed object: a", false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    ModelState state;
    EXPECT_EQ(IsValidASC(dir.Write("scene.asc", c.text), state), c.valid) << testing::PrintToString(c.text);
    EXPECT_FALSE(state.LoadFailed) << testing::PrintToString(c.text);
  }
}

TEST(IsValidASC, FindsANameLineBehindLongLinesAndAcrossReadBlocks) {
  TempDir dir;
  // Lengths around 4 and 64 KiB put the name line, or its keyword, across the boundary of two read blocks.
  for (const size_t power : {12u, 16u}) {
    for (size_t length = (size_t{1} << power) - 16; length <= (size_t{1} << power) + 4; ++length) {
      SCOPED_TRACE(length);
      ModelState state;
      // After a long line, and after long leading blanks on the name line itself.
      EXPECT_TRUE(IsValidASC(dir.Write("scene.asc", std::string(length, 'x') + "\nNamed object: a"), state));
      EXPECT_TRUE(IsValidASC(dir.Write("scene.asc", std::string(length, ' ') + "Named object: a"), state));
      EXPECT_FALSE(IsValidASC(dir.Write("scene.asc", std::string(length, 'x') + "Named object: a"), state));
      EXPECT_FALSE(state.LoadFailed);
    }
  }
}

TEST(IsValidASC, DetectionUsesItForTheASCExtension) {
  TempDir dir;
  ModelState state;
  const std::string scene = Text(kSceneHeader + Box());
  EXPECT_EQ(DetectModelType(dir.Write("a.asc", scene), state), MT_ASC);
  EXPECT_EQ(DetectModelType(dir.Write("b.ASC", scene), state), MT_ASC);
  EXPECT_EQ(DetectModelType(dir.Write("c.asc", Text(kSceneHeader)), state), MT_NONE);
  EXPECT_FALSE(state.LoadFailed);
}

// ---------------------------------------------------------------------------------------------------------
// Objects and meshes

TEST(LoadModelASC, BoxGivesOneListOfTwelveTriangles) {
  const Load load(Text(kSceneHeader + Box()));
  ExpectJustTheBox(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshCount, 1);
  EXPECT_EQ(load.state.ModelScale, 999);
  EXPECT_EQ(load.sink.Trace(), TriangleListsTrace({12}));
}

TEST(LoadModelASC, TwoObjectsGiveTwoListsInFileOrder) {
  // A whole scene: lights and a camera after the meshes do not change them.
  const Load load(Text(kSceneHeader + Box("Box01") + MeshObject("Box02", kTetraPoints, kTetraFaces) +
                       Light("Light01") + Camera("Camera01")));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, (Strings{"Box01", "Box02"}));
  EXPECT_EQ(load.state.MeshCount, 2);
  EXPECT_EQ(load.state.VertexCount, 12);
  EXPECT_EQ(load.state.PolygonCount, 16);
  EXPECT_EQ(load.sink.Trace(), TriangleListsTrace({12, 4}));
  ASSERT_EQ(load.sink.Lists().size(), 2u);
  EXPECT_EQ(load.sink.Lists()[0], (RecordingSink::List{1, "Box01", {BoxRun()}}));
  // Each mesh is made of its own object's vertices, counted from 0 within the object.
  const RecordingSink::Run& tetra = load.sink.Lists()[1].runs.at(0);
  ASSERT_EQ(tetra.vertices.size(), 12u);
  for (size_t i = 0; i < kTetraFaces.size(); ++i) {
    SCOPED_TRACE(i);
    const Face& f = kTetraFaces[i];
    EXPECT_EQ(tetra.vertices[3 * i], kBoxCompiled[kTetraCorners[f.a]]);
    EXPECT_EQ(tetra.vertices[3 * i + 1], kBoxCompiled[kTetraCorners[f.b]]);
    EXPECT_EQ(tetra.vertices[3 * i + 2], kBoxCompiled[kTetraCorners[f.c]]);
  }
  // The tetrahedron's first three faces lie on the box's bottom, front and left sides.
  EXPECT_EQ(tetra.normals[0], kBoxNormals[0]);
  EXPECT_EQ(tetra.normals[1], kBoxNormals[4]);
  EXPECT_EQ(tetra.normals[2], kBoxNormals[8]);
}

TEST(LoadModelASC, AnObjectWithoutAVertexListPassesItsNameOn) {
  const struct {
    const char* what;
    Lines scene;
    Strings names;
  } cases[] = {
      {"a light before the mesh", Light("Light01") + Box("Box01"), {"Light01"}},
      {"a camera before the mesh", Camera("Camera01") + Box("Box01"), {"Camera01"}},
      {"a light and a camera before it", Light("Light01") + Camera("Camera01") + Box("Box01"), {"Light01"}},
      {"a light between two meshes", Box("Box01") + Light("Light01") + Box("Box02"), {"Box01", "Light01"}},
      {"a light after the meshes", Box("Box01") + Light("Light01"), {"Box01"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Text(kSceneHeader + c.scene));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, c.names);
  }
}

TEST(LoadModelASC, ObjectsWithoutFacesAddNothing) {
  const Lines farVertexList = Lines{"Tri-mesh, Vertices: 3     Faces: 0", "Vertex list:"} +
                              Lines{VertexLine(0, kFarPoints[0]), VertexLine(1, kFarPoints[1])};
  const struct {
    const char* what;
    Lines object;
  } faceless[] = {
      {"an empty face list", NamedObject("Hollow") + farVertexList + Lines{"Face list:", ""}},
      {"a face list of other lines", NamedObject("Hollow") + farVertexList +
                                         Lines{"Face list:", "Material:\"r255g255b255a0\"", "Smoothing:  1"}},
      {"no face list at the end of the file", NamedObject("Hollow") + farVertexList},
      {"a light", Light("Light01")},
  };
  for (const auto& c : faceless) {
    SCOPED_TRACE(c.what);
    const Load load(Text(kSceneHeader + Box() + c.object));
    ExpectJustTheBox(load);
    EXPECT_FALSE(load.state.LoadFailed);
  }
}

TEST(LoadModelASC, AnUnusedVertexCountsAndWidensTheBounds) {
  std::vector<Vec3> points = kBoxPoints;
  points.push_back({29, 0, 0});  // no face uses it
  const Load load(Text(MeshObject("Box01", points, kBoxFaces)));
  ExpectConsistent(load);
  EXPECT_EQ(load.state.VertexCount, 9);
  EXPECT_EQ(load.state.PolygonCount, 12);
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-19, 0, 0}));
  EXPECT_EQ(load.state.ModelExtent, 10);
  EXPECT_EQ(load.sink.Lists().at(0).NormalCount(), 12u);
}

TEST(LoadModelASC, VerticesAreNumberedByTheOrderOfTheirLines) {
  // The box with its vertex lines numbered backwards: the numbers are not read.
  Lines box = NamedObject("Box01") + Lines{"Tri-mesh, Vertices: 8     Faces: 12", "Vertex list:"};
  for (size_t i = 0; i < kBoxPoints.size(); ++i)
    box.push_back(VertexLine(kBoxPoints.size() - 1 - i, kBoxPoints[i]));
  box.push_back("Face list:");
  for (size_t i = 0; i < kBoxFaces.size(); ++i) box.push_back(FaceLine(i, kBoxFaces[i]));
  const Load load(Text(box));
  ExpectJustTheBox(load);
  EXPECT_FALSE(load.state.LoadFailed);
}

TEST(LoadModelASC, LinesOutOfTheirPlaceAreIgnored) {
  const Lines box = Box();
  const auto insertAfter = [&box](std::string_view line, const Lines& extra) {
    Lines out;
    for (const std::string& l : box) {
      out.push_back(l);
      if (l == line) out = out + extra;
    }
    return out;
  };
  const std::string farVertex = VertexLine(0, kFarPoints[0]);
  const std::string farFace = FaceLine(0, {7, 7, 7});
  const struct {
    const char* what;
    Lines scene;
  } cases[] = {
      {"vertex and face lines before any object", Lines{farVertex, farFace, "Vertex list:", farVertex} + box},
      {"a vertex line before the vertex list",
       insertAfter("Tri-mesh, Vertices: 8     Faces: 12", {farVertex})},
      {"a face line in the vertex list", insertAfter("Vertex list:", {farFace})},
      {"a vertex line in the face list", insertAfter("Face list:", {farVertex})},
      {"a name line in the vertex list", insertAfter("Vertex list:", {"Named object: \"Other\""})},
      {"a vertex-list header in the face list", insertAfter("Face list:", {"Vertex list:"})},
      {"counts that do not match",
       insertAfter("Named object: \"Box01\"", {"Tri-mesh, Vertices: 99 Faces: 1"})},
      {"blank and unknown lines", insertAfter("Face list:", {"", "   ", "\t", "Page 1", "Mapped"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Text(c.scene));
    ExpectJustTheBox(load);
    EXPECT_FALSE(load.state.LoadFailed);
  }
}

TEST(LoadModelASC, FacesNamingMissingVerticesAreLeftOutButCounted) {
  const struct {
    const char* what;
    std::vector<Vec3> points;
    std::vector<Face> faces;
    size_t drawn;
  } cases[] = {
      {"index = count", kFarPoints, {{0, 1, 2}, {0, 1, 3}, {3, 1, 0}, {1, 2, 0}}, 2},
      {"index 65535", kFarPoints, {{65535, 0, 1}, {0, 65535, 1}, {0, 1, 65535}}, 0},
      {"an empty vertex list", {}, kBoxFaces, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Text(MeshObject("Mesh", c.points, c.faces)));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"Mesh"});
    EXPECT_EQ(load.state.VertexCount, static_cast<int32_t>(c.points.size()));
    EXPECT_EQ(load.state.PolygonCount, static_cast<int32_t>(c.faces.size()));
    EXPECT_EQ(load.sink.Trace(), TriangleListsTrace({c.drawn}));
  }
}

TEST(LoadModelASC, ADrawnFaceIsNotDisturbedByASkippedOne) {
  // The middle face is left out; the faces on either side keep their own corners and normals.
  const Load load(Text(MeshObject("Box01", kBoxPoints, {kBoxFaces[2], {0, 8, 1}, kBoxFaces[3]})));
  const RecordingSink::Run& run = load.sink.Lists().at(0).runs.at(0);
  EXPECT_EQ(run.normals, (std::vector<Vec3>{kBoxNormals[2], kBoxNormals[3]}));
  EXPECT_EQ(run.vertices, (std::vector<Vec3>{kBoxCompiled[4], kBoxCompiled[5], kBoxCompiled[6],
                                             kBoxCompiled[4], kBoxCompiled[6], kBoxCompiled[7]}));
  EXPECT_EQ(load.state.PolygonCount, 3);
}

// ---------------------------------------------------------------------------------------------------------
// Names

TEST(LoadModelASC, TheNameIsTheTextAfterTheFirstColonWithoutQuotes) {
  const std::string longName(300, 'n');
  const struct {
    std::string line;
    std::string name;
  } cases[] = {
      {"Named object: \"Box01\"", "Box01"},
      {"   named OBJECT:\"Box01\"", "Box01"},
      {"\tNAMED OBJECT:   \"Box01\"  \t", "Box01"},
      {"Named object: Box01", "Box01"},
      {"Named object: \"Box:01\"", "Box:01"},        // a colon inside the name stays
      {"Named object: \"  Box 01 \"", "  Box 01 "},  // trimmed before the quotes go
      {"Named object: \"Bo\"x\"01\"", "Box01"},      // every quote goes
      {"Named objects: \"Box01\"", "Box01"},         // the line begins with the keyword
      {"Named object: \"\"", ""},
      {"Named object:", ""},
      {"Named object", ""},  // no colon
      {"Named object Box01", ""},
      // At most 255 characters after the colon are kept, before anything is trimmed.
      {"Named object: \"" + longName + "\"", longName.substr(0, 253)},
      {"Named object:" + std::string(255, ' ') + "Box01", ""},
      {"Named object:" + std::string(254, ' ') + "Box01", "B"},
      {"Named object: \"\xC4\xE9\x80\"", "\xC4\xE9\x80"},  // bytes above 127 are kept as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Load load(Text(Lines{c.line} + MeshBody(kBoxPoints, kBoxFaces)));
    ExpectJustTheBox(load, c.name);
    EXPECT_FALSE(load.state.LoadFailed);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Vertex and face lines

// The vertex line under test, then two vertices at the origin: the first vertex alone sets the far
// corner of the bounds, so the centre is minus half of it.
Lines ObjectWithFirstVertexLine(const std::string& line) {
  return NamedObject("Probe") + Lines{"Vertex list:",           line,         "Vertex 1:  X:0 Y:0 Z:0",
                                      "Vertex 2:  X:0 Y:0 Z:0", "Face list:", FaceLine(0, {0, 1, 2})};
}

TEST(LoadModelASC, VertexLinesWithAndWithoutMappingGiveThePoint) {
  const std::string lines[] = {
      "Vertex 3: X:1.0 Y:2.0 Z:3.0",
      "Vertex 3: X:1.0 Y:2.0 Z:3.0 U:0.5 V:0.25",
      "Vertex 0:  X:1.000000     Y:2.000000     Z:3.000000     U:0.500000     V:0.250000",
      "vertex 3: x:1 y:2 z:3 u:7 v:8",
      "  \tVertex 3:\tX:\t1.0\tY:\t2.0\tZ:\t3.0\t",
      "Vertex 3: X:+1 Y:0.2e1 Z:30E-1",
      "Vertex 3: X:1. Y:2 Z:.3e1 U:",
      "Vertex 3: Y:9 X:1 Y:2 Z:3",  // read from the first X: on
      "Vertex 3: X:" + std::string(240, ' ') + "1 Y:2 Z:3",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const Load load(Text(ObjectWithFirstVertexLine(line)));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.ModelCenter, (Vec3{-0.5f, -1, -1.5f}));
    EXPECT_EQ(load.state.VertexCount, 3);
  }
}

TEST(LoadModelASC, FaceLinesGiveTheirThreeIndices) {
  // On the box's vertices; nullopt where the face is counted but not drawn.
  const struct {
    std::string line;
    std::optional<Face> face;
  } cases[] = {
      {"Face 0: A:0 B:1 C:2 AB:1 BC:1 CA:1", Face{0, 1, 2}},
      {"Face 0:    A:0 B:2 C:1 AB:1 BC:1 CA:0", Face{0, 2, 1}},
      {"face 7: a:3 b:4 c:5 ab:0", Face{3, 4, 5}},
      {"  FACE 0:\tA: 6  B: 5  C: 4  AB: 1", Face{6, 5, 4}},
      {"Face 0: A:+1 B:2 C:3 AB:1", Face{1, 2, 3}},
      {"Face 0: C:9 A:1 B:2 C:3 AB:1", Face{1, 2, 3}},  // read from the first A: on
      {"Face 0: A:" + std::string(240, ' ') + "1 B:2 C:3 AB:1", Face{1, 2, 3}},
      // Indices keep their low 16 bits.
      {"Face 0: A:65537 B:2 C:3 AB:1", Face{1, 2, 3}},
      {"Face 0: A:-65535 B:2 C:3 AB:1", Face{1, 2, 3}},
      {"Face 0: A:0 B:1 C:4294967298 AB:1", Face{0, 1, 2}},
      {"Face 0: A:-4294967295 B:2 C:3 AB:1", Face{1, 2, 3}},
      {"Face 0: A:18446744073709551619 B:4 C:5 AB:1", Face{3, 4, 5}},
      {"Face 0: A:0 B:1 C:65544 AB:1", std::nullopt},  // 8
      {"Face 0: A:8 B:1 C:2 AB:1", std::nullopt},
      {"Face 0: A:0 B:65535 C:2 AB:1", std::nullopt},
      {"Face 0: A:0 B:1 C:-1 AB:1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Load load(Text(NamedObject("Box01") + MeshBody(kBoxPoints, {}) + Lines{c.line}));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.PolygonCount, 1);
    const RecordingSink::Run& run = load.sink.Lists().at(0).runs.at(0);
    if (!c.face) {
      EXPECT_TRUE(run.vertices.empty());
      continue;
    }
    EXPECT_EQ(run.vertices,
              (std::vector<Vec3>{kBoxCompiled[c.face->a], kBoxCompiled[c.face->b], kBoxCompiled[c.face->c]}));
  }
}

TEST(LoadModelASC, ABrokenLineEndsTheParseAndDropsItsObject) {
  const struct {
    std::string line;
    bool inFaceList;  // else in the vertex list
  } cases[] = {
      {"Vertex 3: X:1.0 Y:2.0", false},
      {"Vertex 3: Y:2.0 Z:3.0", false},
      {"Vertex 3: X:1.0 Z:3.0", false},
      {"Vertex 3: X: Y:2 Z:3", false},
      {"Vertex 3: X:1 Y:2 Z:", false},
      {"Vertex 3: X:1,0 Y:2 Z:3", false},
      {"Vertex 3: X:1 2 Y:2 Z:3", false},
      {"Vertex 3: X:0x1 Y:2 Z:3", false},
      {"Vertex 3: X:1e Y:2 Z:3", false},
      {"Vertex 3: X:inf Y:2 Z:3", false},
      {"Vertex 3: X:1 Y:2 Z:3 W:4", false},
      {"Vertex 3: X:1 U:0 Y:2 Z:3", false},
      {"Vertex 3: X:" + std::string(250, ' ') + "1 Y:2 Z:3", false},  // Z: lies beyond 255 characters
      {"Vertex list:", false},                                        // a second header
      {"Face 0: A:0 B:1 C:2", true},
      {"Face 0: A:0 B:1 C:2 BC:1 CA:1", true},
      {"Face 0: B:1 C:2 AB:1", true},
      {"Face 0: A:0 C:2 B:1 AB:1", true},
      {"Face 0: A:x B:1 C:2 AB:1", true},
      {"Face 0: A: B:1 C:2 AB:1", true},
      {"Face 0: A:1.0 B:1 C:2 AB:1", true},
      {"Face 0: A:4294967296x B:1 C:2 AB:1", true},
      {"Face 0: A:" + std::string(250, ' ') + "0 B:1 C:2 AB:1", true},  // AB: lies beyond 255 characters
      {"Face list:", true},                                             // a second header
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The broken object, on vertices far from the box, has good lines before and after the broken one;
    // the object after it is never reached.
    Lines broken = NamedObject("Broken") + Lines{"Vertex list:"};
    for (size_t i = 0; i < kFarPoints.size(); ++i) broken.push_back(VertexLine(i, kFarPoints[i]));
    if (c.inFaceList) broken = broken + Lines{"Face list:", FaceLine(0, kFarFaces[0])};
    broken = broken + Lines{c.line, FaceLine(1, kFarFaces[0])};
    const Load load(Text(Box("Box01") + broken + Box("Lost")));
    ExpectJustTheBox(load);
    EXPECT_TRUE(load.state.LoadFailed);
  }
}

TEST(LoadModelASC, AMissingFaceListHeaderEndsTheParseAtTheNextVertexList) {
  const Lines noFaceList = NamedObject("Open") + Lines{"Tri-mesh, Vertices: 3     Faces: 1", "Vertex list:"} +
                           Lines{VertexLine(0, kFarPoints[0]), VertexLine(1, kFarPoints[1])};
  // The next object's name line is not read in a vertex list; its vertex-list header is read as a
  // vertex line and fails.
  const Load load(Text(kSceneHeader + Box("Box01") + noFaceList + Box("Box02")));
  ExpectJustTheBox(load);
  EXPECT_TRUE(load.state.LoadFailed);
}

TEST(LoadModelASC, TheLastLineIsReadWhateverEndsIt) {
  Lines box = Box();
  // Drop the last face's Material and Smoothing lines and the blank line, so a face line ends the text.
  box.resize(box.size() - 3);
  const std::string body = Text(Lines(box.begin(), box.end() - 1));
  for (const std::string& ending : {"\r\n"s, "\n"s, ""s, "\r"s, "\x1a"s, "\r\n\x1aVertex 9: junk"s}) {
    SCOPED_TRACE(testing::PrintToString(ending));
    const Load load(body + box.back() + ending);
    ExpectJustTheBox(load);
    EXPECT_FALSE(load.state.LoadFailed);
  }
}

TEST(LoadModelASC, TheTextEndsAtCtrlZ) {
  const Load load(Text(Box("Box01")) + "\x1a" + Text(Box("Box02")));
  ExpectJustTheBox(load);
  EXPECT_FALSE(load.state.LoadFailed);
}

TEST(LoadModelASC, LineEndsOfEitherKindGiveTheSameModel) {
  std::string unixText = Text(kSceneHeader + Box());
  std::erase(unixText, '\r');
  ExpectJustTheBox(Load(unixText));
}

TEST(LoadModelASC, TextWithoutObjectsLoadsNothingAndFailsNothing) {
  for (const std::string& text : {""s, "\x1a"s, "\r\n"s, Text(kSceneHeader), Text(Light("Light01"))}) {
    SCOPED_TRACE(testing::PrintToString(text));
    const Load load(text);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.sink.Trace(), "D");
    EXPECT_EQ(load.state.VertexCount, 0);
    // No vertex: the bounds keep their sentinels.
    EXPECT_EQ(load.state.ModelExtent, -kBoundsSentinel);
    EXPECT_EQ(load.state.ModelScale, kModelHalfSpan / -kBoundsSentinel);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Counters, files and failures

TEST(LoadModelASC, CountersAddUpAcrossLoadsWithoutReset) {
  ModelState state;
  RecordingSink sink(&state.MeshNames);
  Load::Into(Text(Box("One")), state, sink);
  Load::Into(Text(Box("Two") + MeshObject("Three", kFarPoints, kFarFaces)), state, sink);
  EXPECT_EQ(state.MeshCount, 3);
  EXPECT_EQ(state.VertexCount, 8 + 8 + 3);
  EXPECT_EQ(state.PolygonCount, 12 + 12 + 1);
  EXPECT_EQ(state.MeshNames, (Strings{"One", "Two", "Three"}));
  // Each load deletes the lists first; the second one numbers its lists on from the first one's count.
  EXPECT_EQ(sink.Trace(), TriangleListsTrace({12}) + TriangleListsTrace({12, 1}));
  ASSERT_EQ(sink.Lists().size(), 3u);
  EXPECT_EQ(sink.Lists()[1].number, 2);
  EXPECT_EQ(sink.Lists()[1].name, "Two");
  EXPECT_EQ(sink.Lists()[2].number, 3);
  EXPECT_EQ(sink.Lists()[2].name, "Three");
}

TEST(LoadModelASC, AFailureWhileCompilingClosesTheListAndLaterMeshesGetNone) {
  using Kind = RecordingSink::Kind;
  ExpectCompileFailures<Load>(
      {Text(Box("First") + Box("Second")), "First", 24},
      {
          {Kind::Vertex, 5, "DLBNVVVNVVEX"},  // the run and the list are closed before the load gives up
          {Kind::Begin, 1, "DLBX"},
          {Kind::EndList, 1, "DLB" + Repeat("NVVV", 12) + "EX"},
      });
}

// ---------------------------------------------------------------------------------------------------------
// Broken files

// A small scene with every kind of line the reader meets.
std::string EveryKindOfLine() {
  return Text(kSceneHeader + Light("Lamp") + MeshObject("A", kTetraPoints, kTetraFaces) +
              MeshObject("B", kFarPoints, kFarFaces) + Camera("Eye"));
}

TEST(LoadModelASC, EveryPrefixOfAFileLoadsSafely) {
  const std::string whole = EveryKindOfLine();
  ForEveryPrefix(whole, [](std::string_view text) { ExpectConsistent(Load(text)); });
  EXPECT_EQ(Load(whole).state.MeshNames, (Strings{"Lamp", "B"}));
}

TEST(LoadModelASC, EveryCorruptedByteLoadsSafely) {
  ForEveryCorruptedByte(EveryKindOfLine(), {'\0', '\n', '\r', '\x1a', ':', '"', ' ', '-', '9', 'x', '\xFF'},
                        [](std::string_view text) { ExpectConsistent(Load(text)); });
}

}  // namespace
}  // namespace quorvi
