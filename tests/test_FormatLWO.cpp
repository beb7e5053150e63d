// Tests of the LWO reader: the probe, the chunk walk, surface names and numbers, polygons and list
// compilation on files built byte by byte here, robustness against broken files, and the LightWave
// objects of Debian's assimp-testmodels package.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BoxModels.h"
#include "FormatLWO.h"
#include "LightWaveFiles.h"
#include "LoadChecks.h"
#include "RealModelFiles.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

// Every allocation of this test program passes through here, so that a test can see the largest single
// request a load made. Kept out of line: inlined, the compiler would pair `new` with `free` and warn.
namespace {
// This is a running maximum over the whole process, and it does not fall by itself. A test that
// wants the peak of one load sets it to 0 just before that load and copies it right after, before
// the checks allocate anything of their own.
size_t gLargestAllocation = 0;
}

// This replaces the global operator for the whole program. The library's default array and nothrow
// forms forward to it, so vector and string requests are seen here, while direct calls of malloc
// and over-aligned requests are not counted.
[[gnu::noinline]] void* operator new(std::size_t size) {
  gLargestAllocation = std::max(gLargestAllocation, size);
  // malloc may answer a request for 0 bytes with null, which would look like exhausted memory
  // here, while operator new must return a non-null pointer. Asking for 1 byte keeps the two cases
  // apart.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// Memory from the operator above comes from malloc, so it has to go back through free. The two
// replacements belong together and must be changed together.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  std::free(memory);
}
// Compilers may call this sized form when they know the size of the object. It ignores the size,
// because free needs none.
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace quorvi {
namespace {

using namespace std::string_literals;
using Lists = std::vector<RecordingSink::List>;
using PolygonRun = RecordingSink::Run;
using Strings = std::vector<std::string>;
using Indices = std::vector<uint16_t>;
constexpr auto BoxRuns = &lightwave::BoxRuns<uint16_t>;
using lightwave::DrawnPolygons;
using lightwave::ExpectConsistent;
using lightwave::F32;

// ---------------------------------------------------------------------------------------------------------
// Building files: big-endian numbers, chunks and the form around them.

std::string BE16(uint16_t v) {
  // The high byte goes first: 0x0102 becomes the bytes 01 02. The casts are required, since an int
  // does not convert implicitly to char inside braces.
  return {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}
// The upper half goes first, so 4 is written as 00 00 00 04.
std::string BE32(uint32_t v) {
  return BE16(static_cast<uint16_t>(v >> 16)) + BE16(static_cast<uint16_t>(v & 0xFFFF));
}

// A chunk whose length field is `length` whatever its data holds.
std::string ChunkWithLength(std::string_view id, uint32_t length, std::string_view data) {
  // Neither the id nor the length is checked, which lets tests write false lengths and even a
  // two-character id that completes a header begun by the bytes before it.
  return std::string(id) + BE32(length) + std::string(data);
}
// The length is the true size of the data, and no pad byte is added after odd data: three bytes of
// data are followed directly by the next chunk's header.
std::string Chunk(std::string_view id, std::string_view data) {
  return ChunkWithLength(id, static_cast<uint32_t>(data.size()), data);
}

// A whole file: the form header with a true length, then `chunks`.
std::string Form(std::string_view chunks, std::string_view type = "LWOB") {
  return lightwave::Form(chunks, type);
}

// A point takes 12 bytes, so the eight box corners give 96 bytes of data behind the 8-byte chunk
// header. Tests strip that header with substr(8) when they want the bare data.
std::string Points(const std::vector<Vec3>& points) {
  return Chunk("PNTS", lightwave::PointData(points));
}

// Surfaces are numbered from 1 in the order of the names here. An empty name takes up bytes but
// gets no number.
std::string Surfaces(const Strings& names) {
  return Chunk("SRFS", lightwave::Names(names));
}

// The stored form of surface number -n.
constexpr uint16_t Negative(uint16_t n) {
  // This is 16-bit two's complement: Negative(2) is 0x10000 - 2 = 0xFFFE. The subtraction is done
  // in int, so it does not wrap before the cast.
  return static_cast<uint16_t>(0x10000 - n);
}

// One polygon record as the file stores it. The surface is the raw 16-bit value, counted from 1,
// and nothing keeps it or the point indices in range, because several tests need bad ones.
struct Poly {
  Indices points;
  uint16_t surface = 1;
  // This is just the count. The detail polygons themselves are ordinary entries that follow in the
  // same vector, and nothing here checks that as many follow as the count says.
  std::optional<uint16_t> details;  // written after the surface number when present
};

// A record is the vertex count, the indices, the surface number and perhaps a detail count, each
// in two bytes. A quad therefore takes 2 + 8 + 2 = 12 bytes, or 14 with a detail count; the tests
// that cut files short rely on these sizes.
std::string PolygonData(const std::vector<Poly>& polygons) {
  std::string data;
  for (const Poly& poly : polygons) {
    data += BE16(static_cast<uint16_t>(poly.points.size()));
    for (const uint16_t index : poly.points) data += BE16(index);
    data += BE16(poly.surface);
    if (poly.details) data += BE16(*poly.details);
  }
  return data;
}
// Tests that need a false length for the polygon chunk call PolygonData directly and write the
// header themselves.
std::string Polygons(const std::vector<Poly>& polygons) {
  return Chunk("POLS", PolygonData(polygons));
}

// ---------------------------------------------------------------------------------------------------------
// Fixtures

// The box from (9, -1, -1) to (11, 1, 1) that every reader's tests load (BoxModels.h).
const std::vector<Vec3>& kBoxPoints = boxes::kOffsetCorners;
// This holds the corners as the sink should receive them, after centring and scaling. It shares
// its indices with kBoxPoints, so a quad's indices pick corners from either.
const std::vector<Vec3>& kBoxCompiled = boxes::kOffsetCompiled;
const std::vector<Indices>& kBoxQuads = boxes::kOffsetQuads;
// Entry i is the normal of kBoxQuads[i], so the two must stay in the same order.
const std::vector<Vec3>& kBoxNormals = boxes::kOffsetQuadNormals;

// The surface value is written unchanged and no detail count is added, so it should be a number
// from 1 up to the count of names in the file. Otherwise the reader takes the two bytes after a
// quad for a detail count and falls out of step.
std::vector<Poly> BoxQuadsOn(uint16_t surface) {
  std::vector<Poly> quads;
  for (const Indices& quad : kBoxQuads) quads.push_back({quad, surface, {}});
  return quads;
}

// The order matters, because polygons are read only once names and points are known. Tests that
// add chunks behind a complete cube take substr(12) of this, which drops the form id, the length
// and the type, and wrap the result in a new form.
std::string Cube(std::string_view surface = "Default") {
  return Form(Surfaces({std::string(surface)}) + Points(kBoxPoints) + Polygons(BoxQuadsOn(1)));
}

using boxes::OffsetPolygonRuns;

using Load = MemoryLoad<LoadModelLWOFromMemory>;

// ---------------------------------------------------------------------------------------------------------
// The probe

TEST(IsValidLWO, WantsAnLWOBFormWhoseLengthMatchesTheFile) {
  const std::string header = Form("");  // FORM, 4, LWOB: an object without chunks
  const struct {
    const char* what;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"a cube", Cube(), true},
      {"the bare header", header, true},
      {"a later generation", Form(Points(kBoxPoints), "LWO2"), false},
      {"a lower-case type", Form(Points(kBoxPoints), "lwob"), false},
      {"another form id", "FOR4" + header.substr(4), false},
      {"a lower-case form id", "form" + header.substr(4), false},
      {"a length one short", "FORM" + BE32(3) + "LWOB", false},
      {"a length one long", "FORM" + BE32(5) + "LWOB", false},
      {"a byte after the form", header + "x", false},
      {"eleven bytes", header.substr(0, 11), false},  // too short to be an LWO file, but not an error
      {"an empty file", "", false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModelState state;
    EXPECT_EQ(IsValidLWO(dir.Write("model.lwo", c.bytes), state), c.valid);
    // Turning a file away is an answer, not an error: even the empty file must leave the failure
    // flag clear.
    EXPECT_FALSE(state.LoadFailed);
  }
}

// A form's length is the file size minus 8. For 3 GiB that is 3221225464, which is above the
// signed 32-bit range, so the comparison has to be unsigned or wider. For 4 GiB + 12 it is 4 GiB +
// 4, which would shrink to the stored 4 if the size were cut to 32 bits, and the file would
// wrongly match.
TEST(IsValidLWO, TakesTheSizeFromTheFileSystemWithoutReadingTheFile) {
  // Sparse files: a probe that read them whole would need gigabytes.
  const struct {
    uint64_t size;
    uint32_t length;
    bool valid;
  } cases[] = {
      {uint64_t{3} << 30, (uint32_t{3} << 30) - 8, true},
      // 4 GiB + 12 is 12 in 32 bits, but no form can describe a file that large.
      {(uint64_t{1} << 32) + 12, 4, false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string path = dir.Write("big.lwo", "FORM" + BE32(c.length) + "LWOB");
    // The file is written with its 12 header bytes and then extended; the added range reads as
    // zeros and takes no disk space where the file system supports sparse files.
    std::filesystem::resize_file(path, c.size);
    ModelState state;
    EXPECT_EQ(IsValidLWO(path, state), c.valid);
    EXPECT_FALSE(state.LoadFailed);
  }
}

// The extension is matched whatever its case, and the content alone is not enough: the same cube
// under another format's extension is not detected as an LWO object.
TEST(IsValidLWO, DetectionUsesItForTheLWOExtension) {
  TempDir dir;
  ModelState state;
  EXPECT_EQ(DetectModelType(dir.Write("a.LWO", Cube()), state), MT_LWO);
  EXPECT_EQ(DetectModelType(dir.Write("b.lwo", Form("", "LWO2")), state), MT_LWO2);  // the later generation's
  EXPECT_EQ(DetectModelType(dir.Write("c.3ds", Cube()), state), MT_NONE);
  EXPECT_FALSE(state.LoadFailed);
}

// ---------------------------------------------------------------------------------------------------------
// Meshes

TEST(LoadModelLWO, CubeGivesOneListOfSixQuads) {
  const Load load(Cube());
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshCount, 1);
  EXPECT_EQ(load.state.VertexCount, 8);
  EXPECT_EQ(load.state.PolygonCount, 6);
  EXPECT_EQ(load.state.MeshNames, Strings{"Default"});
  std::vector<PolygonRun> runs;
  // The expected runs are put together corner by corner, with one normal for a whole quad, instead
  // of coming from the OffsetPolygonRuns helper that later tests use.
  for (size_t i = 0; i < kBoxQuads.size(); ++i) {
    PolygonRun run{Primitive::Polygon, {kBoxNormals[i]}, {}};
    for (const uint16_t corner : kBoxQuads[i]) run.vertices.push_back(kBoxCompiled[corner]);
    runs.push_back(run);
  }
  EXPECT_EQ(load.sink.Lists(), (Lists{{1, "Default", runs}}));
  // The trace has one letter for each call: D deletes the lists, L and X start and end a list, B
  // and E a run, N is a normal and V a vertex. Here that is DL, six times BNVVVVE, then X.
  EXPECT_EQ(load.sink.Trace(), "DLBNVVVVEBNVVVVEBNVVVVEBNVVVVEBNVVVVEBNVVVVEX");
}

TEST(LoadModelLWO, TheModelIsCentredAndScaledTo999) {
  const Load load(Cube());
  // The centre is stored as the offset that moves the box to the origin. In x the middle is (9 +
  // 11) / 2 = 10, so the offset is -10. The moved box reaches from -1 to 1, which gives the extent
  // 1 and the scale 999 / 1.
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-10, 0, 0}));
  EXPECT_EQ(load.state.ModelExtent, 1);
  EXPECT_EQ(load.state.ModelScale, 999);
}

