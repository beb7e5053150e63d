// Tests of the LWO2 reader: the probe and detection beside the first generation, layers and their points,
// polygon lists and their indices, surfaces from tags, faults with their places, robustness against
// broken files, and the LightWave objects of Debian's assimp-testmodels package against Assimp's counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "BoxModels.h"
#include "FormatLWO2.h"
#include "LightWaveFiles.h"
#include "LoadChecks.h"
#include "RealModelFiles.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace std::string_literals;
using boxes::BE16;
using boxes::BE32;
using boxes::IffChunk;
using Lists = std::vector<RecordingSink::List>;
using PolygonRun = RecordingSink::Run;
using Strings = std::vector<std::string>;
using Indices = std::vector<uint32_t>;
// Fixes the helper template to 32-bit indices, so a list of Indices can be passed straight in and
// points past 65535 fit.
constexpr auto BoxRuns = &lightwave::BoxRuns<uint32_t>;
using lightwave::DrawnPolygons;
using lightwave::ExpectConsistent;
using lightwave::F32;
using lightwave::Names;

// ---------------------------------------------------------------------------------------------------------
// Building files

std::string Form(std::string_view chunks, std::string_view type = "LWO2") {
  // The default type gives the reader its own form. The probe tests pass "LWOB" or "lwo2" to wrap
  // chunks in a form that must be refused.
  return lightwave::Form(chunks, type);
}

// A chunk, padded to an even length as the format wants.
std::string Chunk(const std::string& id, const std::string& data) {
  // The pad byte is appended after the chunk, so the length written before the data doesn't count
  // it: 13 bytes of points stay 13 in the reader's message though 14 follow the header. The s
  // suffix matters, because a plain "\0" literal would become an empty string and pad nothing.
  return IffChunk(id, data) + (data.size() % 2 != 0 ? "\0"s : "");
}

// A tag's number is its place in this list, counted from 0, and a second TAGS chunk goes on
// counting where the first stopped.
std::string Tags(const Strings& names) {
  return Chunk("TAGS", Names(names));
}

// Number, flags and pivot take 2 + 2 + 12 = 16 bytes ahead of the name; the short-layer fault
// below uses 15, one byte less than that.
std::string Layer(uint16_t number, Vec3 pivot = {}) {
  return Chunk("LAYR", BE16(number) + BE16(0) + F32(pivot.x) + F32(pivot.y) + F32(pivot.z) + Names({"L"}));
}

// Three floats make 12 bytes a point, so a PNTS chunk whose length doesn't divide by 12 is a
// fault. Further calls within one layer add to its points.
std::string Points(const std::vector<Vec3>& points) {
  return Chunk("PNTS", lightwave::PointData(points));
}

// An index as the format stores it: 2 bytes below 0xFF00, else 0xFF and 3 bytes; `longForm` forces those.
std::string Index(uint32_t index, bool longForm = false) {
  // A first byte of 0xFF marks the long form, so 0xFEFF is the last index that fits in two bytes.
  // 0xFF00 is written as FF 00 FF 00, and 0x10000 as FF 01 00 00. The index must stay below 2^24,
  // or it would run into the marker byte.
  if (index < 0xFF00 && !longForm) return BE16(static_cast<uint16_t>(index));
  return BE32(0xFF000000u | index);
}

// Writes the polygons one after another without the list's type, so that callers can put their own
// type in front or cut the data short.
std::string PolygonData(const std::vector<Indices>& polygons, bool longForm = false, uint16_t flags = 0) {
  std::string data;
  for (const Indices& polygon : polygons) {
    // The count sits in the low 10 bits and the flags in the 6 above them: flags 0x3F with 4
    // corners give 0xFC04. A polygon of more than 1023 corners would spill into the flags.
    data += BE16(static_cast<uint16_t>(flags << 10 | polygon.size()));
    for (const uint32_t index : polygon) data += Index(index, longForm);
  }
  return data;
}
// Uses short indices where they fit and no flags; tests that need other forms build the chunk from
// PolygonData themselves.
std::string Polygons(const std::vector<Indices>& polygons, const std::string& type = "FACE") {
  return Chunk("POLS", type + PolygonData(polygons));
}

// Surface tags: polygon number to tag number.
std::string PolygonTags(const std::vector<std::pair<uint32_t, uint16_t>>& pairs,
                        const std::string& type = "SURF") {
  // The polygon number has a variable length like a point index, while the tag is a plain 16-bit
  // number. Polygon numbers count within the polygon list that precedes this chunk, not within the
  // whole object.
  std::string data = type;
  for (const auto& [polygon, tag] : pairs) data += Index(polygon) + BE16(tag);
  return Chunk("PTAG", data);
}
// Gives polygons 0 to polygons - 1 the same surface. The count has to match the list before it,
// since an entry past that list's end is a fault.
std::string AllOnTag(size_t polygons, uint16_t tag) {
  std::vector<std::pair<uint32_t, uint16_t>> pairs;
  for (uint32_t i = 0; i < polygons; ++i) pairs.push_back({i, tag});
  return PolygonTags(pairs);
}

