// Tests of the 3DS reader: the probe, the chunk walk, mesh completion and list compilation on files
// built byte by byte here, robustness against broken files, and the real 3DS files of Debian's data
// packages.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BoxModels.h"
#include "Chunks3DS.h"
#include "Format3DS.h"
#include "LoadChecks.h"
#include "RealModelFiles.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace chunks3ds;
using namespace std::string_literals;
using Lists = std::vector<RecordingSink::List>;
using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------------------
// Fixtures

// The box from (9, -1, -1) to (11, 1, 1) that every reader's tests load (BoxModels.h).
const std::vector<Vec3>& kBoxPoints = boxes::kOffsetCorners;
const std::vector<Vec3>& kBoxCompiled = boxes::kOffsetCompiled;
const std::vector<Vec3>& kBoxNormals = boxes::kOffsetTriangleNormals;

// The box's triangles as faces. The flags words vary: they must not change what is drawn.
std::vector<Face> BoxFaces() {
  constexpr uint16_t kFlags[] = {0, 7, 0xFFFF, 1, 2, 0, 4, 0x8000, 0, 3, 0, 5};
  std::vector<Face> faces;
  for (size_t i = 0; i < boxes::kOffsetTriangles.size(); ++i) {
    const boxes::Triangle& t = boxes::kOffsetTriangles[i];
    faces.push_back({t[0], t[1], t[2], kFlags[i]});
  }
  return faces;
}
const std::vector<Face> kBoxFaces = BoxFaces();

Chunk Box(std::string_view name = "Box") {
  return MeshObject(name, kBoxPoints, kBoxFaces);
}

// What the box compiles to: for each face its normal, then its three corners.
RecordingSink::Run BoxRun() {
  return boxes::OffsetTriangleRun();
}

// A small triangle far from the box: a mesh of it would move the bounds a long way.
const std::vector<Vec3> kFarPoints = {{500, 500, 500}, {501, 500, 500}, {500, 501, 500}};
const std::vector<Face> kFarFaces = {{0, 1, 2, 0}};

using Load = MemoryLoad<LoadModel3DSFromMemory>;

// Checks what every load must leave, whatever the file: a well-driven sink, one name per list, and one
// run of whole triangles per list.
void ExpectConsistent(const Load& load) {
  ExpectWellDrivenSink(load.state, load.sink);
  ExpectOneTriangleRunPerList(load.sink);
}

// ---------------------------------------------------------------------------------------------------------
// The probe

TEST(IsValid3DS, LooksAtTheFirstTwoBytesOnly) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"MM", true},  // 4D 4D
      {Scene({Box()}), true},
      {"MM\xFF\xFF garbage", true},
      {"", false},
      {"M", false},  // too short to be a 3DS file, but not an error
      {"ML", false},
      {"LM", false},
      {"\0MM"s, false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    ModelState state;
    EXPECT_EQ(IsValid3DS(dir.Write("model.3ds", c.bytes), state), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_FALSE(state.LoadFailed) << testing::PrintToString(c.bytes);
  }
}

TEST(IsValid3DS, DetectionUsesItForThe3DSExtension) {
  TempDir dir;
  ModelState state;
  EXPECT_EQ(DetectModelType(dir.Write("a.3DS", "MM"), state), MT_3DS);
  EXPECT_EQ(DetectModelType(dir.Write("b.3ds", "M"), state), MT_NONE);
  EXPECT_FALSE(state.LoadFailed);
}

// ---------------------------------------------------------------------------------------------------------
// Meshes

TEST(LoadModel3DS, BoxGivesOneListOfTwelveTriangles) {
  const Load load(Scene({Box()}));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshCount, 1);
  EXPECT_EQ(load.state.VertexCount, 8);
  EXPECT_EQ(load.state.PolygonCount, 12);
  EXPECT_EQ(load.state.MeshNames, Strings{"Box"});
  EXPECT_EQ(load.sink.Trace(), TriangleListsTrace({12}));
  EXPECT_EQ(load.sink.Lists(), (Lists{{1, "Box", {BoxRun()}}}));
}

TEST(LoadModel3DS, TheModelIsCentredAndScaledTo999) {
  const Load load(Scene({Box()}));
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-10, 0, 0}));
  EXPECT_EQ(load.state.ModelExtent, 1);
  EXPECT_EQ(load.state.ModelScale, 999);
}