TEST(LoadModelLWO, EachSurfaceHoldsItsOwnPolygonsInFileOrder) {
  // Quads 0, 2 and 4 go to surface 1 and quads 1, 3 and 5 to surface 2, so a reader that put
  // polygons into lists by their position in the file would fail here.
  const std::vector<Poly> alternating = {{kBoxQuads[0], 1, {}}, {kBoxQuads[1], 2, {}}, {kBoxQuads[2], 1, {}},
                                         {kBoxQuads[3], 2, {}}, {kBoxQuads[4], 1, {}}, {kBoxQuads[5], 2, {}}};
  const Load load(Form(Surfaces({"Red", "Blue"}) + Points(kBoxPoints) + Polygons(alternating)));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.PolygonCount, 6);
  EXPECT_EQ(load.sink.Lists(),
            (Lists{{1, "Red", OffsetPolygonRuns({kBoxQuads[0], kBoxQuads[2], kBoxQuads[4]})},
                   {2, "Blue", OffsetPolygonRuns({kBoxQuads[1], kBoxQuads[3], kBoxQuads[5]})}}));
}

// The unused surface keeps its list so that list numbers and surface numbers stay aligned: surface
// 3 must still be list 3.
TEST(LoadModelLWO, ASurfaceNoPolygonUsesGivesAnEmptyList) {
  const Load load(Form(Surfaces({"Used", "Unused", "AlsoUsed"}) + Points(kBoxPoints) +
                       Polygons({{kBoxQuads[0], 1, {}}, {kBoxQuads[1], 3, {}}})));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshCount, 3);
  EXPECT_EQ(load.sink.Lists(), (Lists{{1, "Used", OffsetPolygonRuns({kBoxQuads[0]})},
                                      {2, "Unused", {}},
                                      {3, "AlsoUsed", OffsetPolygonRuns({kBoxQuads[1]})}}));
}