// The 14 is the length of the colour's data: three floats of 4 bytes and a closing 16-bit number.
std::string Surface(const std::string& name) {
  return Chunk("SURF", Names({name}) + "COLR" + BE16(14) + F32(1) + F32(0) + F32(0) + BE16(0));
}

// ---------------------------------------------------------------------------------------------------------
// Fixtures: the box from (9, -1, -1) to (11, 1, 1) (BoxModels.h).

const std::vector<Vec3>& kBoxPoints = boxes::kOffsetCorners;
// The same corners as the sink should receive them, moved by the model's centre and multiplied by
// its scale. With centre (-10, 0, 0) and scale 999, the corner (9, -1, -1) becomes (-999, -999,
// -999).
const std::vector<Vec3>& kBoxCompiled = boxes::kOffsetCompiled;

// Copies the fixture's quads into vectors of 32-bit indices, the shape that PolygonData and
// BoxRuns take.
std::vector<Indices> BoxQuads() {
  std::vector<Indices> quads;
  for (const auto& quad : boxes::kOffsetQuads) quads.push_back(Indices(quad.begin(), quad.end()));
  return quads;
}

// The chunk order carries meaning: polygons index the points already read for their layer, and the
// polygon tags refer to the list just before them and to tags already read.
std::string Cube(const std::string& surface = "Box") {
  return Form(Tags({surface}) + Layer(0) + Points(kBoxPoints) + Polygons(BoxQuads()) + AllOnTag(6, 0));
}

// Builds the expected drawing of chosen box sides, in the order given. Since runs are compared in
// order, {1, 3, 5} and {3, 1, 5} are different expectations.
std::vector<PolygonRun> BoxRunsOf(std::initializer_list<size_t> sides) {
  std::vector<Indices> polygons;
  for (const size_t side : sides) polygons.push_back(BoxQuads()[side]);
  return BoxRuns(polygons);
}

using Load = MemoryLoad<LoadModelLWO2FromMemory>;

// ---------------------------------------------------------------------------------------------------------
// The probe and detection

// The form's header and length are checked as for the first generation (IffForm; the first generation's
// tests try the header byte by byte): here the type and the length as LWO2 files have them.
TEST(IsValidLWO2, WantsAnLWO2FormWhoseLengthMatchesTheFile) {
  // Kept in a variable because two cases below derive their broken bytes from it, one a byte
  // shorter and one a byte longer, while the length in the form's header stays the same.
  const std::string cube = Cube();
  const struct {
    const char* what;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"a cube", cube, true},
      {"the bare header", Form(""), true},
      {"the first generation", Form(Points(kBoxPoints), "LWOB"), false},
      {"a lower-case type", Form(Points(kBoxPoints), "lwo2"), false},
      {"a cube cut by its last byte", cube.substr(0, cube.size() - 1), false},
      {"a cube with a byte after it", cube + "\0"s, false},
      {"an empty file", "", false},
  };
  TempDir dir;
  // The two probes must agree on the same bytes: one takes a path and the other the content in
  // memory. A refusal is an ordinary answer, so the state must not be marked as failed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModelState state;
    EXPECT_EQ(IsValidLWO2(dir.Write("model.lwo", c.bytes), state), c.valid);
    EXPECT_EQ(IsLWO2Content(c.bytes), c.valid);
    EXPECT_FALSE(state.LoadFailed);
  }
}