TEST(LoadModel3DS, TwoObjectsGiveTwoListsInFileOrder) {
  const Load load(Scene({Box("First"), MeshObject("Second", kFarPoints, kFarFaces)}));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, (Strings{"First", "Second"}));
  EXPECT_EQ(load.state.VertexCount, 8 + 3);
  EXPECT_EQ(load.state.PolygonCount, 12 + 1);
  ASSERT_EQ(load.sink.Lists().size(), 2u);
  EXPECT_EQ(load.sink.Lists()[0].number, 1);
  EXPECT_EQ(load.sink.Lists()[0].name, "First");
  EXPECT_EQ(load.sink.Lists()[0].NormalCount(), 12u);
  EXPECT_EQ(load.sink.Lists()[1].number, 2);
  EXPECT_EQ(load.sink.Lists()[1].name, "Second");
  EXPECT_EQ(load.sink.Lists()[1].NormalCount(), 1u);
  // Each mesh is made of its own object's vertices: the second triangle lies at the far corner.
  const Vec3 farCorner = load.sink.Lists()[1].runs[0].vertices[0];
  EXPECT_EQ(farCorner, TransformVertex(load.state, kFarPoints[0]));
  EXPECT_GT(farCorner.x, 900);
}

TEST(LoadModel3DS, ObjectsWithoutFacesAddNothing) {
  const struct {
    const char* what;
    Chunk object;
  } faceless[] = {
      {"light", Object("Lamp", {Chunk(kLight, F32(500) + F32(500) + F32(500),
                                      {Chunk(kSpotlight, Repeat("\1", 40))})})},
      {"camera", Object("Eye", {Chunk(kCamera, Repeat(F32(500), 8))})},
      {"vertices only", Object("Cloud", {TriMesh({VertexList(kFarPoints)})})},
      {"vertices and an empty face list",
       Object("Hollow", {TriMesh({VertexList(kFarPoints), FaceList({})})})},
  };
  for (const auto& c : faceless) {
    // Before the box, its lists would be completed by the box's object; after it, by the end of the walk.
    for (const bool first : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (first ? " before the box" : " after the box"));
      const Load load(first ? Scene({c.object, Box()}) : Scene({Box(), c.object}));
      ExpectConsistent(load);
      EXPECT_FALSE(load.state.LoadFailed);
      EXPECT_EQ(load.state.MeshNames, Strings{"Box"});
      EXPECT_EQ(load.state.VertexCount, 8);
      EXPECT_EQ(load.state.PolygonCount, 12);
      EXPECT_EQ(load.state.ModelCenter, (Vec3{-10, 0, 0}));
      EXPECT_EQ(load.state.ModelExtent, 1);
    }
  }
}

TEST(LoadModel3DS, AnUnusedVertexCountsAndWidensTheBounds) {
  std::vector<Vec3> points = kBoxPoints;
  points.push_back({29, 0, 0});  // no face uses it
  const Load load(Scene({MeshObject("Box", points, kBoxFaces)}));
  ExpectConsistent(load);
  EXPECT_EQ(load.state.VertexCount, 9);
  EXPECT_EQ(load.state.PolygonCount, 12);
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-19, 0, 0}));
  EXPECT_EQ(load.state.ModelExtent, 10);
  EXPECT_EQ(load.sink.Lists().at(0).NormalCount(), 12u);
}

