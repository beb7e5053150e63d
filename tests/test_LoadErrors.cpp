// Why a load failed: each reader records the first failure it meets, in words that point at the place in
// the file, and leaves the reason empty when nothing failed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "BoxModels.h"
#include "Chunks3DS.h"
#include "Formats.h"
#include "Readers.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace chunks3ds;
using namespace boxes;
using namespace std::string_literals;

// Drives the model readers with small in-memory files and checks the failure they leave in
// ModelState. Tables pair a file's bytes with the exact reason expected, and a loop loads each
// entry into a fresh state and sink, so that no failure carries over to the next case. One table
// holds files that pass their format's check and break further in; the other holds files that fail
// the check itself, and those go through both the file entry and the memory entry. The remaining
// tests cover good files, a sink that fails during the load, and RecordLoadFailure called
// directly.
struct BrokenFile {
  const char* what;
  // Chooses the reader, and in the test that writes files also the file's extension.
  ModelType type;
  // Held as a string with its own length, because the binary cases contain zero bytes that would
  // end a C string early.
  std::string bytes;
  // Compared whole with LoadError, so a wrong line number or byte offset fails the case as surely
  // as a wrong word.
  std::string reason;
};

// Gives the points (0, 1, 2), (1, 1, 2) and so on: x tells the points apart, y and z stay the
// same. No count goes in front, so a case can announce 500 entries and supply 2.
std::string Points3DS(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += F32(static_cast<float>(i)) + F32(1) + F32(2);
  return bytes;
}

// An LWO file of the form's body: a FORM of type LWOB as long as the file, which the format's check asks.
std::string FormLWO(const std::string& body) {
  // The size field counts the type and the body but not the 8 bytes of FORM and the size itself:
  // the body "SRF" gives 4 + 3 = 7 in a file of 15 bytes. The first chunk thus begins at byte 12,
  // the offset that several reasons name.
  return "FORM" + BE32(static_cast<uint32_t>(4 + body.size())) + "LWOB" + body;
}

// Differs from FormLWO in the type alone, so the offsets in both formats' cases are reckoned
// alike.
std::string FormLWO2(const std::string& body) {
  return "FORM" + BE32(static_cast<uint32_t>(4 + body.size())) + "LWO2" + body;
}

// Writes the numbers 0, 1, 2 and on as big-endian floats, three to a point and 12 bytes a point: a
// count of 3 gives (0, 1, 2), (3, 4, 5), (6, 7, 8).
std::string PointsLWO(int count) {
  std::string bytes;
  for (int i = 0; i < count * 3; ++i) bytes += BE32(std::bit_cast<uint32_t>(static_cast<float>(i)));
  return bytes;
}

// Offsets in the 3DS cases: the main and editor headers (12 bytes), the object header and its name "A"
// (8), the triangle-mesh header (6), so the vertex list starts at byte 26.
std::vector<BrokenFile> BrokenFiles() {
  // Offsets in the LWO cases count on from byte 12. The SRFS chunk takes 8 bytes of header and 2
  // of data, so the next one starts at 22; a PNTS chunk of three points takes 8 + 36, so POLS
  // starts at 56. The literal "\x01" stands apart from "BCD" because B, C and D are hex digits and
  // would otherwise join the escape.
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
       "Vertex 0:  X:0     Y:0     Z:0\r\nVertex 1:  X:1     Y:0     Z:0\r\nVertex 2:  X:0     Y:1     "
       "Z:0\r\n"
       "Face list:\r\nFace 0:    A:0 B:1 C:2\r\n",
       "face line 8 cannot be read"},
      {"DXF coordinate that is not a number", MT_DXF,
       "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n10\nabc\n0\nENDSEC\n",
       "value of group code 10 in line 8 is not a number"},
      // The parse goes on after a bad code line and meets a second one: the first is the reason.
      {"DXF code lines that are not integers", MT_DXF,
       "0\nSECTION\n2\nENTITIES\n0\n3DFACE\nten\n1.0\n0\nENDSEC\n", "group code in line 7 is not an integer"},
      {"DXF without an entities section", MT_DXF, "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n",
       "the file ends at or before its ENTITIES section"},
      {"LWO point list cut short", MT_LWO, FormLWO("PNTS" + BE32(120) + PointsLWO(1)),
       "chunk PNTS at byte 12 runs past the end of the file"},
      {"LWO chunk header cut short", MT_LWO, FormLWO("SRF"),
       "the file ends inside the chunk header at byte 12"},
      {"LWO skipped chunk past the end, id not printable", MT_LWO,
       FormLWO(IffChunk("SRFS", std::string("A\0", 2)) +
               "\x01"
               "BCD" +
               BE32(100)),
       "chunk ?BCD at byte 22 runs past the end of the file"},
      {"LWO2 point index past its layer", MT_LWO2,
       FormLWO2(IffChunk("PNTS", PointsLWO(3)) +
                IffChunk("POLS", "FACE" + BE16(3) + BE16(0) + BE16(1) + BE16(3))),
       "polygon 0 of chunk POLS at byte 56 names point 3 of a layer of 3 points"},
      {"LWO2 chunk header cut short", MT_LWO2, FormLWO2("TAG"),
       "the file ends inside the chunk header at byte 12"},
      {"T3D vertex with two coordinates", MT_T3D,
       "Begin PolyList\nBegin Polygon\nVertex 0,0,0\nVertex 1,2\nEnd Polygon\nEnd PolyList\n",
       "vertex line 4 cannot be read"},
      {"STL facet of two vertices", MT_STL,
       "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\nendsolid s\n",
       "facet of 2 vertices, not 3, in line 2"},
      {"GLTF index past the vertices", MT_GLTF,
       [] {
         // A copy, so that the shared constant stays good for its other users. The model has 8
         // vertices, numbered 0 to 7, hence 9 at position 2 is the first index out of range.
         std::vector<uint16_t> corners = gltffiles::kTriangleCorners;
         corners[2] = 9;
         return gltffiles::Model().AsGlb(gltffiles::Floats(gltffiles::kCorners) + gltffiles::Shorts(corners));
       }(),
       "mesh 0 primitive 0: index 2 names vertex 9, past its 8 vertices"},
  };
}