TEST(LoadModelLWO, SurfaceNamesAndTheirNumbers) {
  const std::string name255(255, 'n');
  std::string highBytes;
  // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and the loop would not
  // end. The result is 128 bytes without a zero among them.
  for (int c = 0x80; c <= 0xFF; ++c) highBytes += static_cast<char>(c);
  // Each file's names hold two surfaces; a polygon of surface 1 and one of surface 2 show the numbers.
  const struct {
    const char* what;
    // A name and its closing zero fill an even number of bytes. "Abcd" needs 4 + 1 and so gets a
    // pad byte, while the name of 255 bytes makes 256 with its zero and gets none. The s suffix on
    // the literals keeps the embedded zeros, at which a plain conversion to string would stop.
    std::string names;  // the raw bytes of the SRFS chunk
    Strings expected;
  } cases[] = {
      {"a four-character name and its pad byte", "Abcd\0\0Xyz\0"s, {"Abcd", "Xyz"}},
      {"an odd-length name and its pad byte", "Ab\0\0Cd\0\0"s, {"Ab", "Cd"}},
      {"an empty name first", "\0\0Red\0Blue\0\0"s, {"Red", "Blue"}},
      {"an empty name between two", "Red\0\0\0Blue\0\0"s, {"Red", "Blue"}},
      {"a name of 255 bytes", name255 + "\0Two\0"s, {name255, "Two"}},
      {"a name of 300 bytes keeps 255", std::string(300, 'n') + "\0\0Two\0"s, {name255, "Two"}},
      {"bytes above 127", highBytes + "\0\0Two\0"s, {highBytes, "Two"}},
  };
  const std::vector<Poly> onBothSurfaces = {{kBoxQuads[0], 1, {}}, {kBoxQuads[1], 2, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Form(Chunk("SRFS", c.names) + Points(kBoxPoints) + Polygons(onBothSurfaces)));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.sink.Lists(), (Lists{{1, c.expected[0], OffsetPolygonRuns({kBoxQuads[0]})},
                                        {2, c.expected[1], OffsetPolygonRuns({kBoxQuads[1]})}}));
  }
}

