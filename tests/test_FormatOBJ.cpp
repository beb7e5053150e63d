// Tests of the OBJ reader: the probe, statements and fields, groups and meshes, vertex references,
// list compilation, what survives a statement that cannot be read, robustness against broken files, and
// the real OBJ files of Debian's data packages.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BoxModels.h"
#include "FormatOBJ.h"
#include "LoadChecks.h"
#include "ObjStatementCount.h"
#include "ObjSyntax.h"
#include "RealModelFiles.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace std::string_literals;
using Lists = std::vector<RecordingSink::List>;
using Run = RecordingSink::Run;
using Strings = std::vector<std::string>;
using Points = std::vector<Vec3>;

// ---------------------------------------------------------------------------------------------------------
// Fixtures

// The lines joined, each ended by a line feed.
std::string Lines(std::initializer_list<std::string_view> lines) {
  // The line feed is added after whatever the line holds, so an entry that ends in "\r" comes out
  // with a CR LF line end.
  std::string text;
  for (const std::string_view line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// The box from (9, -1, -1) to (11, 1, 1) that every reader's tests load (BoxModels.h), its vertices written
// as integers.
const std::string kBoxVertices = Lines({"v 9 -1 -1", "v 11 -1 -1", "v 11 1 -1", "v 9 1 -1",  //
                                        "v 9 -1 1", "v 11 -1 1", "v 11 1 1", "v 9 1 1"});
// Corner k has the same index in the vertex text, in the compiled points and in the quads. BoxFace
// and BoxRun rely on this to describe the same polygon, one as text and one as output.
const std::vector<Vec3>& kBoxCompiled = boxes::kOffsetCompiled;
const std::vector<std::vector<uint16_t>>& kBoxQuads = boxes::kOffsetQuads;
const std::vector<Vec3>& kBoxNormals = boxes::kOffsetQuadNormals;

// Face statement `i` of the box, with references written by `reference` from a 0-based corner.
std::string BoxFace(
    size_t i, std::string (*reference)(int) = [](int c) { return std::to_string(c + 1); }) {
  // The quads count corners from 0 while OBJ counts vertices from 1, so the default `reference`
  // writes corner 0 as "1". No line feed is added; callers that put the face in the middle of a
  // text add their own.
  std::string line = "f";
  for (const int corner : kBoxQuads[i]) line += " " + reference(corner);
  return line;
}

// Every line is 10 characters long: the f, four times a blank and one digit, and the line feed. A
// later test cuts this text after 3 * 10 characters to get exactly three faces.
std::string BoxFaces() {
  std::string text;
  for (size_t i = 0; i < kBoxQuads.size(); ++i) text += BoxFace(i) + "\n";
  return text;
}

// Objects at namespace scope in one file are initialized from top to bottom, so this must stay
// below kBoxVertices, or it would be built from a string that does not exist yet.
const std::string kBox = kBoxVertices + BoxFaces();

// What box face `i` compiles to.
Run BoxRun(size_t i) {
  // A run starts with one normal for the whole polygon and no vertices. The corners are then taken
  // from the compiled box, so they are the centred and scaled points, not the numbers written in
  // the text.
  Run run{Primitive::Polygon, {kBoxNormals[i]}, {}};
  for (const int corner : kBoxQuads[i]) run.vertices.push_back(kBoxCompiled[corner]);
  return run;
}

// Run i belongs to face statement i of BoxFaces, so comparing with this also checks the order in
// which the polygons are drawn.
std::vector<Run> BoxRuns() {
  std::vector<Run> runs;
  for (size_t i = 0; i < kBoxQuads.size(); ++i) runs.push_back(BoxRun(i));
  return runs;
}

// One load of `text` into a fresh state, and what it sent.
struct Load : MemoryLoad<LoadModelOBJFromMemory> {
  using MemoryLoad::MemoryLoad;

  // The vertices of every polygon of every list, in order.
  Points AllVertices() const {
    // List and polygon boundaries are lost here. A test that compares this alone sees which
    // corners were drawn and in what order, but not how they were grouped.
    Points all;
    for (const RecordingSink::List& list : sink.Lists()) {
      for (const Run& run : list.runs) all.insert(all.end(), run.vertices.begin(), run.vertices.end());
    }
    return all;
  }
};

// Checks what every load must leave, whatever the text: a well-driven sink, one name per list, and one
// polygon per run with a normal exactly when it has three corners or more.
void ExpectConsistent(const Load& load) {
  // Both checks also hold for a load that failed, so tests can call this before they look at
  // LoadFailed.
  ExpectWellDrivenSink(load.state, load.sink);
  ExpectPolygonRuns(load.sink);
}

// ---------------------------------------------------------------------------------------------------------
// The probe

TEST(IsValidOBJ, LooksForALineThatBeginsWithALowerCaseVAndABlank) {
  // The last text holds NUL bytes, so it needs the s suffix: built from a plain literal it would
  // end at the first NUL. "\0001" in it is the octal escape \000 followed by the digit 1.
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {kBox, true},
      {"v 1 2 3", true},
      {"v\t1\t2\t3\n", true},
      {"v ", true},
      {"# comment\nmtllib a.mtl\no thing\nv 1 2 3\n", true},
      {"f 1 2 3\nvt 0 0\nv 1 2 3", true},  // on the last line, without a line end
      {"v 1 2 3\r\n", true},               // CR LF line ends
      {"v\r 1 2 3\n", true},               // carriage returns are no part of a line
      {"V 1 2 3\nF 1 2 3\n", false},       // the parser takes upper case, the probe does not
      {" v 1 2 3\n\tv 1 2 3\n", false},    // statements begin in the first column
      {"vt 0 0\nvn 0 0 1\nvp 1\n", false},
      {"v\nv1 2 3\nv", false},
      {"# v 1 2 3\nf 1 2 3\n", false},
      {"", false},
      {"# nothing\n\x1Av 1 2 3\n", false},  // Ctrl-Z ends the text
      {"\xFE\xFF\0v\0 \0001"s, false},      // UTF-16 text is not read
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Each case gets a new state, so a LoadFailed set by one text cannot show up in the next.
    // Answering no is a normal result and must leave the flag unset.
    ModelState state;
    EXPECT_EQ(IsValidOBJ(dir.Write("model.obj", c.text), state), c.valid) << testing::PrintToString(c.text);
    EXPECT_FALSE(state.LoadFailed) << testing::PrintToString(c.text);
  }
}

TEST(IsValidOBJ, FindsAVertexLineFarIntoALargeFile) {
  // Long runs of other lines put the vertex line, or the text cut between its v and its blank, at every
  // distance around the sizes a probe might read the file in.
  TempDir dir;
  // The powers cover sizes from 4 KiB to 1 MiB. For 4096 the filler runs from 4092 to 4098 bytes;
  // with 4095, the v is the last byte of the first 4096 and its blank is the first byte after
  // them.
  for (const size_t power : {12u, 14u, 16u, 18u, 20u}) {
    for (size_t filler = (size_t{1} << power) - 4; filler <= (size_t{1} << power) + 2; ++filler) {
      SCOPED_TRACE(filler);
      // The # and the line feed take two bytes, so the whole comment line is exactly `filler`
      // bytes and the tail starts at that offset.
      const std::string comment = "#" + std::string(filler - 2, 'x') + "\n";
      // The second and third tails guard against a false yes: a keyword that only starts with v,
      // and a v at the very end of the file with no blank after it.
      for (const auto& [tail, valid] : {std::pair{"v 1 2 3\n", true}, {"vt 1 2\n", false}, {"v", false}}) {
        ModelState state;
        EXPECT_EQ(IsValidOBJ(dir.Write("big.obj", comment + tail), state), valid) << tail;
        EXPECT_FALSE(state.LoadFailed);
      }
    }
  }
}

TEST(IsValidOBJ, DetectionUsesItForTheOBJExtension) {
  TempDir dir;
  ModelState state;
  // The extension matches in upper case too, but it does not settle the type: the second file is
  // named .obj and still gives MT_NONE, because the probe finds no vertex line in it.
  EXPECT_EQ(DetectModelType(dir.Write("a.OBJ", kBox), state), MT_OBJ);
  EXPECT_EQ(DetectModelType(dir.Write("b.obj", "MM\x10\0\0\0"s), state), MT_NONE);
  EXPECT_FALSE(state.LoadFailed);
}

// ---------------------------------------------------------------------------------------------------------
// Meshes

TEST(LoadModelOBJ, ABoxWithoutGroupsIsOneMeshOfSixPolygons) {
  const Load load(kBox);
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshCount, 1);
  EXPECT_EQ(load.state.VertexCount, 8);
  EXPECT_EQ(load.state.PolygonCount, 6);
  EXPECT_EQ(load.state.MeshNames, Strings{"Unique Mesh"});
  // One letter stands for each call: D deletes the lists, L opens a list, B begins a polygon, N is
  // a normal, V a vertex, E ends the polygon and X ends the list. Each box face is thus BNVVVVE.
  EXPECT_EQ(load.sink.Trace(), "DL" + Repeat("BNVVVVE", 6) + "X");
  EXPECT_EQ(load.sink.Lists(), (Lists{{1, "Unique Mesh", BoxRuns()}}));
}