TEST(IsValidLWO2, EachGenerationOfTheSharedExtensionIsDetectedAsItself) {
  // Files longer than detection's first page go to the probes, which ask the file system for the size.
  const std::string longTags = Tags(Strings(1000, "Long"));
  // The long names come to at least 5000 bytes with their zeros. The grown file has one byte more
  // than its form states, so neither generation may claim it.
  const struct {
    const char* name;
    std::string bytes;
    ModelType type;
  } cases[] = {
      {"first.lwo", boxes::BoxLWO(), MT_LWO},
      {"second.lwo", Cube(), MT_LWO2},
      {"SECOND.LWO", Cube(), MT_LWO2},
      {"long-first.lwo", Form(longTags, "LWOB"), MT_LWO},
      {"long-second.lwo", Form(longTags), MT_LWO2},
      {"long-second-grown.lwo", Form(longTags) + "x", MT_NONE},
      {"empty.lwo", "", MT_NONE},
      {"second.lwo2", Cube(), MT_NONE},  // the extension picks the rows: LWO2 is no extension of theirs
      {"second.3ds", Cube(), MT_NONE},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelState state;
    // The case's name becomes the file's name because detection goes by extension as well as
    // content: the same cube is found as .lwo and .LWO but not as .3ds.
    EXPECT_EQ(DetectModelType(dir.Write(c.name, c.bytes), state), c.type);
    EXPECT_FALSE(state.LoadFailed);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Meshes

TEST(LoadModelLWO2, CubeGivesOneListOfSixQuadsCentredAndScaled) {
  const Load load(Cube());
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  // Counts the points in the file, not the corners drawn: six quads draw 24 corners from these 8
  // points.
  EXPECT_EQ(load.state.VertexCount, 8);
  EXPECT_EQ(load.state.PolygonCount, 6);
  std::vector<PolygonRun> runs;
  // Each quad should come out as a polygon run of its own with a single normal ahead of its four
  // corners.
  for (size_t i = 0; i < 6; ++i) {
    PolygonRun run{Primitive::Polygon, {boxes::kOffsetQuadNormals[i]}, {}};
    for (const uint16_t corner : boxes::kOffsetQuads[i]) run.vertices.push_back(kBoxCompiled[corner]);
    runs.push_back(run);
  }
  EXPECT_EQ(load.sink.Lists(), (Lists{{1, "Box", runs}}));
  // The centre is stored negated, as the offset to add: the box runs from 9 to 11 in x, so its
  // middle is 10 and the offset is -10. Half its largest extent is 1, which the scale of 999
  // stretches to 999.
  EXPECT_EQ(load.state.ModelCenter, (Vec3{-10, 0, 0}));
  EXPECT_EQ(load.state.ModelScale, 999);
}

TEST(LoadModelLWO2, TagsThatAreSurfacesBecomeMeshesInTagOrder) {
  const std::string points = Layer(0) + Points(kBoxPoints);
  const std::string quads = Polygons(BoxQuads());
  // Lists are numbered from 1 in tag order, skipping tags that are no surface. In the first case
  // polygons 1, 3 and 5 carry tag 0, so "Red" draws them first. In the empty-tag case "" still
  // takes number 0, which makes "B" tag 1. "Untagged" gets no list even though it is described,
  // because no tag has that name.
  const struct {
    const char* what;
    std::string chunks;
    Lists lists;
  } cases[] = {
      {"polygons of two surfaces, in the tags' order not the polygons'",
       Tags({"Red", "Blue"}) + points + quads + PolygonTags({{0, 1}, {1, 0}, {2, 1}, {3, 0}, {4, 1}, {5, 0}}),
       {{1, "Red", BoxRunsOf({1, 3, 5})}, {2, "Blue", BoxRunsOf({0, 2, 4})}}},
      {"a tag given only by another kind of polygon tag is no surface",
       Tags({"DkBlu", "Box"}) + points + quads + AllOnTag(6, 1) + PolygonTags({{0, 0}, {1, 0}}, "COLR") +
           PolygonTags({{2, 0}}, "PART"),
       {{1, "Box", BoxRunsOf({0, 1, 2, 3, 4, 5})}}},
      {"a surface described but used by no polygon gets an empty list",
       Tags({"Used", "Unused"}) + points + quads + AllOnTag(6, 0) + Surface("Unused") + Surface("Untagged"),
       {{1, "Used", BoxRunsOf({0, 1, 2, 3, 4, 5})}, {2, "Unused", {}}}},
      {"a later tag overrides an earlier one",
       Tags({"A", "B"}) + points + quads + AllOnTag(6, 0) + PolygonTags({{5, 1}}),
       {{1, "A", BoxRunsOf({0, 1, 2, 3, 4})}, {2, "B", BoxRunsOf({5})}}},
      {"polygons without a surface tag go to a Default mesh after the others",
       Tags({"A"}) + points + quads + PolygonTags({{1, 0}}),
       {{1, "A", BoxRunsOf({1})}, {2, "Default", BoxRunsOf({0, 2, 3, 4, 5})}}},
      {"or to the tag named Default, in its place",
       Tags({"A", "Default", "B"}) + points + quads + PolygonTags({{1, 0}, {2, 2}}),
       {{1, "A", BoxRunsOf({1})}, {2, "Default", BoxRunsOf({0, 3, 4, 5})}, {3, "B", BoxRunsOf({2})}}},
      {"an empty tag is a name of its own",
       Tags({"", "B"}) + points + quads + AllOnTag(6, 1),
       {{1, "B", BoxRunsOf({0, 1, 2, 3, 4, 5})}}},
      {"tags of two chunks count on",
       Tags({"A"}) + Tags({"B"}) + points + quads + AllOnTag(6, 1),
       {{1, "B", BoxRunsOf({0, 1, 2, 3, 4, 5})}}},
      {"no tags at all", points + quads, {{1, "Default", BoxRunsOf({0, 1, 2, 3, 4, 5})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Form(c.chunks));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
    // However the polygons are split between surfaces, the count stays at six; a polygon that was
    // dropped or drawn twice would show here or in the lists.
    EXPECT_EQ(load.state.PolygonCount, 6);
    EXPECT_EQ(load.sink.Lists(), c.lists);
  }
}

TEST(LoadModelLWO2, LayersKeepTheirOwnPointsAndThePivotMovesNone) {
  // The box's first four corners in one layer, the other four in the next: each layer's polygons count
  // their indices from its own first point.
  const std::vector<Vec3> low(kBoxPoints.begin(), kBoxPoints.begin() + 4);
  // These are corners 4 to 7 of the box, but within their own layer they are points 0 to 3.
  const std::vector<Vec3> high(kBoxPoints.begin() + 4, kBoxPoints.end());
  // This is side 0 of the box. The top below is side 1, whose corners 4, 5, 6, 7 become 0, 1, 2, 3
  // once counted from the second layer's first point.
  const std::string bottom = Polygons({{0, 3, 2, 1}});
  const std::string top = Polygons({{0, 1, 2, 3}});
  // One list for both layers, since a surface gathers its polygons from the whole object. If the
  // second layer's indices were not shifted by the four points before it, side 1 would be drawn
  // from the lower corners.
  const Lists expected = {{1, "S", BoxRunsOf({0, 1})}};
  const struct {
    const char* what;
    std::string chunks;
  } cases[] = {
      {"two layers",
       Layer(0) + Points(low) + bottom + AllOnTag(1, 0) + Layer(1) + Points(high) + top + AllOnTag(1, 0)},
      {"pivots far off", Layer(0, {100, 200, 300}) + Points(low) + bottom + AllOnTag(1, 0) +
                             Layer(1, {-5, 0, 7}) + Points(high) + top + AllOnTag(1, 0)},
      {"points before the first layer",
       Points(low) + bottom + AllOnTag(1, 0) + Layer(1) + Points(high) + top + AllOnTag(1, 0)},
      {"a layer's points in two chunks add up",
       Layer(0) + Points({kBoxPoints[0], kBoxPoints[1]}) + Points({kBoxPoints[2], kBoxPoints[3]}) + bottom +
           AllOnTag(1, 0) + Layer(1) + Points(high) + top + AllOnTag(1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Form(Tags({"S"}) + c.chunks));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
    EXPECT_EQ(load.state.VertexCount, 8);
    EXPECT_EQ(load.state.PolygonCount, 2);
    // The pivots in the second case lie far outside the box, so adding them to the points would
    // move this centre.
    EXPECT_EQ(load.state.ModelCenter, (Vec3{-10, 0, 0}));
    EXPECT_EQ(load.sink.Lists(), expected);
  }
}

TEST(LoadModelLWO2, PolygonListsAndTheirIndices) {
  const std::string head = Tags({"S"}) + Layer(0) + Points(kBoxPoints);
  const std::string quadData = PolygonData(BoxQuads());
  // The tags after a skipped list must be skipped too: in the curves case no drawable list has
  // been read yet, so an entry for polygon 0 would otherwise be a fault. Among the other chunks,
  // "odd" and "x" have odd lengths, so the reader has to step over their pad byte to find the next
  // header.
  const struct {
    const char* what;
    std::string chunks;
    std::vector<Indices> drawn;
  } cases[] = {
      {"indices in their long form", Chunk("POLS", "FACE" + PolygonData(BoxQuads(), true)), BoxQuads()},
      {"flags above the vertex count", Chunk("POLS", "FACE" + PolygonData(BoxQuads(), false, 0x3F)),
       BoxQuads()},
      {"patches are drawn as their cages", Polygons(BoxQuads(), "PTCH"), BoxQuads()},
      {"curves, metaballs and bones are skipped, and their tags with them",
       Polygons({{0, 1}}, "CURV") + AllOnTag(1, 0) + Polygons({{0}}, "MBAL") + Polygons({{0, 1}}, "BONE") +
           Polygons({BoxQuads()[0]}) + AllOnTag(1, 0),
       {BoxQuads()[0]}},
      {"polygons of fewer than three corners",
       Polygons({{}, {6}, {6, 2}, {6, 2, 0}}),
       {{}, {6}, {6, 2}, {6, 2, 0}}},
      {"other chunks are skipped by their lengths",
       Chunk("VMAP", "TXUV" + BE16(2) + "UV\0\0"s) + Chunk("BBOX", std::string(24, '\0')) +
           Chunk("DESC", "odd") + Chunk("XXXX", "") + Polygons({BoxQuads()[0]}) + Chunk("VMAD", "junk") +
           Chunk("CLIP", "x"),
       {BoxQuads()[0]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Form(head + c.chunks));
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
    // Polygons with no, one or two corners count like the others, so that case expects 4.
    EXPECT_EQ(load.state.PolygonCount, static_cast<int32_t>(c.drawn.size()));
    // One list in each case, though not of the same name: polygons tagged with tag 0 go to "S",
    // and those left untagged go to "Default".
    ASSERT_EQ(load.sink.Lists().size(), 1u);
    EXPECT_EQ(load.sink.Lists()[0].runs, BoxRuns(c.drawn));
  }
}

TEST(LoadModelLWO2, PointsPastTheShortIndicesAreReachedByLongOnes) {
  // 0xFF00 points and more need the long form; the last two here name the triangle's far corners.
  std::vector<Vec3> points(0xFF02, Vec3{0, 0, 0});
  // The two points that are off the origin have the numbers 0xFF00 and 0xFF01, the first that need
  // the long form. An index misread as a short one would name another point or run past the list.
  points[0xFF00] = {1, 0, 0};
  points[0xFF01] = {0, 1, 0};
  const Load load(Form(Layer(0) + Points(points) + Polygons({{0, 0xFF00, 0xFF01}})));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  EXPECT_EQ(load.state.VertexCount, 0xFF02);
  // Asserted rather than expected, because the next line reaches into the first list and its first
  // run.
  ASSERT_EQ(DrawnPolygons(load.sink), 1u);
  const std::vector<Vec3>& drawn = load.sink.Lists()[0].runs[0].vertices;
  // The points span 0 to 1 in x and y, so the middle is 0.5 and the scale 1998: (0 - 0.5) * 1998 =
  // -999 and (1 - 0.5) * 1998 = 999. z has no extent and stays 0.
  EXPECT_EQ(drawn, (std::vector<Vec3>{{-999, -999, 0}, {999, -999, 0}, {-999, 999, 0}}));
}

TEST(LoadModelLWO2, PolygonsPastABatchKeepTheirOrderAndTheirOwnNormals) {
  // Enough polygons that a machine of two cores or more computes their normals on a second thread: every
  // other one stands up, and every third is a quad.
  const size_t count = kPolygonsWorthAHelper + 150;
  std::vector<Vec3> points;
  std::vector<Indices> polygons;
  for (uint32_t i = 0; i < count; ++i) {
    const float x = static_cast<float>(i);
    Indices polygon;
    // For even i the triangle lies in the plane z = 0, with its normal along z. For odd i the
    // edges (1, 0, 0) and (0, 1, 1) have the cross product (0, -1, 1), tilted by 45 degrees.
    // Neighbours therefore differ, and a normal given to the wrong polygon is noticed.
    for (const Vec3& corner : {Vec3{x, 0, 0}, Vec3{x + 1, 0, 0}, Vec3{x, 1, static_cast<float>(i % 2)}}) {
      // The index is taken before the point is added, so it names that very point. Polygons share
      // no points with each other.
      polygon.push_back(static_cast<uint32_t>(points.size()));
      points.push_back(corner);
    }
    // Repeating the first corner makes four corners without changing the shape. The corner counts
    // then run 4, 3, 3, so a polygon's place among the corners can't be found by multiplying its
    // number by three.
    if (i % 3 == 0) polygon.push_back(polygon[0]);
    polygons.push_back(polygon);
  }
  const Load load(Form(Layer(0) + Points(points) + Polygons(polygons)));
  ExpectConsistent(load);
  EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  ExpectPolygonsInOrderWithTheirOwnNormals(load.sink, count);
}

// ---------------------------------------------------------------------------------------------------------
// Faults

// "chunk POLS at byte 152": the place of the chunk that follows `before` in the form.
std::string ChunkAfter(const std::string& id, const std::string& before) {
  // The 12 bytes are the form's header: "FORM", its length and its type. With 140 bytes of chunks
  // before it, a chunk starts at byte 152. The place is that of the chunk's header, not of its
  // data.
  return "chunk " + id + " at byte " + std::to_string(12 + before.size());
}

TEST(LoadModelLWO2, AFaultEndsTheWalkWithItsPlaceAndKeepsWhatCameBefore) {
  const std::string head = Tags({"S"}) + Layer(0) + Points(kBoxPoints);
  // A complete object with one drawn quad. Faults appended to it should leave exactly that quad,
  // which is why those cases expect 1.
  const std::string good = head + Polygons({BoxQuads()[0]}) + AllOnTag(1, 0);
  const std::string polygons = ChunkAfter("POLS", head);
  const std::string tags = ChunkAfter("PTAG", good);
  // Completes the message for a faulty chunk of whatever type placed right after the good ones.
  const std::string next = " at byte " + std::to_string(12 + good.size());
  // The object has nine points here but its second layer only one. Index 0 is valid there and
  // index 1 is not, although the first layer has a point 1.
  const std::string secondLayer = head + Layer(1) + Points({{0, 0, 0}});
  // The last number is the count of polygons read whole before the fault; polygons after the
  // faulty one are not drawn. A new layer starts without a polygon list, hence "a list of 0". The
  // unterminated tag is reported as tag 1 because "S" is already tag 0. In the cut index, the byte
  // FF announces four bytes where only two remain.
  const struct {
    const char* what;
    std::string chunks;
    std::string error;
    int32_t polygons;
  } cases[] = {
      {"a point index past the layer's points", head + Polygons({BoxQuads()[0], {0, 1, 8}}),
       "polygon 1 of " + polygons + " names point 8 of a layer of 8 points", 1},
      {"a long point index past them", head + Chunk("POLS", "FACE" + PolygonData({{0, 1, 0x10000}}, true)),
       "polygon 0 of " + polygons + " names point 65536 of a layer of 8 points", 0},
      {"a triangle's index past them, polygons after it",
       head + Polygons({{0, 1, 2}, {8, 1, 2}, BoxQuads()[0]}),
       "polygon 1 of " + polygons + " names point 8 of a layer of 8 points", 1},
      {"a long one, polygons after it",
       head + Chunk("POLS", "FACE" + PolygonData({{0, 1, 2}, {0, 0x10000, 2}, BoxQuads()[0]}, true)),
       "polygon 1 of " + polygons + " names point 65536 of a layer of 8 points", 1},
      {"an index into the layer before", secondLayer + Polygons({{0, 1, 2}}),
       "polygon 0 of " + ChunkAfter("POLS", secondLayer) + " names point 1 of a layer of 1 points", 0},
      {"a tag for a polygon past the list", good + PolygonTags({{1, 0}}),
       "entry 0 of " + tags + " names polygon 1 of a list of 1", 1},
      {"a tag number past the tags", good + PolygonTags({{0, 0}, {0, 1}}),
       "entry 1 of " + tags + " names tag 1 of 1", 1},
      {"tags for polygons of no list", good + Layer(1) + PolygonTags({{0, 0}}),
       "entry 0 of " + ChunkAfter("PTAG", good + Layer(1)) + " names polygon 0 of a list of 0", 1},
      {"a polygon cut by its chunk's end",
       head + Chunk("POLS", "FACE" + PolygonData({BoxQuads()[0]}) + BE16(3)),
       polygons + " ends inside polygon 1", 1},
      {"an index cut by its chunk's end", head + Chunk("POLS", "FACE" + BE16(1) + "\xFF\0"s),
       polygons + " ends inside polygon 0", 0},
      {"a tag entry cut", good + Chunk("PTAG", "SURF" + BE16(0)), tags + " ends inside entry 0", 1},
      {"a polygon list without its type", head + Chunk("POLS", "FAC"),
       polygons + " is too short for its type", 0},
      {"polygon tags without their type", good + Chunk("PTAG", ""), tags + " is too short for its type", 1},
      {"points of a broken length", good + Chunk("PNTS", std::string(13, '\0')),
       "chunk PNTS" + next + " holds 13 bytes, which are no whole number of points", 1},
      {"a short layer", good + Chunk("LAYR", std::string(15, '\0')),
       "chunk LAYR" + next + " is too short for a layer", 1},
      {"a tag without its zero", good + Chunk("TAGS", "ab"), "chunk TAGS" + next + " ends inside tag 1", 1},
      {"a surface without its name's zero", good + Chunk("SURF", "ab"),
       "chunk SURF" + next + " ends inside its name", 1},
      {"a chunk past the end of the file", good + "JUNK" + BE32(100) + "xy",
       "chunk JUNK" + next + " runs past the end of the file", 1},
      {"a cut chunk header", good + "JUN", "the file ends inside the chunk header" + next, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Form writes a length that matches even the broken chunks, so the fault lies in the chunk
    // walk and not in the form's header.
    const Load load(Form(c.chunks));
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_EQ(load.state.LoadError, c.error);
    EXPECT_EQ(load.state.PolygonCount, c.polygons);
    // Checked beside the counter, so that what is reported and what is drawn stay the same after a
    // fault.
    EXPECT_EQ(DrawnPolygons(load.sink), static_cast<size_t>(c.polygons));
  }
}

TEST(LoadModelLWO2, TinyFilesLoadNothingAndFailNothing) {
  // Three inputs shorter than the 12-byte header, the third by a single byte, and then a complete
  // header with no chunks after it.
  for (const std::string& bytes : {""s, "FORM"s, "FORM\0\0\0\4LWO"s, Form("")}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const Load load(bytes);
    EXPECT_FALSE(load.state.LoadFailed);
    // The trace holds no L, so no list was begun for an object without polygons.
    EXPECT_EQ(load.sink.Trace(), "D");
    EXPECT_EQ(load.state.VertexCount, 0);
  }
}

TEST(LoadModelLWO2, VertexCountIsSetWhileTheOtherCountersAddUp) {
  // One state and one sink serve both loads, so what is left over from the first load is part of
  // the test.
  ModelState state;
  RecordingSink sink(&state.MeshNames);
  Load::Into(Cube("One"), state, sink);
  Load::Into(Form(Tags({"Two"}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + Polygons({{0, 1, 2}}) +
                  AllOnTag(1, 0)),
             state, sink);
  // The second object's three points replace the cube's eight instead of making 11, while the
  // polygons below add up to 7.
  EXPECT_EQ(state.VertexCount, 3);
  EXPECT_EQ(state.PolygonCount, 6 + 1);
  EXPECT_EQ(state.MeshCount, 2);
  EXPECT_EQ(state.MeshNames, (Strings{"One", "Two"}));
  // A load's trace starts with D, so the text from the last D on belongs to the second object: one
  // list with one triangle, a normal and three vertices.
  EXPECT_EQ(sink.Trace().substr(sink.Trace().rfind('D')), "DLBNVVVEX");
}

TEST(LoadModelLWO2, AFailureWhileCompilingClosesTheListAndLaterSurfacesGetNone) {
  using Kind = RecordingSink::Kind;
  // Polygons 0 and 1 belong to the first surface and polygon 2 to the second, so the second
  // surface has something to draw that must be missing after the failure.
  const std::string bytes =
      Form(Tags({"First", "Second"}) + Points(kBoxPoints) +
           Polygons({BoxQuads()[0], BoxQuads()[1], BoxQuads()[2]}) + PolygonTags({{0, 0}, {1, 0}, {2, 1}}));
  // The sixth vertex is the second of the second quad, as the first quad used four; after it the
  // polygon and the list are still closed with E and X. The second normal fails before that quad
  // has a vertex. When starting the list itself fails there is nothing to close, so the trace ends
  // at L. None of the traces has a second L.
  ExpectCompileFailures<Load>({bytes, "First", 3}, {
                                                       {Kind::Vertex, 6, "DLBNVVVVEBNVVEX"},
                                                       {Kind::Normal, 2, "DLBNVVVVEBNEX"},
                                                       {Kind::NewList, 1, "DL"},
                                                   });
}

// A small file with every case the walk meets: two layers, skipped chunks, short and long indices, a
// skipped polygon list and its tags, patches, surface names and polygons left without a tag.
std::string EveryKindOfChunk() {
  // The polygon tags after the curve must not touch the face list before it: applied there, they
  // would move polygon 0 from "Defgh" to "Abc" and change the counts per list. "Odd" has no tag,
  // so it makes no mesh.
  return Form(
      Chunk("XXXX", "") + Tags({"Abc", "", "Defgh"}) + Layer(0, {1, 2, 3}) +
      Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) + Polygons({{0, 1, 2}, {0, 2, 3}, {}, {1, 3}}) +
      PolygonTags({{0, 2}, {1, 0}}) + Polygons({{0, 1}}, "CURV") + PolygonTags({{0, 0}}) + Layer(1) +
      Points({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}) + Chunk("POLS", "PTCH" + PolygonData({{2, 1, 0}}, true)) +
      PolygonTags({{0, 2}}) + Surface("Abc") + Chunk("SURF", "Odd\0"s));
}

TEST(LoadModelLWO2, EveryPrefixOfAFileLoadsSafely) {
  const std::string whole = EveryKindOfChunk();
  // A cut may or may not count as a fault, depending on where it falls, so only the consistency of
  // the result is asked of the prefixes. The checks after it make sure that the whole file does
  // load.
  ForEveryPrefix(whole, [](std::string_view bytes) { ExpectConsistent(Load(bytes)); });
  const Load load(whole);
  EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  EXPECT_EQ(load.state.MeshNames, (Strings{"Abc", "Defgh", "Default"}));
  EXPECT_EQ(load.state.VertexCount, 7);
  EXPECT_EQ(load.state.PolygonCount, 5);
  // In the order of the names above: polygon 1 is on "Abc"; polygon 0 and the patch of the second
  // layer are on "Defgh"; polygons 2 and 3 have no tag and go to "Default". Together they make the
  // five polygons, and the layers' 4 + 3 points make the seven vertices.
  EXPECT_EQ(load.PolygonsPerList(), (std::vector<size_t>{1, 2, 2}));
}

TEST(LoadModelLWO2, EveryCorruptedByteLoadsSafely) {
  // Some of these values change how the bytes after them are read: 0xFF as the first byte of an
  // index turns it into a long one and shifts what follows. As with the prefixes, a load may fail
  // but must stay consistent.
  ForEveryCorruptedByte(EveryKindOfChunk(), {'\x00', '\x01', '\x05', '\x7F', '\x80', '\xFF'},
                        [](std::string_view bytes) { ExpectConsistent(Load(bytes)); });
}

// ---------------------------------------------------------------------------------------------------------
// Real files

constexpr const char* kAssimpModels = "/usr/share/assimp/models";
// The slash at the end is needed, as file names are appended directly and paths are compared with
// this as a prefix.
constexpr const char* kSecondGeneration = "/usr/share/assimp/models/LWO/LWO2/";

// Counts corners as drawn, so a point used by three polygons counts three times: a cube gives 24
// here against a VertexCount of 8.
size_t DrawnVertices(const RecordingSink& sink) {
  size_t drawn = 0;
  for (const RecordingSink::List& list : sink.Lists()) drawn += list.VertexCount();
  return drawn;
}

// What `assimp info FILE -r` (no post-processing) says of the package's second-generation objects: its
// faces are our polygons, and as it shares no vertex between faces, its vertices are the corners we draw.
// Its meshes are one per surface of each layer where ours are one per surface of the object, so
// hierarchy*.lwo, whose "Default" surface lies on two of its four layers, has a mesh fewer here. The points
// are ours alone: Assimp does not count them.
struct RealFile {
  // Relative to the second-generation folder, with subfolders where the file lies in one.
  const char* name;
  int32_t points;
  int32_t faces;    // Assimp's
  size_t vertices;  // Assimp's
  size_t meshes;    // ours; Assimp's are the same but for hierarchy*.lwo, where it has 4
};
const RealFile kRealFiles[] = {
    {"ModoExport_vertNormals.lwo", 266, 288, 1104, 1},
    {"Subdivision.lwo", 26, 24, 96, 1},  // patches, drawn as their cages
    {"UglyVertexColors.lwo", 1628, 1735, 6672, 3},
    {"box_2uv_1unused.lwo", 8, 6, 24, 1},
    {"box_2vc_1unused.lwo", 218, 195, 822, 1},
    {"boxuv.lwo", 24, 6, 24, 1},
    {"concave_polygon.lwo", 64, 1, 66, 1},
    {"concave_self_intersecting.lwo", 14, 1, 14, 1},
    {"hierarchy.lwo", 290, 306, 1176, 3},
    {"hierarchy_smoothed.lwo", 290, 306, 1176, 3},
    {"nonplanar_polygon.lwo", 18, 1, 18, 1},
    {"shader_test/CellShader.lwo", 16, 12, 48, 1},
    {"sphere_with_gradient.lwo", 266, 288, 1104, 1},
    {"transparency.lwo", 274, 294, 1128, 1},
    {"uvtest.lwo", 64, 16, 64, 16},
    {"MappingModes/earth_planar_x.lwo", 266, 288, 1104, 1},
};

TEST(RealLWO2Files, CountsAgreeWithAssimp) {
  // The models come from an installed package, so a machine without it skips the test instead of
  // failing.
  if (!std::filesystem::is_directory(kAssimpModels)) {
    GTEST_SKIP() << "assimp-testmodels is not installed (scripts/deps installs it)";
  }
  for (const RealFile& file : kRealFiles) {
    const std::string path = kSecondGeneration + std::string(file.name);
    SCOPED_TRACE(path);
    ModelState state;
    // An assertion, so a file that is absent or detected as something else ends the whole test
    // here, and the files after it in the table are not tried.
    ASSERT_EQ(DetectModelType(path, state), MT_LWO2);
    RecordingSink sink(&state.MeshNames);
    LoadModelLWO2(path, state, sink);
    EXPECT_FALSE(state.LoadFailed) << state.LoadError;
    EXPECT_EQ(state.VertexCount, file.points);
    EXPECT_EQ(state.PolygonCount, file.faces);
    EXPECT_EQ(DrawnPolygons(sink), static_cast<size_t>(file.faces));
    EXPECT_EQ(DrawnVertices(sink), file.vertices);
    EXPECT_EQ(state.MeshNames.size(), file.meshes);
    EXPECT_EQ(sink.Misuse(), Strings{});
    // The scale comes from dividing by the model's extent, so an extent of zero or a broken
    // coordinate would show as an infinity or NaN.
    EXPECT_TRUE(std::isfinite(state.ModelScale));
  }
}

// The package's second-generation objects: its LWO2 folder and a scene's object. The other LWO files are of
// the first generation, or empty.
bool IsSecondGeneration(const std::string& path) {
  // The comparison is by exact spelling, including case, and needs the full path as the file
  // search returns it.
  return path.starts_with(kSecondGeneration) || path == "/usr/share/assimp/models/LWS/simple_cube.lwo";
}

TEST(RealLWO2Files, EveryLWOFileOfThePackageIsTakenByItsOwnGenerationOnly) {
  if (!std::filesystem::is_directory(kAssimpModels)) {
    GTEST_SKIP() << "assimp-testmodels is not installed (scripts/deps installs it)";
  }
  const std::vector<std::string> files = FindModelFiles(kAssimpModels, "LWO");
  // A lower bound on the files found. Without it, a search that returned nothing would let the
  // loop below pass without testing anything.
  EXPECT_GE(std::count_if(files.begin(), files.end(), IsSecondGeneration), 30);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    ModelState state;
    const ModelType type = DetectModelType(path, state);
    EXPECT_FALSE(state.LoadFailed);
    if (!IsSecondGeneration(path)) {
      // Only the second generation is ruled out, not the first required, because an empty file is
      // detected as no type at all.
      EXPECT_NE(type, MT_LWO2);
      continue;
    }
    EXPECT_EQ(type, MT_LWO2);
    RecordingSink sink(&state.MeshNames);
    LoadModelLWO2(path, state, sink);
    EXPECT_FALSE(state.LoadFailed) << state.LoadError;
    // No counts are known here for files outside the table above, so it is enough that a load
    // without a fault also draws something.
    EXPECT_GT(DrawnPolygons(sink), 0u);
  }
}

}  // namespace
}  // namespace quorvi