// Puts the table's cases through the memory entry, so that a reason can depend on nothing but the
// type and the bytes.
TEST(LoadErrors, EachReaderNamesItsFirstFailureAndWhereItIs) {
  for (const BrokenFile& file : BrokenFiles()) {
    SCOPED_TRACE(file.what);
    ModelState state;
    // The sink is handed the address of the state's name list, so the state has to be declared
    // first and outlive it.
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
    LoadModelFromMemory(ModelTypeNamed(file.format), file.bytes, state, sink);
    EXPECT_FALSE(state.LoadFailed);
    // Guards against a reader that notes a reason on the way and still reports success.
    EXPECT_EQ(state.LoadError, "");
  }
}

// Expects the same text from every format's box, so the sink's failure has to get through
// whichever reader was driving it.
TEST(LoadErrors, ASinkThatFailsWhileCompilingGivesItsOwnReason) {
  for (const ModelFile& file : BoxInEveryFormat()) {
    SCOPED_TRACE(file.format);
    ModelState state;
    FailingSink sink(&state.MeshNames, RecordingSink::Kind::Vertex, 2);
    LoadModelFromMemory(ModelTypeNamed(file.format), file.bytes, state, sink);
    EXPECT_TRUE(state.LoadFailed);
    EXPECT_EQ(state.LoadError, "sink failure");
  }
}