TEST(LoadModelOBJ, TheModelIsCentredAndScaledTo999) {
  // The face repeats vertex 1 so that it has three corners; AllVertices()[1] is then vertex 2, the
  // far corner of the bounds.
  const Load load(Lines({"v 10 -5 0", "v 30 5 2", "f 1 2 1"}));
  // The bounds run from (10, -5, 0) to (30, 5, 2), so their middle is (20, 0, 1), stored negated
  // so that adding it moves the model to the origin. The largest half side is 10 and the scale 999
  // / 10 = 99.9. Vertex 2 becomes ((30 - 20) * 99.9, 5 * 99.9, (2 - 1) * 99.9) = (999, 499.5,
  // 99.9).
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-20, 0, -1}));
  EXPECT_EQ(load.state.ModelExtent, 10);
  EXPECT_FLOAT_EQ(load.state.ModelScale, 99.9f);
  ASSERT_EQ(load.AllVertices().size(), 3u);
  const Vec3 corner = load.AllVertices()[1];
  EXPECT_FLOAT_EQ(corner.x, 999);
  EXPECT_FLOAT_EQ(corner.y, 499.5f);
  EXPECT_FLOAT_EQ(corner.z, 99.9f);
}

TEST(LoadModelOBJ, GroupStatementsSplitTheFacesIntoMeshes) {
  const std::string face = "f 1 2 3";
  // A group statement closes the open mesh only if that mesh already has a face; otherwise it just
  // replaces the name, so "g a", "g b", face gives one mesh. A group after the last face still
  // opens a mesh, which stays empty. When the whole text leads to a single mesh, it is called
  // "Unique Mesh" whatever the groups said, and faces ahead of the first group get an empty name
  // once there is a second mesh.
  const struct {
    const char* what;
    std::string statements;
    Strings names;
    std::vector<size_t> polygons;
  } cases[] = {
      {"one group before the first face", Lines({"g a", face, face}), {"Unique Mesh"}, {2}},
      {"groups only before the first face", Lines({"g a", "g b", face}), {"Unique Mesh"}, {1}},
      {"no face at all", Lines({"g a"}), {"Unique Mesh"}, {0}},
      {"two groups", Lines({"g a", face, face, "g b", face}), {"a", "b"}, {2, 1}},
      {"faces before the first group", Lines({face, face, "g a", face}), {"", "a"}, {2, 1}},
      {"a group as the last statement", Lines({"g a", face, "g b"}), {"a", "b"}, {1, 0}},
      {"groups without faces between them",
       Lines({"g a", "g b", face, "g c", "g d", face}),
       {"b", "d"},
       {1, 1}},
      {"the same name twice", Lines({"g a", face, "g b", face, "g a", face}), {"a", "b", "a"}, {1, 1, 1}},
      {"upper-case G", Lines({"G a", face, "G b", face}), {"a", "b"}, {1, 1}},
      {"a tab after the keyword", Lines({"g\ta", face, "g\tb", face}), {"a", "b"}, {1, 1}},
      {"an empty group name", Lines({"g a", face, "g ", face}), {"a", ""}, {1, 1}},
      {"inner blanks are kept, outer ones trimmed",
       Lines({"g  left arm ", face, "g\tright \t arm\t\r", face}),
       {"left arm", "right \t arm"},
       {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The vertices come first and stay the same in every case, so only the group and face
    // statements can change the names and the polygon counts.
    const Load load(Lines({"v 0 0 0", "v 1 0 0", "v 0 1 0"}) + c.statements);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, c.names);
    EXPECT_EQ(load.PolygonsPerList(), c.polygons);
    EXPECT_EQ(load.state.VertexCount, 3);
  }
}

TEST(LoadModelOBJ, EachGroupIsOneListNumberedInFileOrder) {
  const Load load(kBoxVertices + "g bottom\n" + BoxFace(0) + "\ng top and sides\n" + BoxFace(1) + "\n" +
                  BoxFace(2) + "\n");
  EXPECT_EQ(load.sink.Lists(),
            (Lists{{1, "bottom", {BoxRun(0)}}, {2, "top and sides", {BoxRun(1), BoxRun(2)}}}));
}

// ---------------------------------------------------------------------------------------------------------
// Statements and fields

TEST(LoadModelOBJ, OnlyVertexFaceAndGroupStatementsCount) {
  // Reading any of these by mistake would show in the comparison below: " v 100 100 100" would
  // move the centre and so every compiled vertex, "\tf 1 2 3" would add a polygon, and " g hidden"
  // would split the mesh. A bare "v", "f" or "g" with no blank after it is skipped without failing
  // the load.
  const std::string ignored =
      Lines({"# v 1 2 3",   "mtllib box.mtl", "o Box",      "usemtl red", "s 1", "s off",
             "vt 0.5 0.5",  "vn 0 0 1",       "vp 0.1 0.2", "l 1 2",      "p 3", " v 100 100 100",
             "\tf 1 2 3",   " g hidden",      "v",          "f",          "g",   "v1 2 3",
             "f1 2 3",      "gname",          "x 1 2 3",    "",           "\r",  "cstype bspline",
             "curv 0 1 1 2"});
  const Load plain(kBox);
  // The ignored lines stand before, between and after the statements that count, so they must
  // neither disturb the vertex numbering nor open a mesh after the last face.
  const Load load(ignored + kBoxVertices + ignored + BoxFaces() + ignored);
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.VertexCount, 8);
  EXPECT_EQ(load.state.PolygonCount, 6);
  EXPECT_EQ(load.sink.Lists(), plain.sink.Lists());
}