TEST(LoadModel3DS, ChunksItDoesNotUseAreSkippedWithoutEffect) {
  const Chunk material(
      kMaterial, {},
      {Chunk(kMaterialName, CString("Red")), Chunk(kMaterialDiffuse, {}, {Chunk(kColour24, "\xFF\0\0"s)})});
  // A keyframer section that names the box and holds what looks like a vertex list.
  const Chunk keyframer(
      kKeyframer, {},
      {Chunk(kKeyframeHeader, U16(5) + CString("Scene") + U32(100)),
       Chunk(kObjectNode, {}, {Chunk(kNodeHeader, CString("Box") + U16(0) + U16(0) + U16(0xFFFF))}),
       VertexList(kFarPoints)});
  const Chunk boxWithExtras =
      Object("Box", {TriMesh({VertexList(kBoxPoints), Chunk(kLocalAxes, Repeat(F32(7), 12)),
                              FaceList(kBoxFaces, {Chunk(kFaceMaterial, CString("Red") + U16(1) + U16(0)),
                                                   Chunk(kSmoothGroups, Repeat(U32(1), 12))})})});
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"version chunks",
       Chunk(kMain, {}, {Chunk(kVersion, U32(3)), Chunk(kEditor, {}, {Chunk(kMeshVersion, U32(3)), Box()})})
           .Bytes()},
      {"a material before the object", Chunk(kMain, {}, {Chunk(kEditor, {}, {material, Box()})}).Bytes()},
      {"a keyframer after the editor", Chunk(kMain, {}, {Chunk(kEditor, {}, {Box()}), keyframer}).Bytes()},
      {"local axes and the face list's own chunks", Scene({boxWithExtras})},
      {"an unknown chunk", Scene({Chunk(0x1234, Repeat("\x10", 30)), Box()})},
  };
  const Load plain(Scene({Box()}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(c.bytes);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"Box"});
    EXPECT_EQ(load.state.VertexCount, 8);
    EXPECT_EQ(load.sink.Lists(), plain.sink.Lists());
  }
}

TEST(LoadModel3DS, TheLengthsOfEnteredAndReadChunksAreNotUsed) {
  for (const uint32_t length : {0u, 1u, 6u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(length);
    const auto wrong = [length](Chunk chunk) { return chunk.WithLength(length); };
    const std::string bytes =
        wrong(Chunk(kMain, {},
                    {wrong(Chunk(kEditor, {},
                                 {wrong(Object("Box", {wrong(TriMesh({wrong(VertexList(kBoxPoints)),
                                                                      wrong(FaceList(kBoxFaces))}))}))}))}))
            .Bytes();
    const Load load(bytes);
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.sink.Lists(), (Lists{{1, "Box", {BoxRun()}}}));
  }
}

TEST(LoadModel3DS, FacesNamingMissingVerticesAreLeftOutButCounted) {
  const Chunk three = VertexList(kFarPoints);  // vertices 0 to 2
  const struct {
    const char* what;
    int32_t vertices, polygons;
    size_t drawn;
    std::vector<Chunk> meshChunks;
  } cases[] = {
      {"index = count", 3, 4, 2, {three, FaceList({{0, 1, 2}, {0, 1, 3}, {3, 1, 0}, {1, 2, 0}})}},
      {"index 65535", 3, 3, 0, {three, FaceList({{65535, 0, 1}, {0, 65535, 1}, {0, 1, 65535}})}},
      {"no vertex list at all", 0, 12, 0, {FaceList(kBoxFaces)}},
      {"faces before the vertices", 3, 1, 1, {FaceList(kFarFaces), three}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Scene({Object("Mesh", {TriMesh(c.meshChunks)})}));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"Mesh"});
    EXPECT_EQ(load.state.VertexCount, c.vertices);
    EXPECT_EQ(load.state.PolygonCount, c.polygons);
    EXPECT_EQ(load.sink.Trace(), TriangleListsTrace({c.drawn}));
  }
}

TEST(LoadModel3DS, AnObjectDoesNotInheritTheListsOfTheObjectBeforeIt) {
  // The second object has faces but no vertex list of its own: the box's vertices are not its vertices.
  const Load load(Scene({Box(), Object("Bare", {TriMesh({FaceList(kFarFaces)})})}));
  ExpectConsistent(load);
  EXPECT_EQ(load.state.MeshNames, (Strings{"Box", "Bare"}));
  EXPECT_EQ(load.state.VertexCount, 8);
  EXPECT_EQ(load.state.PolygonCount, 13);
  EXPECT_EQ(load.sink.Trace(), TriangleListsTrace({12, 0}));
}

TEST(LoadModel3DS, ADrawnFaceIsNotDisturbedByASkippedOne) {
  // The middle face is left out; the faces on either side keep their own corners and normals.
  const std::vector<Face> faces = {kBoxFaces[2], {0, 8, 1, 0}, kBoxFaces[3]};
  const Load load(Scene({MeshObject("Box", kBoxPoints, faces)}));
  const RecordingSink::Run& run = load.sink.Lists().at(0).runs.at(0);
  EXPECT_EQ(run.normals, (std::vector<Vec3>{kBoxNormals[2], kBoxNormals[3]}));
  EXPECT_EQ(run.vertices, (std::vector<Vec3>{kBoxCompiled[4], kBoxCompiled[5], kBoxCompiled[6],
                                             kBoxCompiled[4], kBoxCompiled[6], kBoxCompiled[7]}));
  EXPECT_EQ(load.state.PolygonCount, 3);
}