TEST(LoadModelLWO, DetailPolygonsFollowTheirPolygonAsPolygonsOfTheirOwn) {
  // Surface -2 means surface 2 with detail polygons: their count follows, then the detail polygon itself.
  const Load load(Form(Surfaces({"Base", "Detailed"}) + Points(kBoxPoints) +
                       Polygons({{kBoxQuads[0], Negative(2), 1}, {kBoxQuads[1], 1, {}}})));
  // If the detail count were not read, the walk would be two bytes off and the second polygon
  // would come out wrong.
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed);
  // The polygon with details and the one that follows it as its detail are counted alike, so the
  // sum is 2.
  EXPECT_EQ(load.state.PolygonCount, 2);
  EXPECT_EQ(load.sink.Lists(), (Lists{{1, "Base", OffsetPolygonRuns({kBoxQuads[1]})},
                                      {2, "Detailed", OffsetPolygonRuns({kBoxQuads[0]})}}));
}

TEST(LoadModelLWO, PolygonsOfNoSurfaceAreDroppedAndNotCounted) {
  // With two surfaces. Each case is followed by a good polygon, which shows that the walk stays in step.
  const struct {
    const char* what;
    // The details field follows what the reader consumes: surface 0 brings no detail count, while
    // 3 and -3 do. A wrong choice here would shift the good polygon behind it by two bytes.
    Poly polygon;
  } cases[] = {
      // Any number past the count reads as negative, so a detail count is read after it.
      {"surface 3", {kBoxQuads[0], 3, 0}},
      {"surface -3", {kBoxQuads[0], Negative(3), 0}},
      {"surface 0", {kBoxQuads[0], 0, {}}},
      {"surface 0 without vertices", {{}, 0, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(
        Form(Surfaces({"One", "Two"}) + Points(kBoxPoints) + Polygons({c.polygon, {kBoxQuads[1], 2, {}}})));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.PolygonCount, 1);
    // The dropped polygon must not turn up in another list either, so "One" stays empty instead of
    // catching what has no surface.
    EXPECT_EQ(load.sink.Lists(), (Lists{{1, "One", {}}, {2, "Two", OffsetPolygonRuns({kBoxQuads[1]})}}));
  }
}

// The box has points 0 to 7, so 8 is the first index out of range. One bad index drops the whole
// polygon from the list, yet it still counts, unlike a polygon whose surface is missing.
TEST(LoadModelLWO, PolygonsNamingMissingPointsAreCountedButNotDrawn) {
  const struct {
    const char* what;
    Indices points;
  } cases[] = {
      {"index = point count", {0, 1, 8}},
      {"index 65535 first", {65535, 1, 2, 3}},
      {"one bad index among many", {0, 1, 2, 3, 4, 5, 6, 7, 9, 0}},
      {"a bad index in a line", {7, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The good polygons on either side keep their own corners and normals.
    const Load load(Form(Surfaces({"Box"}) + Points(kBoxPoints) +
                         Polygons({{kBoxQuads[0], 1, {}}, {c.points, 1, {}}, {kBoxQuads[1], 1, {}}})));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.PolygonCount, 3);
    EXPECT_EQ(load.sink.Lists(), (Lists{{1, "Box", OffsetPolygonRuns({kBoxQuads[0], kBoxQuads[1]})}}));
  }
}

// A normal is taken from three corners, so shorter polygons go out without one. They still open
// and close a run, even with no vertex at all, and three corners are the first case with an N in
// the trace.
TEST(LoadModelLWO, PolygonsOfFewerThanThreeVerticesGetNoNormal) {
  const struct {
    Indices points;
    std::string trace;
  } cases[] = {
      {{}, "DLBEX"},
      {{6}, "DLBVEX"},
      {{6, 2}, "DLBVVEX"},
      {{6, 2, 0}, "DLBNVVVEX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    const Load load(Form(Surfaces({"S"}) + Points(kBoxPoints) + Polygons({{c.points, 1, {}}})));
    ExpectConsistent(load);
    ExpectOneOffsetPolygon(load.state, load.sink, "S", c.points, c.trace);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Which chunks are read

TEST(LoadModelLWO, PolygonsAreReadOnlyAfterPointsAndNames) {
  const std::string names = Surfaces({"A", "B"});
  const std::string points = Points(kBoxPoints);
  const std::string polygons = Polygons(BoxQuadsOn(1));
  const struct {
    const char* what;
    std::string chunks;
    Strings meshes;
    int32_t vertices;
  } cases[] = {
      {"polygons before the names", points + polygons + names, {"A", "B"}, 8},
      {"polygons before the points", names + polygons + points, {"A", "B"}, 8},
      {"polygons first", polygons + names + points, {"A", "B"}, 8},
      {"no names at all", points + polygons, {}, 8},
      {"no points at all", names + polygons, {"A", "B"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Form(c.chunks));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, c.meshes);
    EXPECT_EQ(load.state.VertexCount, c.vertices);
    // A polygon list that comes too early is passed over, not kept for later, and this is no
    // failure: names and points that follow it are still read.
    EXPECT_EQ(load.state.PolygonCount, 0);
    EXPECT_EQ(DrawnPolygons(load.sink), 0u);
  }
}

TEST(LoadModelLWO, OnlyTheFirstListOfEachKindIsRead) {
  // These points would change the vertex count to 3 and move the centre away from the box, so
  // reading them by mistake shows in both checks below.
  const std::vector<Vec3> farPoints = {{500, 500, 500}, {501, 500, 500}, {500, 501, 500}};
  const struct {
    const char* what;
    std::string chunks;
  } cases[] = {
      {"a second point list",
       Surfaces({"Box"}) + Points(kBoxPoints) + Points(farPoints) + Polygons(BoxQuadsOn(1))},
      {"a second name list",
       Surfaces({"Box"}) + Surfaces({"Other", "Another"}) + Points(kBoxPoints) + Polygons(BoxQuadsOn(1))},
      // Once points and polygons are in, the walk ends: what follows is never looked at.
      {"a second polygon list", Cube("Box").substr(12) + Polygons({{{0, 1, 2}, 1, {}}})},
      {"a chunk longer than the file after the polygons",
       Cube("Box").substr(12) + ChunkWithLength("SURF", 999, "")},
      {"names after the polygons",
       Points(kBoxPoints) + Surfaces({"Box"}) + Polygons(BoxQuadsOn(1)) + Surfaces({"Late"})},
  };
  // This load of the plain file is the reference: the extra chunks of each case must leave the
  // lists exactly the same.
  const Load cube(Cube("Box"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Form(c.chunks));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"Box"});
    EXPECT_EQ(load.state.VertexCount, 8);
    EXPECT_EQ(load.state.PolygonCount, 6);
    EXPECT_EQ(load.state.ModelCenter, (Vec3{-10, 0, 0}));
    EXPECT_EQ(load.sink.Lists(), cube.sink.Lists());
  }
}

TEST(LoadModelLWO, OtherChunksAreSkippedByTheirLength) {
  const struct {
    const char* what;
    // The surface description holds a nested chunk, which must be skipped along with it and not
    // entered. The 400 zero bytes read as 50 headers with length 0, so the walk must move on by
    // the header's 8 bytes even when there is no data. After the three bytes of "abc" the next
    // header starts at once, without a pad byte.
    std::string chunk;
  } cases[] = {
      {"a surface description", Chunk("SURF", "Box\0"s + Chunk("COLR", "\xFF\0\0\0"s))},
      {"a chunk of length 0", Chunk("XXXX", "")},
      {"many chunks of length 0", std::string(50 * 8, '\0')},
      {"a chunk that looks like points in lower case", Chunk("pnts", F32(500) + F32(500) + F32(500))},
      {"a chunk of odd length", Chunk("TEXT", "abc")},
  };
  const Load cube(Cube());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Before, between and after the lists that are read.
    for (const std::string& chunks :
         {c.chunk + Surfaces({"Default"}) + Points(kBoxPoints) + Polygons(BoxQuadsOn(1)),
          Surfaces({"Default"}) + c.chunk + Points(kBoxPoints) + c.chunk + Polygons(BoxQuadsOn(1)),
          Cube().substr(12) + c.chunk}) {
      const Load load(Form(chunks));
      ExpectConsistent(load);
      EXPECT_FALSE(load.state.LoadFailed);
      EXPECT_EQ(load.sink.Lists(), cube.sink.Lists());
      EXPECT_EQ(load.state.VertexCount, 8);
    }
  }
}

TEST(LoadModelLWO, AReadListEndsWhereItsReadingEndsNotWhereItsLengthSays) {
  const std::string names = "Default\0"s;
  const std::string points = Points(kBoxPoints).substr(8);
  // Six quads of 12 bytes make 72. With the length cut to 67, the last quad starts at byte 60,
  // still inside the chunk, and is therefore read through to byte 72.
  const std::string polygons = PolygonData(BoxQuadsOn(1));
  const struct {
    const char* what;
    // In the last case the point chunk claims 98 bytes. The reader takes 98 / 12 = 8 points, which
    // is 96 bytes, and goes on from there, so "PO" and the following "LS" form the id of the
    // polygon chunk. A walk that jumped to the declared end would miss it.
    std::string chunks;
  } cases[] = {
      // The name is read whole although the length stops inside it; the walk goes on after its zero.
      {"names longer than their chunk",
       ChunkWithLength("SRFS", 2, names) + Points(kBoxPoints) + Polygons(BoxQuadsOn(1))},
      // The last polygon is read whole although the length stops inside it.
      {"polygons longer than their chunk",
       Surfaces({"Default"}) + Points(kBoxPoints) +
           ChunkWithLength("POLS", static_cast<uint32_t>(polygons.size() - 5), polygons)},
      // 98 bytes hold 8 points; the two left over begin the next chunk's header.
      {"points with bytes over", Surfaces({"Default"}) + ChunkWithLength("PNTS", 98, points) + "PO" +
                                     ChunkWithLength("LS", static_cast<uint32_t>(polygons.size()), polygons)},
  };
  const Load cube(Cube());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Form(c.chunks));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.sink.Lists(), cube.sink.Lists());
  }
}