TEST(LoadModelOBJ, UpperCaseKeywordsAreRead) {
  std::string upper = kBox;
  // The box text has no letters other than its v and f keywords, so replacing them everywhere
  // touches nothing else.
  std::replace(upper.begin(), upper.end(), 'v', 'V');
  std::replace(upper.begin(), upper.end(), 'f', 'F');
  const Load load(upper);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.sink.Lists(), Load(kBox).sink.Lists());
}

TEST(LoadModelOBJ, VertexFields) {
  // The last three numbers of "rounded to 32 bits" show what a float does with a double's range:
  // 0.1 becomes the nearest float, 1e-50 is too small and becomes 0, and -1e50 is too large and
  // becomes minus infinity. None of these is a failure, while a field that is not wholly a number
  // is one, provided it is among the first three.
  const struct {
    const char* what;
    std::string line;
    bool failed;
    Vec3 vertex;  // when it did not fail
  } cases[] = {
      {"three fields", "v 1 2 3", false, {1, 2, 3}},
      {"a weight", "v 1 2 3 1", false, {1, 2, 3}},
      {"colours, written with runs of blanks", "v  1.0  2.0  3.0  0.5 0.25 1", false, {1, 2, 3}},
      {"tabs", "v\t1\t2 \t 3", false, {1, 2, 3}},
      {"blanks and a carriage return at the end", "v 1 2 3  \t\r", false, {1, 2, 3}},
      {"extra fields are not read", "v 1 2 3 w x,y", false, {1, 2, 3}},
      {"number forms", "v -1.5e1 +2. .25", false, {-15, 2, 0.25f}},
      {"upper-case exponent", "v 1E2 -2.5E-1 0", false, {100, -0.25f, 0}},
      {"rounded to 32 bits", "v 0.1 1e-50 -1e50", false, {0.1f, 0, -INFINITY}},
      {"two fields", "v 1 2", true, {}},
      {"no field", "v ", true, {}},
      {"a decimal comma", "v 1,5 2 3", true, {}},
      {"a letter", "v 1 2 z", true, {}},
      {"a broken exponent", "v 1 2 3.1+e2", true, {}},
      {"a form feed between fields", "v 1\f2 3", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The face only refers to the vertex under test, so the bounds and what is drawn show what was read.
    const Load load(Lines({c.line, "f 1 1 1"}));
    ExpectConsistent(load);
    EXPECT_EQ(load.state.LoadFailed, c.failed);
    if (c.failed) {
      // The failing statement is not counted as a vertex, and the face after it is never reached.
      // The trace is D alone: the old lists are deleted, but no mesh was closed, so no list is
      // opened.
      EXPECT_EQ(load.state.VertexCount, 0);
      EXPECT_EQ(load.sink.Trace(), "D");
      continue;
    }
    EXPECT_EQ(load.state.VertexCount, 1);
    // With a single vertex the bounds are one point, so the centre is that vertex negated, also
    // for the infinite coordinate.
    EXPECT_EQ(load.state.ModelCenter, (Vec3{-c.vertex.x, -c.vertex.y, -c.vertex.z}));
  }
}

TEST(LoadModelOBJ, FaceFieldsTakeTheTextBeforeTheFirstSlash) {
  const std::string plainFace = Lines({"f 1 2 3"});
  // Only three vertices are defined and there are no texture or normal statements, so the numbers
  // after a slash name nothing. The load succeeds all the same because that part of the field is
  // not looked at, even when it is "x/y". For the relative form, -3 after three vertices is 3 + 1
  // - 3 = vertex 1.
  const struct {
    const char* what;
    std::string line;
  } cases[] = {
      {"vertex and texture", "f 1/4 2/5 3/6"},
      {"vertex and normal", "f 1//7 2//8 3//9"},
      {"all three", "f 1/4/7 2/5/8 3/6/9"},
      {"a trailing slash", "f 1/ 2// 3/x/y"},
      {"runs of blanks and tabs", "f  1 \t 2\t\t3 "},
      {"a tab after the keyword", "f\t1 2 3"},
      {"signs", "f +1 +2 +3"},
      {"relative references", "f -3 -2 -1"},
      // References of every length up to nine digits, long lines and short, read in one piece or two.
      {"leading zeros", "f 01 0002 000000003"},
      {"leading zeros, relative", "f -000003 -0000002 -00000001"},
      {"seven digits then a slash", "f 0000001/0000004 0000002/5 0000003//6"},
      {"eight digits", "f 00000001 00000002 00000003"},
      {"longer references", "f 0000000001 00000000000002 000000000000000000003"},
      {"upper-case F", "F 1 2 3"},
  };
  const std::string vertices = Lines({"v 0 0 0", "v 2 0 0", "v 0 2 0"});
  const Load plain(vertices + plainFace);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(vertices + Lines({c.line}));
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.sink.Lists(), plain.sink.Lists());
  }
}

