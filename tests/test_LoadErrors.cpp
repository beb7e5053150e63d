// Why a load failed: each reader records the first failure it meets, in words that point at the place in
// the file, and leaves the reason empty when nothing failed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "BoxModels.h"
#include "Chunks3DS.h"
#include "Readers.h"
#include "RecordingSink.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace chunks3ds;
using namespace boxes;

struct BrokenFile {
  const char* what;
  ModelType type;
  std::string bytes;
  std::string reason;
};

ModelType TypeNamed(std::string_view name) {
  for (ModelType type = MT_3DS; type <= MT_OBJ; ++type) {
    if (ModelTypeName(type) == name) return type;
  }
  return MT_NONE;
}

std::string Points3DS(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += F32(static_cast<float>(i)) + F32(1) + F32(2);
  return bytes;
}

std::string PointsLWO(int count) {
  std::string bytes;
  for (int i = 0; i < count * 3; ++i) bytes += BE32(std::bit_cast<uint32_t>(static_cast<float>(i)));
  return bytes;
}

// Offsets in the 3DS cases: the main and editor headers (12 bytes), the object header and its name "A"
// (8), the triangle-mesh header (6), so the vertex list starts at byte 26.
std::vector<BrokenFile> BrokenFiles() {
  return {
      {"OBJ vertex with a word for a coordinate", MT_OBJ, "v 0 0 0\nv 1 0 0\nv 0 1 x\nf 1 2 3\n",
       "vertex without three numbers in line 3"},
      {"OBJ face with a word for a reference", MT_OBJ, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 three\n",
       "face reference that is not a number in line 4"},
      {"OBJ face without fields, CR LF line ends", MT_OBJ, "# cube\r\nv 0 0 0\r\nf \r\n",
       "face without vertices in line 3"},
      {"3DS vertex list cut short", MT_3DS,
       Scene({Object("A", {TriMesh({Chunk(kVertexList, U16(500) + Points3DS(2))})})}),
       "chunk 0x4110 at byte 26 runs past the end of the file: 2 of its 500 entries are there"},
      {"3DS vertex list without its count", MT_3DS, Scene({Object("A", {TriMesh({Chunk(kVertexList)})})}),
       "chunk 0x4110 at byte 26 ends before its entry count"},
      {"3DS chunk of length 0", MT_3DS, Scene({Chunk(0xBEEF).WithLength(0)}),
       "chunk 0xBEEF at byte 12 has the length 0"},
      {"ASC vertex with a word for a coordinate", MT_ASC,
       "Named object: \"A\"\nTri-mesh, Vertices: 3     Faces: 1\nVertex list:\n"
       "Vertex 0:  X:0     Y:0     Z:0\nVertex 1:  X:one     Y:0     Z:0\n",
       "vertex line 5 cannot be read"},
      {"ASC face without its AB: field", MT_ASC,
       "Named object: \"A\"\r\nTri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n"
       "Vertex 0:  X:0     Y:0     Z:0\r\nVertex 1:  X:1     Y:0     Z:0\r\nVertex 2:  X:0     Y:1     Z:0\r\n"
       "Face list:\r\nFace 0:    A:0 B:1 C:2\r\n",
       "face line 8 cannot be read"},
      {"DXF coordinate that is not a number", MT_DXF, "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\nabc\n0\nENDSEC\n",
       "value of group code 10 in line 8 is not a number"},
      // The parse goes on after a bad code line and meets a second one: the first is the reason.
      {"DXF code lines that are not integers", MT_DXF, "0\nSECTION\n2\nENTITIES\n0\n3DFACE\nten\n1.0\n0\nENDSEC\n",
       "group code in line 7 is not an integer"},
      {"DXF without an entities section", MT_DXF, "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n",
       "the file ends at or before its ENTITIES section"},
      {"LWO point list cut short", MT_LWO, "FORM" + BE32(0) + "LWOB" + "PNTS" + BE32(120) + PointsLWO(1),
       "chunk PNTS at byte 12 runs past the end of the file"},
      {"LWO chunk header cut short", MT_LWO, "FORM" + BE32(0) + "LWOB" + "SRF",
       "the file ends inside the chunk header at byte 12"},
      {"LWO skipped chunk past the end, id not printable", MT_LWO,
       "FORM" + BE32(0) + "LWOB" + IffChunk("SRFS", std::string("A\0", 2)) + "\x01" "BCD" + BE32(100),
       "chunk ?BCD at byte 22 runs past the end of the file"},
      {"T3D vertex with two coordinates", MT_T3D,
       "Begin PolyList\nBegin Polygon\nVertex 0,0,0\nVertex 1,2\nEnd Polygon\nEnd PolyList\n",
       "vertex line 4 cannot be read"},
  };
}

TEST(LoadErrors, EachReaderNamesItsFirstFailureAndWhereItIs) {
  for (const BrokenFile& file : BrokenFiles()) {
    SCOPED_TRACE(file.what);
    ModelState state;
    RecordingSink sink(&state.MeshNames);
    LoadModelFromMemory(file.type, file.bytes, state, sink);
    EXPECT_TRUE(state.LoadFailed);
    EXPECT_EQ(state.LoadError, file.reason);
  }
}

TEST(LoadErrors, GoodFilesLeaveTheReasonEmpty) {
  for (const ModelFile& file : BoxInEveryFormat()) {
    SCOPED_TRACE(file.format);
    ModelState state;
    RecordingSink sink(&state.MeshNames);
    LoadModelFromMemory(TypeNamed(file.format), file.bytes, state, sink);
    EXPECT_FALSE(state.LoadFailed);
    EXPECT_EQ(state.LoadError, "");
  }
}

TEST(LoadErrors, ASinkThatFailsWhileCompilingGivesItsOwnReason) {
  for (const ModelFile& file : BoxInEveryFormat()) {
    SCOPED_TRACE(file.format);
    ModelState state;
    FailingSink sink(&state.MeshNames, RecordingSink::Kind::Vertex, 2);
    LoadModelFromMemory(TypeNamed(file.format), file.bytes, state, sink);
    EXPECT_TRUE(state.LoadFailed);
    EXPECT_EQ(state.LoadError, "sink failure");
  }
}

TEST(LoadErrors, TheFirstReasonIsKeptAndRunningOutOfMemoryIsNamed) {
  ModelState state;
  RecordLoadFailure(state, std::bad_alloc());
  RecordLoadFailure(state, "a later failure");
  EXPECT_TRUE(state.LoadFailed);
  EXPECT_EQ(state.LoadError, "out of memory");

  // A state whose failure carries no reason yet (or is stale from before a reset) takes the next one.
  ModelState reset;
  reset.LoadError = "from the load before";
  RecordLoadFailure(reset, std::runtime_error("Cannot open \"x.obj\""));
  EXPECT_EQ(reset.LoadError, "Cannot open \"x.obj\"");
}

}  // namespace
}  // namespace quorvi