// With no names, surface 1 already lies past the count of 0, so the polygon in that case carries a
// detail count and is dropped. With names but no points, the six quads have a valid surface and
// are counted, though none can be drawn.
TEST(LoadModelLWO, EmptyListsAreFine) {
  const struct {
    const char* what;
    std::string chunks;
    Strings meshes;
    int32_t vertices, polygons;
  } cases[] = {
      // No point: the bounds keep their sentinels, and every polygon names a missing point.
      {"no points", Surfaces({"A"}) + Points({}) + Polygons(BoxQuadsOn(1)), {"A"}, 0, 6},
      {"no names", Chunk("SRFS", "") + Points(kBoxPoints) + Polygons({{kBoxQuads[0], 1, 0}}), {}, 8, 0},
      {"only empty names", Chunk("SRFS", "\0\0"s) + Points(kBoxPoints) + Polygons({}), {}, 8, 0},
      {"no polygons", Surfaces({"A"}) + Points(kBoxPoints) + Polygons({}), {"A"}, 8, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Form(c.chunks));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, c.meshes);
    EXPECT_EQ(load.state.VertexCount, c.vertices);
    EXPECT_EQ(load.state.PolygonCount, c.polygons);
    EXPECT_EQ(DrawnPolygons(load.sink), 0u);
  }
}