TEST(LoadModelOBJ, AFaceFieldThatIsNotANumberEndsTheParse) {
  // "f " and "f\t" fail because the keyword is complete and no field follows, unlike a bare "f",
  // which is not taken as a statement at all. "/3" has no text before its slash. The last line
  // shows that an oversized number is still checked to its end: the x makes it unreadable, where
  // the digits alone would only name a missing vertex.
  for (const std::string line :
       {"f 1 x 3", "f 1 2/3 /3", "f 1.0 2 3", "f ", "f\t", "f 1 2 3a", "f 99999999999x 1 2"}) {
    SCOPED_TRACE(line);
    // The good face after the bad line proves that reading stops there: had it gone on,
    // PolygonCount would not be 0.
    const Load load(Lines({"v 0 0 0", "v 1 0 0", "v 0 1 0", line, "f 1 2 3"}));
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_EQ(load.state.PolygonCount, 0);
    EXPECT_EQ(load.state.VertexCount, 3);
    EXPECT_EQ(load.sink.Trace(), "D");
  }
}

TEST(LoadModelOBJ, PolygonsOfFewerThanThreeCornersGetNoNormal) {
  const Load load(Lines({"v 0 0 0", "v 1 0 0", "v 0 1 0", "f 1 2", "f 3", "f 1 2 3"}));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.PolygonCount, 3);
  // Read by face: "f 1 2" is BVVE, "f 3" is BVE and "f 1 2 3" is BNVVVE. All three count as
  // polygons; only the last has enough corners to span a plane.
  EXPECT_EQ(load.sink.Trace(), "DLBVVEBVEBNVVVEX");
}

TEST(LoadModelOBJ, LineEndsAndTheEndOfTheText) {
  const Load plain(kBox);
  // If the text after the Ctrl-Z were read, two more polygons would be counted and "g more" would
  // split the mesh. Cutting the last character off kBox removes its final line feed, so the last
  // face has to be ended by the end of the text or by the Ctrl-Z itself.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"no line end after the last face", kBox.substr(0, kBox.size() - 1)},
      {"CR LF line ends",
       [] {
         std::string crlf;
         for (const char c : kBox) crlf += c == '\n' ? "\r\n" : std::string(1, c);
         return crlf;
       }()},
      {"text after a Ctrl-Z", kBox + "\x1A" + "f 1 2 3\ng more\nf 1 2 3\n"},
      {"a Ctrl-Z right after the last face", kBox.substr(0, kBox.size() - 1) + "\x1A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(c.text);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.PolygonCount, 6);
    EXPECT_EQ(load.sink.Lists(), plain.sink.Lists());
  }
}

// ---------------------------------------------------------------------------------------------------------
// Vertex references

TEST(LoadModelOBJ, AFaceMayReferToVerticesDefinedFurtherDown) {
  // References can only be resolved once the whole text has been read, since every face here
  // precedes the first vertex. The result has to equal the usual order in every call.
  const Load load(BoxFaces() + kBoxVertices);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.sink.Lists(), Load(kBox).sink.Lists());
}

// What the given points compile to in `load`.
Points Compiled(const Load& load, const Points& points) {
  // The points go through the centre and scale of the load itself, so results can be compared
  // exactly without repeating the arithmetic. This checks which vertices were drawn; the transform
  // has its own test above.
  Points compiled;
  for (const Vec3& p : points) compiled.push_back(TransformVertex(load.state, p));
  return compiled;
}

TEST(LoadModelOBJ, ReferencesCountFromTheFirstVertexOrBackFromTheLatestOneRead) {
  const Vec3 a{0, 0, 0}, b{4, 0, 0}, c{0, 4, 0}, d{0, 0, 4};
  // A relative reference is counted from the vertices read when its face is met. After a, b, c, "f
  // -1 -2 -3" is c, b, a; after d has been read as well, the same words mean d, c, b. In "mixed"
  // only two vertices have been read, so -1 is b, while the absolute 3 waits for c further down.
  const struct {
    const char* what;
    std::string text;
    Points drawn;
  } cases[] = {
      {"absolute", Lines({"v 0 0 0", "v 4 0 0", "v 0 4 0", "f 1 2 3", "v 0 0 4"}), {a, b, c}},
      {"relative", Lines({"v 0 0 0", "v 4 0 0", "v 0 4 0", "f -3 -2 -1", "v 0 0 4"}), {a, b, c}},
      {"relative, between vertex statements",
       Lines({"v 0 0 0", "v 4 0 0", "v 0 4 0", "f -1 -2 -3", "v 0 0 4", "f -1 -2 -3/1/1"}),
       {c, b, a, d, c, b}},
      {"forward", Lines({"f 4 3 2/9", "v 0 0 0", "v 4 0 0", "v 0 4 0", "v 0 0 4"}), {d, c, b}},
      {"mixed", Lines({"v 0 0 0", "v 4 0 0", "f 1 -1 3", "v 0 4 0", "v 0 0 4"}), {a, b, c}},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.what);
    const Load load(testCase.text);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.AllVertices(), Compiled(load, testCase.drawn));
  }
}