// ---------------------------------------------------------------------------------------------------------
// Names

TEST(LoadModel3DS, ANameKeepsItsFirst256Bytes) {
  for (const size_t length : {0u, 1u, 255u, 256u, 257u, 300u}) {
    SCOPED_TRACE(length);
    // Bytes above 127 are kept as they are.
    std::string name;
    for (size_t i = 0; i < length; ++i) name += static_cast<char>(i % 2 == 0 ? 'A' + i % 26 : 0x80 + i % 128);
    // A second object after the long name shows that the walk went on right after its zero byte.
    const Load load(Scene({Box(name), Box("Next")}));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, (Strings{name.substr(0, 256), "Next"}));
  }
}

TEST(LoadModel3DS, ANameRunningToTheEndOfTheFileEndsTheWalkQuietly) {
  const std::string bytes = Scene({Box()}) + U16(kObject) + U32(100) + "Unterminated";
  const Load load(bytes);
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, Strings{"Box"});
}

TEST(LoadModel3DS, EachLoadStartsWithAnEmptyObjectName) {
  // A mesh that no named object introduces: its name is what the current load has read, which is nothing.
  const std::string unnamed =
      Chunk(kMain, {}, {Chunk(kEditor, {}, {TriMesh({VertexList(kBoxPoints), FaceList(kBoxFaces)})})})
          .Bytes();
  ModelState state;
  RecordingSink sink(&state.MeshNames);
  Load::Into(Scene({Box("Previous")}), state, sink);
  Load::Into(unnamed, state, sink);
  EXPECT_EQ(state.MeshNames, (Strings{"Previous", ""}));
}

// ---------------------------------------------------------------------------------------------------------
// Where the walk ends

TEST(LoadModel3DS, TheWalkEndsAtTheRightPlaces) {
  // Each tail follows a complete box and is followed by an object that must not be read.
  const std::string lost = Box("Lost").Bytes();
  const struct {
    const char* what;
    std::string tail;
    bool failed;
  } cases[] = {
      {"a skipped chunk of length 0", U16(0x1234) + U32(0) + lost, true},
      {"a skipped chunk longer than the file", U16(0x1234) + U32(6 + lost.size() + 1) + lost, false},
      {"a chunk id of 0", U16(0) + U32(6) + lost, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Scene({Box()}) + c.tail);
    ExpectConsistent(load);
    EXPECT_EQ(load.state.LoadFailed, c.failed);
    EXPECT_EQ(load.state.MeshNames, Strings{"Box"});
  }
}

TEST(LoadModel3DS, ASkippedChunkReachingExactlyToTheEndIsFine) {
  const Load load(Scene({Box()}) + U16(0x1234) + U32(10) + "abcd");
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, Strings{"Box"});
}

TEST(LoadModel3DS, FewerThanSixBytesAfterTheLastChunkAreIgnored) {
  for (size_t extra = 1; extra < 6; ++extra) {
    SCOPED_TRACE(extra);
    const Load load(Scene({Box()}) + std::string(extra, '\x01'));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"Box"});
  }
}

TEST(LoadModel3DS, ALengthShorterThanItsHeaderNeverStallsTheWalk) {
  for (uint32_t length = 1; length < 6; ++length) {
    SCOPED_TRACE(length);
    const Load load(Scene({Box()}) + U16(0x0101) + U32(length) + Repeat(U16(0x0101) + U32(length), 20));
    ExpectConsistent(load);
    EXPECT_EQ(load.state.MeshNames, Strings{"Box"});
  }
}

TEST(LoadModel3DS, TinyFilesLoadNothingAndFailNothing) {
  for (const std::string& bytes : {""s, "M"s, "MM"s, "MM\x10\0\0"s, "\0\0\0\0\0\0"s}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const Load load(bytes);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.sink.Trace(), "D");
    EXPECT_EQ(load.state.MeshCount, 0);
    EXPECT_EQ(load.state.VertexCount, 0);
    // No vertex: the bounds keep their sentinels.
    EXPECT_EQ(load.state.ModelExtent, -kBoundsSentinel);
    EXPECT_EQ(load.state.ModelScale, kModelHalfSpan / -kBoundsSentinel);
  }
}