TEST(LoadModelLWO, AFileWithoutPointsHasNoScaleOfItsOwn) {
  // The bounds are finished only after a point list: without one they keep what the reset left.
  ModelState state;
  // The values are set before the load so that any write to the centre would show. The reset sets
  // scale and extent but leaves these alone.
  state.ModelCenter = {1, 2, 3};
  // The sink is given the address of the name list before the load fills it, so the state has to
  // be declared first and must live as long as the sink is used.
  RecordingSink sink(&state.MeshNames);
  Load::Into(Form(Surfaces({"A"})), state, sink);
  EXPECT_FALSE(state.LoadFailed);
  EXPECT_EQ(state.ModelScale, 1);
  EXPECT_EQ(state.ModelExtent, -kBoundsSentinel);
  EXPECT_EQ(state.ModelCenter, (Vec3{1, 2, 3}));
  EXPECT_EQ(state.MeshNames, Strings{"A"});
}

// The lengths are 0, 4, 11 and 12 bytes; the last is a complete header with no chunk behind it.
// The old lists are deleted even so, which is the single D in the trace.
TEST(LoadModelLWO, TinyFilesLoadNothingAndFailNothing) {
  for (const std::string& bytes : {""s, "FORM"s, "FORM\0\0\0\4LWO"s, Form("")}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const Load load(bytes);
    EXPECT_FALSE(load.state.LoadFailed);
    EXPECT_EQ(load.sink.Trace(), "D");
    EXPECT_EQ(load.state.VertexCount, 0);
    EXPECT_EQ(load.state.ModelScale, 1);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Files cut short

TEST(LoadModelLWO, AFileEndingInsideAChunkFailsAndKeepsWhatCameBefore) {
  const std::string names = Surfaces({"First", "Second"});
  const std::string points = Points(kBoxPoints);
  const std::string polygons = Polygons(BoxQuadsOn(1));
  // The chunk takes 8 + 12 + 12 bytes. Without its last byte, the second quad lacks half of its
  // surface number, so just the first one is complete.
  const std::string twoPolygons = Polygons({{kBoxQuads[0], 1, {}}, {kBoxQuads[1], 2, {}}});
  const struct {
    const char* what;
    // The cut at 8 + 12 + 13 keeps the chunk header, the first quad and 13 of the second record's
    // 14 bytes, which ends the file between the two bytes of the detail count. The cut at 9 leaves
    // a single byte of the first vertex count.
    std::string chunks;
    Strings meshes;
    int32_t vertices, polygons;
  } cases[] = {
      {"a name without its zero", Chunk("SRFS", "First\0Sec"s), {"First"}, 0, 0},
      {"names longer than the file", ChunkWithLength("SRFS", 40, "First\0"s), {"First"}, 0, 0},
      {"half a chunk header", names + "PNT", {"First", "Second"}, 0, 0},
      {"seven bytes of a chunk header", names + "PNTS\0\0\0"s, {"First", "Second"}, 0, 0},
      {"a skipped chunk longer than the file",
       names + points + ChunkWithLength("SURF", 9, "12345678"),
       {"First", "Second"},
       8,
       0},
      {"points cut short", names + points.substr(0, points.size() - 1), {"First", "Second"}, 0, 0},
      {"polygons cut after the first",
       names + points + twoPolygons.substr(0, twoPolygons.size() - 1),
       {"First", "Second"},
       8,
       1},
      {"polygons cut inside a detail count",
       names + points +
           Polygons({{kBoxQuads[0], 1, {}}, {kBoxQuads[1], Negative(2), 0}}).substr(0, 8 + 12 + 13),
       {"First", "Second"},
       8,
       1},
      {"polygons cut inside the vertex count",
       names + points + polygons.substr(0, 9),
       {"First", "Second"},
       8,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Form(c.chunks));
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, c.meshes);
    // Points are taken whole or not at all: one missing byte leaves the count at 0. Names and
    // polygons, in contrast, are kept up to the last complete one.
    EXPECT_EQ(load.state.VertexCount, c.vertices);
    EXPECT_EQ(load.state.PolygonCount, c.polygons);
    // A failed load still compiles the polygons it has read, so what was counted before the cut is
    // also drawn.
    EXPECT_EQ(DrawnPolygons(load.sink), static_cast<size_t>(c.polygons));
  }
}

TEST(LoadModelLWO, HugeCountsAreNotTrustedBeyondTheFile) {
  // Lengths and counts that promise far more than the file holds fail without reserving room for them.
  const struct {
    const char* what;
    std::string chunks;
  } cases[] = {
      {"a point list of 4 GiB", Surfaces({"A"}) + ChunkWithLength("PNTS", 0xFFFFFFFFu, F32(1) + F32(2))},
      {"a polygon of 65535 vertices",
       Surfaces({"A"}) + Points(kBoxPoints) + Chunk("POLS", BE16(65535) + BE16(0))},
      {"a name running to the end of the file",
       ChunkWithLength("SRFS", 0xFFFFFFF0u, "A\0"s + std::string(100000, 'n'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = Form(c.chunks);
    // The reset comes after the file's bytes are built, so the building does not count towards the
    // peak.
    gLargestAllocation = 0;
    const Load load(bytes);
    const size_t largest = gLargestAllocation;
    // Load's own copy of the file, or a few small records, are the largest things allowed.
    EXPECT_LE(largest, std::max<size_t>(bytes.size(), 4096));
    // The limit is the file's own size, or 4096 bytes for small files. Room for 65535 two-byte
    // indices would already take 131070 bytes and break it.
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_EQ(load.state.MeshNames, Strings{"A"});
    EXPECT_EQ(load.state.PolygonCount, 0);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Counters, files and failures

TEST(LoadModelLWO, VertexCountIsSetWhileTheOtherCountersAddUp) {
  ModelState state;
  RecordingSink sink(&state.MeshNames);
  Load::Into(Cube("One"), state, sink);
  // The triangle is on surface 2 of its own file, which is "Three". Surface numbers count within
  // one file and do not run on through the names of earlier loads.
  const std::vector<Vec3> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  Load::Into(Form(Surfaces({"Two", "Three"}) + Points(triangle) + Polygons({{{0, 1, 2}, 2, {}}})), state,
             sink);
  EXPECT_EQ(state.VertexCount, 3);
  EXPECT_EQ(state.PolygonCount, 6 + 1);
  EXPECT_EQ(state.MeshCount, 3);
  EXPECT_EQ(state.MeshNames, (Strings{"One", "Two", "Three"}));
  // Each load deletes the lists first; the second one numbers its lists on from the first one's count.
  EXPECT_EQ(sink.Trace().substr(sink.Trace().rfind('D')), "DLXLBNVVVEX");
  // The sink still holds the record of the first load's list, although the second load began by
  // deleting the lists, so there are three entries. The assertion stops the test before the
  // indexing below could go out of range.
  ASSERT_EQ(sink.Lists().size(), 3u);
  EXPECT_EQ(sink.Lists()[1].number, 2);
  EXPECT_EQ(sink.Lists()[2].number, 3);
  EXPECT_EQ(sink.Lists()[2].name, "Three");
}

TEST(LoadModelLWO, AFailureWhileCompilingClosesTheListAndLaterSurfacesGetNone) {
  using Kind = RecordingSink::Kind;
  const std::string bytes =
      Form(Surfaces({"First", "Second"}) + Points(kBoxPoints) +
           Polygons({{kBoxQuads[0], 1, {}}, {kBoxQuads[1], 1, {}}, {kBoxQuads[2], 2, {}}}));
  // Each entry names a kind of call and which one of them fails; the failing call itself still
  // appears in the trace. The sixth vertex is the second corner of the second quad, hence four V
  // in the first run and two in the next. A run that could not begin gets no E, and no trace shows
  // a second L.
  ExpectCompileFailures<Load>(
      {bytes, "First", 3},
      {
          {Kind::Vertex, 6, "DLBNVVVVEBNVVEX"},  // the run and the list are closed before the load gives up
          {Kind::Normal, 2, "DLBNVVVVEBNEX"},
          {Kind::Begin, 2, "DLBNVVVVEBX"},
          {Kind::NewList, 1, "DL"},  // a list that could not be started is not ended
          {Kind::EndList, 1, "DLBNVVVVEBNVVVVEX"},
      });
}

// ---------------------------------------------------------------------------------------------------------
// Broken files

// A small file with every case the walk meets: skipped chunks, padded and empty names, detail polygons,
// short polygons, dropped surfaces and missing points.
std::string EveryKindOfChunk() {
  return Form(Chunk("XXXX", "") + Surfaces({"Abc", "", "Defgh"}) + Chunk("SURF", "Abc\0"s) +
              Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) +
              Polygons({{{0, 1, 2}, Negative(2), 1},
                        {{0, 2, 3}, 1, {}},
                        {{}, 1, {}},
                        {{1, 3}, 2, {}},
                        {{0, 1, 2}, 0, {}},
                        {{0, 1, 4}, 2, {}},
                        {{3, 2, 1, 0}, 5, 0}}));
}

TEST(LoadModelLWO, EveryPrefixOfAFileLoadsSafely) {
  const std::string whole = EveryKindOfChunk();
  // Prefixes are checked for consistency alone, because some of them, such as those shorter than a
  // form header, load nothing without failing.
  ForEveryPrefix(whole, [](std::string_view bytes) { ExpectConsistent(Load(bytes)); });
  const Load load(whole);
  EXPECT_FALSE(load.state.LoadFailed);
  EXPECT_EQ(load.state.MeshNames, (Strings{"Abc", "Defgh"}));
  // Of the seven polygons, those on surfaces 0 and 5 are dropped, leaving 5. The one naming point
  // 4 is counted but not drawn, so the trace has four runs: a triangle and an empty polygon in the
  // first list, a triangle and a line in the second.
  EXPECT_EQ(load.state.PolygonCount, 5);
  EXPECT_EQ(load.sink.Trace(), "DLBNVVVEBEXLBNVVVEBVVEX");
}

// A changed byte may leave a valid file, for instance one with another coordinate, so neither
// success nor failure can be demanded, just a consistent result. The values include both sides of
// the sign bit, 7F and 80, as well as 0 and FF.
TEST(LoadModelLWO, EveryCorruptedByteLoadsSafely) {
  ForEveryCorruptedByte(EveryKindOfChunk(), {'\x00', '\x01', '\x05', '\x7F', '\x80', '\xFF'},
                        [](std::string_view bytes) { ExpectConsistent(Load(bytes)); });
}

// ---------------------------------------------------------------------------------------------------------
// Real files

constexpr const char* kAssimpModels = "/usr/share/assimp/models";
// The first-generation objects of the package; every other LWO file there is of a later generation (or
// empty), which the probe turns away.
constexpr const char* kFirstGeneration = "/usr/share/assimp/models/LWO/LWOB/";

// The decision rests on the directory and not on the content, so it does not depend on the probe
// under test. The slash at the end of the prefix keeps a sibling directory with a longer name from
// matching.
bool IsFirstGeneration(const std::string& path) {
  return path.starts_with(kFirstGeneration);
}

TEST(RealLWOFiles, EveryLWOBObjectOfAssimpTestmodelsLoads) {
  if (!std::filesystem::is_directory(kAssimpModels)) {
    GTEST_SKIP() << "assimp-testmodels is not installed (scripts/deps installs it)";
  }
  const std::vector<std::string> files = FindModelFiles(kAssimpModels, "LWO");
  // Without this minimum the test would pass without checking anything if the directory were empty
  // or the search found no files.
  EXPECT_GE(std::count_if(files.begin(), files.end(), IsFirstGeneration), 4);
  for (const std::string& path : files) {
    if (!IsFirstGeneration(path)) continue;
    SCOPED_TRACE(path);
    ModelState state;
    // This is an assertion because the checks after it mean nothing for a file of another type; it
    // ends the test at the first such file.
    ASSERT_EQ(DetectModelType(path, state), MT_LWO);
    RecordingSink sink(&state.MeshNames);
    LoadModelLWO(path, state, sink);
    EXPECT_FALSE(state.LoadFailed);
    EXPECT_GE(state.MeshCount, 1);
    EXPECT_GT(state.VertexCount, 0);
    EXPECT_GT(state.PolygonCount, 0);
    EXPECT_EQ(sink.Misuse(), Strings{});
    // Each surface name has its own list, including surfaces that no polygon uses.
    EXPECT_EQ(state.MeshNames.size(), sink.Lists().size());
    // None of these files names a missing point, so every counted polygon is drawn.
    EXPECT_EQ(DrawnPolygons(sink), static_cast<size_t>(state.PolygonCount));
    EXPECT_TRUE(std::isfinite(state.ModelScale));
    for (const std::string& name : state.MeshNames) EXPECT_FALSE(name.empty());
  }
}

TEST(RealLWOFiles, LaterGenerationsOfAssimpTestmodelsFailTheProbe) {
  if (!std::filesystem::is_directory(kAssimpModels)) {
    GTEST_SKIP() << "assimp-testmodels is not installed (scripts/deps installs it)";
  }
  const std::vector<std::string> files = FindModelFiles(kAssimpModels, "LWO");
  // As in the test above, a minimum keeps the loop from passing on an empty set.
  EXPECT_GE(
      std::count_if(files.begin(), files.end(), [](const std::string& p) { return !IsFirstGeneration(p); }),
      30);
  for (const std::string& path : files) {
    if (IsFirstGeneration(path)) continue;
    SCOPED_TRACE(path);
    ModelState state;
    EXPECT_FALSE(IsValidLWO(path, state));
    // Only the first-generation type is ruled out, since a later file may be detected as MT_LWO2
    // or, when empty, as nothing.
    EXPECT_NE(DetectModelType(path, state), MT_LWO);
    EXPECT_FALSE(state.LoadFailed);
  }
}

}  // namespace
}  // namespace quorvi