TEST(LoadModelOBJ, AFaceNamingAMissingVertexIsLeftOutWholeButCounted) {
  const std::string vertices = Lines({"v 0 0 0", "v 4 0 0", "v 0 4 0"});
  // With three vertices read, -4 is 3 + 1 - 4 = 0, one before the first, and a vertex that follows
  // later does not change that. 4294967298 is 2^32 + 2, which cut to 32 bits would be 2 and would
  // draw a wrong but existing vertex. In the last face only the final corner is missing, so
  // corners already accepted have to be taken back.
  const struct {
    std::string face;
    std::string after;  // statements after the faces
  } cases[] = {
      {"f 0 1 2", ""},
      {"f 1 0 2", "v 0 0 4\n"},  // 0 is no reference to the next vertex either
      {"f 1 2 4", ""},
      {"f 4 1 2", ""},
      {"f -4 1 2", "v 0 0 4\n"},
      {"f 1 -4 2", ""},
      {"f 1 2 2147483647", ""},
      {"f 1 2 -2147483648", ""},
      // References past 32 bits, and past 64, name no vertex a file can hold.
      {"f 1 2 2147483648", ""},
      {"f 1 2 -2147483649", ""},
      {"f 1 2 4294967298", ""},
      {"f 1 2 99999999999999999999999", ""},
      {"f 1 2 -99999999999999999999999", ""},
      {"f 0", ""},
      {"f 1 1 1 1 1 1 1 1 1 1 1 1 9", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    // The faces on either side keep their own corners and normals.
    const Load load(vertices + Lines({"f 1 2 3", c.face, "f 3 2 1"}) + c.after);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.PolygonCount, 3);
    // The face in the middle leaves no B, N, V or E behind, not even an empty polygon, though
    // PolygonCount includes it.
    EXPECT_EQ(load.sink.Trace(), "DLBNVVVEBNVVVEX");
    // Because the middle face has no run, run 1 is the third statement, "f 3 2 1". Its corners
    // would be wrong if references of the dropped face had shifted those that follow.
    EXPECT_EQ(load.sink.Lists().at(0).runs.at(1).vertices, Compiled(load, {{0, 4, 0}, {4, 0, 0}, {0, 0, 0}}));
  }
}

TEST(LoadModelOBJ, AFileWithoutVerticesDrawsNoFaceButCountsThem) {
  const Load load(Lines({"g a", "f 1 2 3", "g b", "f -1 -2 -3"}));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, (Strings{"a", "b"}));
  EXPECT_EQ(load.state.PolygonCount, 2);
  // Both meshes still get a list, so names and lists stay paired, but each list is opened and
  // closed with nothing in it.
  EXPECT_EQ(load.sink.Trace(), "DLXLX");
  // No vertex widens the bounds, so the extent is the negated sentinel and not a size.
  EXPECT_EQ(load.state.ModelExtent, -kBoundsSentinel);
}

TEST(LoadModelOBJ, IndicesAreNotCutTo16Bits) {
  // Vertex k (counting from 1) lies at x = k.
  constexpr int kVertices = 65540;
  // Since x equals the vertex number, a wrong vertex is visible at once. Cut to 16 bits, 65537
  // would become 1 and 65538 would become 2. With 65540 vertices read, -1 is vertex 65540 and
  // -65540 is 65540 + 1 - 65540 = vertex 1.
  std::string text;
  for (int k = 1; k <= kVertices; ++k)
    text += "v " + std::to_string(k) + " 0 " + std::to_string(k % 2) + "\n";
  text += Lines({"f 65537 65538 65539 65540", "f 1 -1 -65540", "f 2 65538 3"});
  const Load load(text);
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.VertexCount, kVertices);
  EXPECT_EQ(load.AllVertices(), Compiled(load, {{65537, 0, 1},
                                                {65538, 0, 0},
                                                {65539, 0, 1},
                                                {65540, 0, 0},  //
                                                {1, 0, 1},
                                                {65540, 0, 0},
                                                {1, 0, 1},  //
                                                {2, 0, 0},
                                                {65538, 0, 0},
                                                {3, 0, 1}}));
}

// ---------------------------------------------------------------------------------------------------------
// A statement that cannot be read

TEST(LoadModelOBJ, MeshesClosedBeforeAFailingStatementAreStillCompiled) {
  const std::string bad = "v 1 2";
  // The counters include what was read before the failure, even from a mesh that is then dropped:
  // in the second case three faces are counted, but only the two of "a" are drawn. In the third
  // case "f 2 3 4" is counted but not drawn, because vertex 4 stands behind the bad statement and
  // is never read.
  const struct {
    const char* what;
    std::string text;
    Strings names;
    std::vector<size_t> polygons;  // drawn in each list
    int32_t vertexCount, polygonCount;
  } cases[] = {
      {"no mesh closed", kBoxVertices + BoxFaces() + bad + "\n", {}, {}, 8, 6},
      {"one mesh closed, the open one dropped",
       kBoxVertices + "g a\n" + BoxFace(0) + "\n" + BoxFace(1) + "\ng b\n" + BoxFace(2) + "\n" + bad + "\n" +
           BoxFace(3) + "\n",
       {"a"},
       {2},
       8,
       3},
      {"the closed mesh's references past the failure are left out",
       Lines(
           {"v 0 0 0", "v 1 0 0", "v 0 1 0", "g a", "f 1 2 3", "f 2 3 4", "g b", "f 1 2 3", bad, "v 0 0 1"}),
       {"a"},
       {1},
       3,
       3},
      {"a failure right after the group that closes",
       Lines({"v 0 0 0", "v 1 0 0", "v 0 1 0", "f 1 2 3", "g a", "f 1 2 3", bad}),
       {""},
       {1},
       3,
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(c.text);
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, c.names);
    EXPECT_EQ(load.PolygonsPerList(), c.polygons);
    EXPECT_EQ(load.state.VertexCount, c.vertexCount);
    EXPECT_EQ(load.state.PolygonCount, c.polygonCount);
  }
}

TEST(LoadModelOBJ, VerticesReadBeforeAFailureSetTheBounds) {
  // The mesh is compiled with the vertices read before the failure, centred on what they span alone.
  const Load load(kBoxVertices + "g a\n" + BoxFaces() + "g b\nv 1 2 x\nv 1000 1000 1000\n");
  EXPECT_TRUE(load.state.LoadFailed);
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-10, 0, 0}));
  EXPECT_EQ(load.sink.Lists(), (Lists{{1, "a", BoxRuns()}}));
}

// ---------------------------------------------------------------------------------------------------------
// Counters, files and failures