TEST(LoadModel3DS, CountsOfZeroGiveEmptyListsAndTheWalkGoesOn) {
  const Chunk empty = Object("Empty", {TriMesh({VertexList({}), FaceList({})})});
  const Load load(Scene({empty, Box()}));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, Strings{"Box"});
  EXPECT_EQ(load.state.VertexCount, 8);
}

// ---------------------------------------------------------------------------------------------------------
// Lists cut short by the end of the file

TEST(LoadModel3DS, AFaceListCutShortKeepsItsCountWithZeroFaces) {
  const std::string whole = Scene({Box()});
  // The box's face list is last: 12 faces of 8 bytes end the file.
  const size_t facesStart = whole.size() - 12 * 8;
  const struct {
    size_t facesKept;
    size_t extraBytes;  // of the next face, which is still zeroed
  } cases[] = {{11, 7}, {5, 3}, {5, 0}, {0, 1}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.facesKept << " faces and " << c.extraBytes << " bytes");
    const Load load(whole.substr(0, facesStart + 8 * c.facesKept + c.extraBytes));
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_EQ(load.state.PolygonCount, 12);
    EXPECT_EQ(load.state.VertexCount, 8);
    // Faces that were read are drawn as they are; the rest are (0, 0, 0): a point at corner 0 with no
    // normal to speak of.
    const RecordingSink::Run& run = load.sink.Lists().at(0).runs.at(0);
    ASSERT_EQ(run.normals.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
      SCOPED_TRACE(i);
      const bool read = i < c.facesKept;
      EXPECT_EQ(run.normals[i], read ? kBoxNormals[i] : Vec3{});
      EXPECT_EQ(run.vertices[3 * i + 1], read ? kBoxCompiled[kBoxFaces[i].b] : kBoxCompiled[0]);
    }
  }
}

TEST(LoadModel3DS, AVertexListCutShortKeepsItsCountWithZeroVertices) {
  // Faces first, so that the cut vertex list is the one the mesh is made of.
  const std::string whole = Scene({Object("Box", {TriMesh({FaceList(kBoxFaces), VertexList(kBoxPoints)})})});
  // Two whole vertices and 8 bytes of the third.
  const Load load(whole.substr(0, whole.size() - 8 * 12 + 2 * 12 + 8));
  ExpectConsistent(load);
  EXPECT_TRUE(load.state.LoadFailed);
  EXPECT_EQ(load.state.VertexCount, 8);
  EXPECT_EQ(load.state.PolygonCount, 12);
  // The zeroed vertices widen the bounds like any other: x runs from 0 to 11, y and z from -1 to 0.
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-5.5f, 0.5f, 0.5f}));
  EXPECT_EQ(load.state.ModelExtent, 5.5f);
}