// Bytes that could land in a listed model file after the scan probed it: text of another format, a
// picture, noise.
std::string NoiseBytes() {
  // The seed is fixed and the standard fixes this generator's sequence, so the noise is the same
  // on every run and cannot turn into a valid beginning by chance.
  std::mt19937 generator(7);
  // Longer than the 255 bytes that the DXF reason speaks of, so that check has a full beginning to
  // search.
  std::string bytes(300, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// The s suffix keeps all 16 bytes. Built from a plain literal, the string would end at the first
// zero byte, after 8.
const std::string kPngStart = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;

// Files whose content no longer passes their format's check, which the catalogue's probe makes.
std::vector<BrokenFile> FilesOfAnotherContent() {
  // Shared by the emptied cases of all formats: an empty file is named as such before the format's
  // own wording comes into play.
  const std::string empty = "the file is empty";
  const std::string not3DS = "not a 3DS file: it does not begin with the main chunk (bytes 4D 4D)";
  const std::string notASC = "not an ASC file: no line begins with \"Named object\"";
  const std::string notDXF = "not a DXF file: its first 255 bytes hold no 0 line followed by a SECTION line";
  const std::string notLWO = "not an LWO file: it is no FORM of type LWOB as long as the file";
  const std::string notT3D = "not a T3D file: it does not begin with \"Begin PolyList\"";
  const std::string notOBJ = "not an OBJ file: no line begins with \"v \"";
  // Taken from the format table instead of being spelled out, so the GLTF cases check that the
  // table's text reaches the state, while the other formats' cases pin the wording too.
  const std::string notGLTF(FormatOf(MT_GLTF)->notOfTheFormat);
  const std::string notLWO2 = "not an LWO2 file: it is no FORM of type LWO2 as long as the file";
  // Several cases miss by as little as possible. One byte more or less makes the FORM's size
  // disagree with the file's, the 12-byte FORM of type LWO2 has a right size and a wrong type, and
  // "vt 0 0" begins with v but not with "v ".
  return {
      {"3DS emptied", MT_3DS, "", empty},
      {"3DS overwritten with OBJ text", MT_3DS, BoxOBJ(), not3DS},
      {"3DS overwritten with noise", MT_3DS, NoiseBytes(), not3DS},
      {"3DS of one byte", MT_3DS, "M", not3DS},
      {"ASC emptied", MT_ASC, "", empty},
      {"ASC overwritten with OBJ text", MT_ASC, BoxOBJ(), notASC},
      {"ASC overwritten with a picture", MT_ASC, kPngStart, notASC},
      {"DXF emptied", MT_DXF, "", empty},
      {"DXF overwritten with T3D text", MT_DXF, BoxT3D(), notDXF},
      {"DXF overwritten with noise", MT_DXF, NoiseBytes(), notDXF},
      {"LWO emptied", MT_LWO, "", empty},
      {"LWO grown by a byte", MT_LWO, BoxLWO() + "x", notLWO},
      {"LWO cut by a byte", MT_LWO, BoxLWO().substr(0, BoxLWO().size() - 1), notLWO},
      {"LWO of a later generation", MT_LWO, "FORM" + BE32(4) + "LWO2", notLWO},
      {"LWO overwritten with a 3DS model", MT_LWO, Box3DS(), notLWO},
      {"T3D emptied", MT_T3D, "", empty},
      {"T3D with a blank before its header", MT_T3D, " " + BoxT3D(), notT3D},
      {"T3D overwritten with DXF text", MT_T3D, BoxDXF(), notT3D},
      {"OBJ emptied", MT_OBJ, "", empty},
      {"OBJ overwritten with a 3DS model", MT_OBJ, Box3DS(), notOBJ},
      {"OBJ of faces only", MT_OBJ, "f 1 2 3\nvt 0 0\n", notOBJ},
      {"OBJ overwritten with noise", MT_OBJ, NoiseBytes(), notOBJ},
      {"GLTF emptied", MT_GLTF, "", empty},
      {"GLTF of the first generation's binary kind", MT_GLTF, "glTF" + std::string("\1\0\0\0", 4), notGLTF},
      {"GLTF overwritten with a JSON list", MT_GLTF, "[{\"asset\":{}}]", notGLTF},
      {"GLTF overwritten with OBJ text", MT_GLTF, BoxOBJ(), notGLTF},
      {"LWO2 emptied", MT_LWO2, "", empty},
      {"LWO2 grown by a byte", MT_LWO2, BoxLWO2() + "x", notLWO2},
      {"LWO2 of the first generation", MT_LWO2, BoxLWO(), notLWO2},
  };
}

// The browser, quorvi3d-info and the thumbnailer all load through LoadModel: the file entry and the
// memory entry behind it both refuse such a file, delete the lists and say why.
TEST(LoadErrors, AFileThatFailsItsFormatsCheckFailsTheLoadWithTheReason) {
  TempDir dir;
  for (const BrokenFile& file : FilesOfAnotherContent()) {
    SCOPED_TRACE(file.what);
    // Cases of one type share a path, so each write has to replace the content of the case before.
    const std::string path = dir.Write("model." + LowerCase(ModelTypeName(file.type)), file.bytes);
    // Two separate pairs, so that a reason set by the file entry cannot stand in for one the
    // memory entry failed to set.
    ModelState fromFile, fromMemory;
    RecordingSink fileSink(&fromFile.MeshNames), memorySink(&fromMemory.MeshNames);
    LoadModel(file.type, path, fromFile, fileSink);
    LoadModelFromMemory(file.type, file.bytes, fromMemory, memorySink);
    // std::tie makes tuples of references, so the names bound here are the states and sinks
    // themselves, not copies. Both tuples have the same type, which the braced list needs.
    for (const auto& [state, sink] : {std::tie(fromFile, fileSink), std::tie(fromMemory, memorySink)}) {
      EXPECT_TRUE(state.LoadFailed);
      EXPECT_EQ(state.LoadError, file.reason);
      EXPECT_EQ(sink.Trace(), "D");  // the previous model's lists are gone, and nothing is compiled
      EXPECT_EQ(state.MeshNames, std::vector<std::string>{});
      EXPECT_EQ(state.MeshCount, 0);
      EXPECT_EQ(state.PolygonCount, 0);
    }
  }
}

TEST(LoadErrors, TheFirstReasonIsKeptAndRunningOutOfMemoryIsNamed) {
  ModelState state;
  // The text of std::bad_alloc's what() is left to the library, so the expected words must come
  // from RecordLoadFailure itself.
  RecordLoadFailure(state, std::bad_alloc());
  // Arrives when the state has failed and holds a reason, so it must change nothing.
  RecordLoadFailure(state, "a later failure");
  EXPECT_TRUE(state.LoadFailed);
  EXPECT_EQ(state.LoadError, "out of memory");

  // A state whose failure carries no reason yet (or is stale from before a reset) takes the next one.
  ModelState reset;
  // Sets the text without the failed flag. The old text must therefore not count as a first reason
  // that blocks the new one.
  reset.LoadError = "from the load before";
  RecordLoadFailure(reset, std::runtime_error("Cannot open \"x.obj\""));
  EXPECT_EQ(reset.LoadError, "Cannot open \"x.obj\"");
}

}  // namespace
}  // namespace quorvi