TEST(LoadModelOBJ, CountersAddUpAcrossLoadsWithoutReset) {
  ModelState state;
  // The sink looks up list names in the state's own MeshNames, so the two must be used as a pair
  // and the state has to outlive the sink.
  RecordingSink sink(&state.MeshNames);
  Load::Into(kBox, state, sink);
  Load::Into(Lines({"v 0 0 0", "v 1 0 0", "v 0 1 0", "g one", "f 1 2 3", "g two", "f 3 2 1", "f 1 3 2"}),
             state, sink);
  EXPECT_EQ(state.MeshCount, 3);
  EXPECT_EQ(state.VertexCount, 8 + 3);
  EXPECT_EQ(state.PolygonCount, 6 + 3);
  EXPECT_EQ(state.MeshNames, (Strings{"Unique Mesh", "one", "two"}));
  // Each load deletes the lists first; the second one numbers its lists on from the first one's count.
  EXPECT_EQ(sink.Trace(), "DL" + Repeat("BNVVVVE", 6) + "X" + "DLBNVVVEXLBNVVVEBNVVVEX");
  // The recorder keeps lists from before a delete, so the first load's list is still at index 0
  // and the second load's lists follow at 1 and 2.
  ASSERT_EQ(sink.Lists().size(), 3u);
  EXPECT_EQ(sink.Lists()[1].number, 2);
  EXPECT_EQ(sink.Lists()[1].name, "one");
  EXPECT_EQ(sink.Lists()[2].number, 3);
  EXPECT_EQ(sink.Lists()[2].name, "two");
}

TEST(LoadModelOBJ, AFailureWhileCompilingClosesTheListAndLaterMeshesGetNone) {
  using Kind = RecordingSink::Kind;
  // The text has four faces, three in "first" and one in "second". Each row names a kind of call
  // and which occurrence of it fails, and the failing call itself is in the trace: the sixth
  // vertex is the second corner of the second face, hence BNVV and then E and X. A failing Begin
  // is followed by no E, as no polygon was opened. Every trace holds a single L, so "second" never
  // gets a list.
  ExpectCompileFailures<Load>(
      {kBoxVertices + "g first\n" + BoxFaces().substr(0, 3 * 10) + "g second\n" + BoxFace(4), "first", 4},
      {
          // the polygon and the list are closed before the load gives up
          {Kind::Vertex, 6, "DLBNVVVVEBNVVEX"},
          {Kind::Normal, 2, "DLBNVVVVEBNEX"},
          {Kind::Begin, 1, "DLBX"},
          {Kind::End, 1, "DLBNVVVVEX"},
          {Kind::EndList, 1, "DL" + Repeat("BNVVVVE", 3) + "X"},
      });
}

// ---------------------------------------------------------------------------------------------------------
// Broken files

// A small file with every kind of line the reader meets: read, ignored, and split by groups.
std::string EveryKindOfLine() {
  // "f 4 1 2" refers forward to the vertex on the last line, so a prefix that stops before that
  // line still counts the face but cannot draw it.
  return "# made by hand\r\nmtllib a.mtl\no thing\nv 0 0 0\nv 1.5 0 0 1\r\nv\t0 1e0 0\nvt 0 0\nvn 0 0 1\n"
         "g  first part \nusemtl red\ns 1\nf 1/1/1 2/1/1 3/1/1\nf -1 -2 -3 1\nf 1 2\nG second\nF 3 2 1\n"
         "g \nf 4 1 2\nv -1 -1 -1\n";
}

TEST(LoadModelOBJ, EveryPrefixOfAFileLoadsSafely) {
  const std::string whole = EveryKindOfLine();
  // Many prefixes fail or draw less than the whole, so only the general checks apply to them. The
  // checks on the whole text then make sure that it is readable to its end, with all five faces
  // drawn.
  ForEveryPrefix(whole, [](std::string_view text) { ExpectConsistent(Load(text)); });
  const Load load(whole);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, (Strings{"first part", "second", ""}));
  EXPECT_EQ(load.PolygonsPerList(), (std::vector<size_t>{3, 1, 1}));
}

TEST(LoadModelOBJ, EveryCorruptedByteLoadsSafely) {
  // The replacements are bytes with a meaning in the format, which turn one kind of line into
  // another, join or split lines, end the text early or change a number, and two bytes that mean
  // nothing in it.
  ForEveryCorruptedByte(EveryKindOfLine(),
                        {'\0', '\n', '\r', '\x1A', ' ', '\t', '-', '/', '0', '9', 'g', 'v', 'f', '\xFF'},
                        [](std::string_view text) { ExpectConsistent(Load(text)); });
}

// ---------------------------------------------------------------------------------------------------------
// The statement count

// The vertex and face statements of `text`, found by looking at the start of every line in turn.
obj::StatementCount CountLineByLine(std::string_view text) {
  // This is the plain count that the fast one is measured against. KindOf is handed the whole rest
  // of the text, not a single line. When the text ends in a line feed, `start` equals its size,
  // for which substr still returns an empty view, so the last round counts nothing.
  obj::StatementCount count;
  for (size_t start = 0;;) {
    const obj::Statement kind = obj::KindOf(text.substr(start));
    count.vertices += kind == obj::Statement::Vertex;
    count.faces += kind == obj::Statement::Face;
    const size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return count;
    start = feed + 1;
  }
}