TEST(LoadModel3DS, AListCutShortWithoutFacesLeavesNoMesh) {
  const struct {
    const char* what;
    Chunk object;
  } cases[] = {
      {"vertex list cut", Object("Cut", {TriMesh({VertexList(kBoxPoints)})})},
      {"face list count cut", Object("Cut", {TriMesh({VertexList(kBoxPoints), FaceList({})})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string object = c.object.Bytes();
    const Load load(Scene({Box()}) + object.substr(0, object.size() - 1));
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"Box"});
    EXPECT_EQ(load.state.VertexCount, 8);
  }
}

TEST(LoadModel3DS, AListHeaderEndingTheFileKeepsTheObjectsEarlierList) {
  for (const uint16_t id : {kVertexList, kFaceList}) {
    SCOPED_TRACE(testing::Message() << "chunk " << std::hex << id);
    // The header alone, with no entry count after it, ends the file right after the box's own lists.
    const Load load(Scene({Box()}) + Chunk(id).Bytes());
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_NE(load.state.LoadError.find("ends before its entry count"), std::string::npos)
        << load.state.LoadError;
    EXPECT_EQ(load.state.MeshNames, Strings{"Box"});
    EXPECT_EQ(load.state.VertexCount, 8);
    EXPECT_EQ(load.state.PolygonCount, 12);
    ASSERT_EQ(load.sink.Lists().size(), 1u);
    EXPECT_EQ(load.sink.Lists()[0].runs, std::vector<RecordingSink::Run>{BoxRun()});
  }
}

// ---------------------------------------------------------------------------------------------------------
// Counters, files and failures

TEST(LoadModel3DS, CountersAddUpAcrossLoadsWithoutReset) {
  ModelState state;
  RecordingSink sink(&state.MeshNames);
  Load::Into(Scene({Box("One")}), state, sink);
  Load::Into(Scene({Box("Two"), MeshObject("Three", kFarPoints, kFarFaces)}), state, sink);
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

TEST(LoadModel3DS, AFailureWhileCompilingClosesTheListAndLaterMeshesGetNone) {
  using Kind = RecordingSink::Kind;
  ExpectCompileFailures<Load>(
      {Scene({Box("First"), Box("Second")}), "First", 24},
      {
          {Kind::Vertex, 5, "DLBNVVVNVVEX"},  // the run and the list are closed before the load gives up
          {Kind::Begin, 1, "DLBX"},
          {Kind::EndList, 1, "DLB" + Repeat("NVVV", 12) + "EX"},
      });
}

// ---------------------------------------------------------------------------------------------------------
// Broken files

// A file with every kind of chunk the reader meets: entered, read, skipped and nested.
std::string EveryKindOfChunk() {
  return Chunk(kMain, {},
               {Chunk(kVersion, U32(3)),
                Chunk(kEditor, {},
                      {Chunk(kMaterial, {}, {Chunk(kMaterialName, CString("Red"))}),
                       Object("Lamp", {Chunk(kLight, Repeat(F32(1), 3))}),
                       Object("A",
                              {TriMesh({VertexList(kBoxPoints),
                                        FaceList(kBoxFaces, {Chunk(kSmoothGroups, Repeat(U32(1), 12))})})}),
                       MeshObject("B", kFarPoints, kFarFaces)}),
                Chunk(kKeyframer, {}, {Chunk(kKeyframeHeader, U16(5) + CString("S") + U32(9))})})
      .Bytes();
}

TEST(LoadModel3DS, EveryPrefixOfAFileLoadsSafely) {
  const std::string whole = EveryKindOfChunk();
  ForEveryPrefix(whole, [](std::string_view bytes) { ExpectConsistent(Load(bytes)); });
  EXPECT_EQ(Load(whole).state.MeshNames, (Strings{"A", "B"}));
}

TEST(LoadModel3DS, EveryCorruptedByteLoadsSafely) {
  ForEveryCorruptedByte(EveryKindOfChunk(), {'\x00', '\x01', '\x05', '\x7F', '\xFF'},
                        [](std::string_view bytes) { ExpectConsistent(Load(bytes)); });
}

// ---------------------------------------------------------------------------------------------------------
// Real files

class RealFiles : public testing::TestWithParam<ModelPackage> {};

TEST_P(RealFiles, Every3DSFileLoadsIntoMeshes) {
  const ModelPackage& package = GetParam();
  if (!std::filesystem::is_directory(package.directory)) {
    GTEST_SKIP() << package.name << " is not installed (scripts/deps installs it)";
  }
  const std::vector<std::string> files = FindModelFiles(package.directory, "3DS");
  EXPECT_GE(files.size(), package.min3DSFiles);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ModelState state;
    if (const auto known = kNotModels.find(path); known != kNotModels.end()) {
      EXPECT_EQ(DetectModelType(path, state), MT_NONE) << known->second;
      continue;
    }
    ASSERT_EQ(DetectModelType(path, state), MT_3DS);
    RecordingSink sink(&state.MeshNames);
    LoadModel3DS(path, state, sink);
    EXPECT_FALSE(state.LoadFailed);
    EXPECT_GE(state.MeshCount, 1);
    EXPECT_GT(state.VertexCount, 0);
    EXPECT_EQ(sink.Misuse(), Strings{});
    EXPECT_EQ(state.MeshNames.size(), sink.Lists().size());
    // None of these files names a missing vertex, so every counted face is drawn.
    size_t drawn = 0;
    for (const RecordingSink::List& list : sink.Lists()) drawn += list.NormalCount();
    EXPECT_EQ(drawn, static_cast<size_t>(state.PolygonCount));
    EXPECT_TRUE(std::isfinite(state.ModelScale));
  }
}

INSTANTIATE_TEST_SUITE_P(DebianPackages, RealFiles, testing::ValuesIn(kModelPackages),
                         [](const testing::TestParamInfo<ModelPackage>& testInfo) {
                           std::string name = testInfo.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace quorvi