TEST(OBJStatementCount, CountsWhatLookingAtEveryLineCounts) {
  // Texts of the bytes that make or break a keyword, of every length around the 16-byte lanes and the
  // 255 rounds of 16 bytes the count sums at a time.
  std::mt19937 random(7);
  // The line feed is listed twice to make it twice as likely, since a keyword only counts at the
  // start of a line.
  const std::string_view alphabet = "\n\nvVfFg \t\rx";
  // Statements at the very start and end of a text too.
  std::vector<std::string> texts = {"v ", "f\t", "\nV ", "x\nf ", "v 1\nF\t", "\n\nv\t", "\nv", "vf \nf\n"};
  // 255 * 16 = 4080, so the lengths from 4079 to 4083 end just before, at and just after one full
  // set of rounds, and 9000 goes past two sets.
  for (const size_t length : {0, 1, 2, 3, 15, 16, 17, 18, 19, 33, 100, 4079, 4080, 4081, 4082, 4083, 9000}) {
    for (int i = 0; i < 8; ++i) {
      std::string text(length, ' ');
      for (char& c : text) c = alphabet[random() % alphabet.size()];
      texts.push_back(text);
    }
  }
  // Statements of 16 bytes: each lane meets a statement in every round, as many rounds as there are.
  for (const std::string_view line : {"v 1 2 3 4 5 6 7\n", "F\t1 2 3 4 5 6\n"}) {
    std::string text;
    // 600 lines of either kind are longer than two full sets of rounds, 2 * 4080 = 8160 bytes, so
    // a lane total that overflowed or was not carried over would give a wrong sum.
    for (int i = 0; i < 600; ++i) text += line;
    texts.push_back(text);
    // The extra byte moves every statement to the next lane and turns the first line into one that
    // does not count, so 599 are left.
    texts.push_back("x" + text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)) + ", " + std::to_string(text.size()) + " bytes");
    const obj::StatementCount expected = CountLineByLine(text);
    const obj::StatementCount counted = obj::CountStatements(text);
    EXPECT_EQ(counted.vertices, expected.vertices);
    EXPECT_EQ(counted.faces, expected.faces);
    // HasFailure covers the whole test so far, so the loop stops at the first text that differs
    // and does not report every later one as well.
    if (testing::Test::HasFailure()) return;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Reading in two parts

// Large texts are read in two parts on two threads. Wherever the second part starts, the load must give
// exactly what reading in one part gives: the same calls, names, counters, bounds and failure.
struct LoadInTwoParts : MemoryLoad<LoadModelOBJFromMemory> {
  explicit LoadInTwoParts(std::string_view text, size_t split) {
    // The copy is exactly as long as the text and has no terminating NUL after it, so a read past
    // the end leaves the allocation, where a memory checker can notice it.
    const std::vector<char> exact(text.begin(), text.end());
    LoadModelOBJFromMemoryInTwoParts(std::string_view(exact.data(), exact.size()), split, state, sink);
  }
};

void ExpectSameLoad(const ModelState& a, const RecordingSink& aSink, const ModelState& b,
                    const RecordingSink& bSink) {
  // The floats are compared for equality, not nearness: both ways of reading have to do the same
  // arithmetic on the same bounds.
  EXPECT_TRUE(SameCalls(aSink, bSink));
  EXPECT_EQ(a.MeshNames, b.MeshNames);
  EXPECT_EQ(a.MeshCount, b.MeshCount);
  EXPECT_EQ(a.VertexCount, b.VertexCount);
  EXPECT_EQ(a.PolygonCount, b.PolygonCount);
  EXPECT_EQ(a.LoadFailed, b.LoadFailed);
  EXPECT_EQ(a.LoadError, b.LoadError);
  EXPECT_EQ(a.ModelScale, b.ModelScale);
  EXPECT_EQ(a.ModelCenter, b.ModelCenter);
}

TEST(LoadModelOBJ, ReadingInTwoPartsGivesWhatReadingInOneGives) {
  // Relative references here reach across every possible cut. If the second part starts at "v 1 1
  // 1", it has read one vertex of its own when it meets "f -2 -1 -5 -6", and -2 is vertex 4 from
  // the first part. -6 is 5 + 1 - 6 = 0, so that face must be left out, as must "f -9 1 2" and "f
  // 7 8 9" in a text of six vertices.
  const std::string polygonsAndGroups =
      "v 0 0 0\nv 4 0 0\nv 0 4 0\ng first\nf 1 2 3\nf -1 -2 -3\nv 0 0 4\r\nf -4 -3 -2 -1\ng a\ng b\n"
      "v 1 1 1\nf 1/1 2//2 3/3/3\nf -2 -1 -5 -6\nf -9 1 2\nf 7 8 9\ng\nv 2 2 2\nf -1 -2 00000000003\n"
      "# a comment\nf 1 2\ng last\n";
  // When the failure or the Ctrl-Z lies in the first part, all that the second part has read must
  // have no effect: no counts, no names and no bounds.
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"polygons, groups, references back across the parts", polygonsAndGroups},
      {"triangles only", Lines({"v 0 0 0", "v 4 0 0", "f 1 2 -1", "v 0 4 0", "f -1 -2 -3", "g x", "v 1 2 3",
                                "f -1 -2 -3", "f 1 2 3", "f 2 3 4"})},
      {"polygons in the second part only",
       Lines({"v 0 0 0", "v 4 0 0", "v 0 4 0", "f 1 2 3", "f 3 2 1", "v 0 0 4", "f 1 2 3 4", "f 4 3 2 1"})},
      {"a group before any face, one after the last", "g start\n" + polygonsAndGroups + "g end\n"},
      {"a failing vertex late", polygonsAndGroups + "v 1 2\nf 1 2 3\ng after\nf 3 2 1\n"},
      {"a failing face early", "v 0 0 0\nv 1 0 0\nf 1 x 2\n" + polygonsAndGroups},
      {"the end of the text midway", polygonsAndGroups + "\x1Av 9 9 9\nf 1 2 3 4\n" + polygonsAndGroups},
      {"no line feed at the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf -1 -2 -3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load whole(c.text);
    EXPECT_EQ(whole.state.LoadError.empty(), !whole.state.LoadFailed);
    // Split 0 leaves the first part empty and the full size leaves the second one empty. The
    // values between cut inside numbers and keywords and between CR and LF, so the split need not
    // fall on the start of a line.
    for (size_t split = 0; split <= c.text.size(); ++split) {
      SCOPED_TRACE("second part from byte " + std::to_string(split));
      const LoadInTwoParts parts(c.text, split);
      ExpectSameLoad(whole.state, whole.sink, parts.state, parts.sink);
      if (testing::Test::HasFailure()) return;
    }
  }
}

TEST(LoadModelOBJ, FacesGatheredOnASecondThreadAreSentAsOneThreadSendsThem) {
  // Enough faces for many batches, in meshes of every size (none, one face, a batch and one, many
  // batches), with polygons, lines, faces that name a missing vertex (401) and references back.
  std::string text;
  for (int i = 0; i < 400; ++i)
    text += "v " + std::to_string(i % 7) + " " + std::to_string(i % 11) + " " + std::to_string(i) + "\n";
  const auto faceLine = [](std::initializer_list<int> references) {
    std::string line = "f";
    for (const int reference : references) line += " " + std::to_string(reference);
    return line + "\n";
  };
  int face = 0;
  for (const int faces : {1, 0, 65, 3000, 2, 700}) {
    text += "g mesh" + std::to_string(faces) + "\n";
    for (int k = 0; k < faces; ++k, ++face) {
      // `a` runs from 1 to 397, so a + 3 is at most 400 and the only missing vertex is the 401
      // that is written on purpose.
      const int a = 1 + face % 397;
      const std::string lines[] = {faceLine({a, a + 1, a + 2, a + 3}), faceLine({a, a + 2}),
                                   faceLine({a, 401, a + 1}), faceLine({-1, -2, -3}),
                                   faceLine({a + 2, a + 1, a})};
      // Of every nine faces, the first four take the special forms in turn and the other five the
      // plain triangle. `face` goes on counting across meshes, so the meshes do not all start with
      // the same form.
      text += lines[std::min(face % 9, 4)];
    }
  }
  const Load whole(text);
  ASSERT_FALSE(whole.state.LoadFailed);
  // Six groups give five meshes: "mesh0" has no face, so the next group replaces its name.
  ASSERT_EQ(whole.state.MeshNames.size(), 5u);
  // The vertex lines are a small part at the front, so the cuts at a third and at half fall among
  // the faces. The second part then has no vertex of its own, and its -1 must still mean vertex
  // 400. The first and last cuts leave almost nothing to one of the parts.
  for (const size_t split : {size_t{1}, text.size() / 3, text.size() / 2, text.size() - 10}) {
    SCOPED_TRACE("second part from byte " + std::to_string(split));
    const LoadInTwoParts parts(text, split);
    ExpectSameLoad(whole.state, whole.sink, parts.state, parts.sink);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Real files

struct ObjPackage {
  const char* name;
  const char* directory;  // searched with its subdirectories
  size_t minFiles;        // OBJ files the package is known to hold, at least
};

// GoogleTest finds this overload through the parameter's namespace and uses it to print the
// package by name; without it the struct would be shown as raw bytes.
void PrintTo(const ObjPackage& package, std::ostream* os) {
  *os << package.name;
}

const ObjPackage kObjPackages[] = {
    {"assimp-testmodels", "/usr/share/assimp/models", 20},
    {"glmark2-data", "/usr/share/glmark2/models", 1},
    {"minetest-data", "/usr/share/games/minetest/games", 10},
};

// Files of these packages that are not read as they are meant, and why.
struct KnownCase {
  ModelType type;  // what detection gives
  bool failed;     // LoadFailed after the load
  // Looked at only for files that are detected as OBJ and load without failing; in the other
  // entries its value has no effect.
  bool everyFaceDrawn;
  const char* why;
};

// The key is the full path just as FindModelFiles returns it. A path that is not listed is
// expected to be detected as OBJ, to load and to have every face drawn, and an entry whose file is
// not found is simply not used.
const std::map<std::string, KnownCase> kKnownCases = {
    {"/usr/share/assimp/models/invalid/empty.obj",
     {MT_NONE, false, true, "an empty file: no vertex statement"}},
    {"/usr/share/assimp/models/OBJ/box_UTF16BE.obj",
     {MT_NONE, false, true, "UTF-16 text: no line begins with the byte v"}},
    {"/usr/share/assimp/models/invalid/malformed.obj",
     {MT_OBJ, false, false, "faces name vertices 0 and 12 of 8: those faces are left out"}},
    {"/usr/share/assimp/models/OBJ/number_formats.obj",
     {MT_OBJ, true, true, "writes 3.1+e2, which is not a number; the vertices before it are kept"}},
};

size_t DrawnPolygons(const RecordingSink& sink) {
  // A run is one polygon that was sent, while PolygonCount also includes faces left out for a
  // missing vertex. The two are equal exactly when nothing was left out.
  size_t drawn = 0;
  for (const RecordingSink::List& list : sink.Lists()) drawn += list.runs.size();
  return drawn;
}

class RealFiles : public testing::TestWithParam<ObjPackage> {};

TEST_P(RealFiles, EveryOBJFileLoads) {
  const ObjPackage& package = GetParam();
  // The packages are optional, so a machine without one reports a skipped test and not a failure.
  if (!std::filesystem::is_directory(package.directory)) {
    GTEST_SKIP() << package.name << " is not installed";
  }
  const std::vector<std::string> files = FindModelFiles(package.directory, "OBJ");
  EXPECT_GE(files.size(), package.minFiles);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const auto known = kKnownCases.find(path);
    const KnownCase expected =
        known != kKnownCases.end() ? known->second : KnownCase{MT_OBJ, false, true, ""};
    SCOPED_TRACE(expected.why);
    ModelState state;
    // A wrong type ends the test for this package at once, since the checks below depend on it;
    // the other checks let the remaining files run.
    ASSERT_EQ(DetectModelType(path, state), expected.type);
    if (expected.type != MT_OBJ) continue;
    RecordingSink sink(&state.MeshNames);
    LoadModelOBJ(path, state, sink);
    EXPECT_EQ(state.LoadFailed, expected.failed);
    EXPECT_EQ(sink.Misuse(), Strings{});
    EXPECT_EQ(state.MeshNames.size(), sink.Lists().size());
    EXPECT_GT(state.VertexCount, 0);
    // A failed load may have closed no mesh at all, so a mesh count, a finite scale and complete
    // faces are only asked of files that were read to the end.
    if (expected.failed) continue;
    EXPECT_GE(state.MeshCount, 1);
    EXPECT_TRUE(std::isfinite(state.ModelScale));
    EXPECT_EQ(DrawnPolygons(sink) == static_cast<size_t>(state.PolygonCount), expected.everyFaceDrawn);
  }
}

INSTANTIATE_TEST_SUITE_P(DebianPackages, RealFiles, testing::ValuesIn(kObjPackages),
                         [](const testing::TestParamInfo<ObjPackage>& testInfo) {
                           std::string name = testInfo.param.name;
                           // GoogleTest allows only letters, digits and underscores in the name of
                           // an instance, so "glmark2-data" becomes "glmark2_data".
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace quorvi
