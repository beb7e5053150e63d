// Tests of the STL reader: the probe, binary files and texts of every layout exporters write, solids and
// their names, faults with their lines, broken files, and the STL files of Debian's assimp-testmodels
// package, whose counts are checked against Assimp's.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BoxModels.h"
#include "FormatSTL.h"
#include "LoadChecks.h"
#include "Readers.h"
#include "RealModelFiles.h"
#include "RecordingSink.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace std::string_literals;
using Lists = std::vector<RecordingSink::List>;
using PolygonRun = RecordingSink::Run;
using Strings = std::vector<std::string>;
using Facet = std::array<Vec3, 3>;

// ---------------------------------------------------------------------------------------------------------
// Building files

using boxes::LE32;

std::string F32(float v) {
  return LE32(std::bit_cast<uint32_t>(v));
}

// A binary file: `header` padded to 80 bytes, the count, and the facets, each with a stored normal that
// is no facet's and an attribute word that is not zero.
std::string Binary(const std::vector<Facet>& facets, std::string header = "box exported as binary") {
  header.resize(80, '\0');
  std::string bytes = header + LE32(static_cast<uint32_t>(facets.size()));
  for (const Facet& facet : facets) {
    bytes += F32(7) + F32(-7) + F32(0.5f);
    for (const Vec3& p : facet) bytes += F32(p.x) + F32(p.y) + F32(p.z);
    bytes += "\x34\x12"s;
  }
  return bytes;
}

// A text of one solid, its facets laid out as most exporters write them, with a stored normal that is
// no facet's.
std::string Text(const std::vector<Facet>& facets, const std::string& name = "Box") {
  std::string text = "solid " + name + "\n";
  for (const Facet& facet : facets) {
    text += "  facet normal 7 -7 0.5\n    outer loop\n";
    for (const Vec3& p : facet)
      text += "      vertex " + boxes::Decimal(p.x) + " " + boxes::Decimal(p.y) + " " + boxes::Decimal(p.z) +
              "\n";
    text += "    endloop\n  endfacet\n";
  }
  return text + "endsolid " + name + "\n";
}

// ---------------------------------------------------------------------------------------------------------
// Fixtures

// The box from (9, -1, -1) to (11, 1, 1) that every reader's tests load (BoxModels.h), as 12 facets.
std::vector<Facet> BoxFacets() {
  std::vector<Facet> facets;
  for (const boxes::Triangle& t : boxes::kOffsetTriangles)
    facets.push_back({boxes::kOffsetCorners[t[0]], boxes::kOffsetCorners[t[1]], boxes::kOffsetCorners[t[2]]});
  return facets;
}

// What the box compiles to: one polygon per facet, its outward normal, then its corners.
std::vector<PolygonRun> BoxRuns() {
  std::vector<PolygonRun> runs;
  for (size_t i = 0; i < boxes::kOffsetTriangles.size(); ++i) {
    PolygonRun run{Primitive::Polygon, {boxes::kOffsetTriangleNormals[i]}, {}};
    for (const uint16_t corner : boxes::kOffsetTriangles[i])
      run.vertices.push_back(boxes::kOffsetCompiled[corner]);
    runs.push_back(run);
  }
  return runs;
}

// A small triangle far from the box, for solids that are not the box.
const Facet kTriangle = {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}};

using Load = MemoryLoad<LoadModelSTLFromMemory>;

// A load from memory that knows the file's name, as a load from a file does.
struct NamedLoad : Load {
  NamedLoad(std::string_view bytes, const std::string& fileName) {
    state.FileName = fileName;
    Into(bytes, state, sink);
  }
};

void ExpectConsistent(const Load& load) {
  ExpectWellDrivenSink(load.state, load.sink);
  ExpectPolygonRuns(load.sink);
  size_t drawn = 0;
  for (const RecordingSink::List& list : load.sink.Lists()) drawn += list.runs.size();
  // Every facet counted is drawn, with its three corners.
  EXPECT_EQ(drawn, static_cast<size_t>(load.state.PolygonCount));
  EXPECT_EQ(load.state.VertexCount, 3 * load.state.PolygonCount);
}

// ---------------------------------------------------------------------------------------------------------
// The probe

TEST(IsValidSTL, TakesBinaryFilesByTheirSizeAndTextsByTheirFirstWords) {
  const std::string binary = Binary(BoxFacets());
  const struct {
    const char* what;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"a binary box", binary, true},
      {"a binary file without facets", Binary({}), true},
      {"a binary header that begins with solid", Binary(BoxFacets(), "solid box"), true},
      {"a binary file one byte long", binary + "x", false},
      {"a binary file one byte short", binary.substr(0, binary.size() - 1), false},
      {"a header without its count", binary.substr(0, 83), false},
      {"a text box", Text(BoxFacets()), true},
      {"an empty solid", "solid nothing\nendsolid nothing\n", true},
      {"keywords in capitals", "SOLID X\r\nFACET NORMAL 0 0 1\r\n", true},
      {"solid without a name", "solid\nfacet normal 0 0 1\n", true},
      {"solid at the end of a longer word", "solidworks\nfacet normal 0 0 1\n", false},
      {"solid after a blank", " solid x\nfacet normal 0 0 1\n", false},
      {"solid without facets", "solid x\nthe rest is not a model\n", false},
      {"facet beyond the first page", "solid " + std::string(5000, 'n') + "\nfacet normal 0 0 1\n", false},
      {"an empty file", "", false},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModelState state;
    EXPECT_EQ(IsValidSTL(dir.Write("model.stl", c.bytes), state), c.valid);
    EXPECT_EQ(IsSTLContent(c.bytes), c.valid);
    EXPECT_EQ(DetectModelType(dir.Write("model.STL", c.bytes), state), c.valid ? MT_STL : MT_NONE);
    EXPECT_FALSE(state.LoadFailed);
  }
}

TEST(IsValidSTL, TakesTheSizeFromTheFileSystemWithoutReadingTheFile) {
  // A sparse file of 3 GB: a probe that read it whole would need gigabytes.
  const uint32_t facets = 60'000'000;
  TempDir dir;
  const std::string path = dir.Write("big.stl", Binary({}).substr(0, 80) + LE32(facets));
  std::filesystem::resize_file(path, 84 + uint64_t{50} * facets);
  ModelState state;
  EXPECT_TRUE(IsValidSTL(path, state));
  std::filesystem::resize_file(path, 84 + uint64_t{50} * facets - 1);
  EXPECT_FALSE(IsValidSTL(path, state));
  EXPECT_FALSE(state.LoadFailed);
}

// ---------------------------------------------------------------------------------------------------------
// Meshes

TEST(LoadModelSTL, BinaryAndTextBoxesGiveOneListOfTwelveTrianglesWithTheirOwnNormals) {
  const struct {
    const char* what;
    std::string bytes;
    std::string name;
  } cases[] = {
      {"a text", Text(BoxFacets()), "Box"},
      {"a binary file", Binary(BoxFacets()), "box.stl"},
      // The size agrees with the count, so the file is binary although its header begins as a text does.
      {"a binary file whose header begins with solid", Binary(BoxFacets(), "solid Box"), "box.stl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const NamedLoad load(c.bytes, "box.stl");
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
    EXPECT_EQ(load.state.VertexCount, 36);
    EXPECT_EQ(load.state.PolygonCount, 12);
    EXPECT_EQ(load.state.ModelCenter, (Vec3{-10, 0, 0}));
    EXPECT_EQ(load.state.ModelScale, 999);
    EXPECT_EQ(load.sink.Lists(), (Lists{{1, c.name, BoxRuns()}}));
  }
}

TEST(LoadModelSTL, AMeshWithoutANameOfItsOwnIsNamedAfterItsFile) {
  const std::string binary = Binary({kTriangle});
  const std::string unnamed =
      "solid\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
      "endloop\nendfacet\nendsolid\n";
  TempDir dir;
  for (const std::string& bytes : {binary, unnamed}) {
    ModelState state;
    RecordingSink sink(&state.MeshNames);
    LoadModelSTL(dir.Write("part 1.stl", bytes), state, sink);
    EXPECT_EQ(state.MeshNames, Strings{"part 1.stl"});
    // From memory, the name is the one the caller gives, or none.
    EXPECT_EQ(NamedLoad(bytes, "other.stl").state.MeshNames, Strings{"other.stl"});
    EXPECT_EQ(Load(bytes).state.MeshNames, Strings{""});
  }
}

TEST(LoadModelSTL, EachSolidIsAMeshOfItsOwnFacets) {
  const std::string box = Text(BoxFacets(), "Box");
  const std::string triangle = Text({kTriangle}, "  Tri angle \t");
  const std::string longName = std::string(300, 'n');
  const struct {
    const char* what;
    std::string text;
    Strings meshes;
    std::vector<size_t> facets;
  } cases[] = {
      {"two solids", box + triangle, {"Box", "Tri angle"}, {12, 1}},
      {"an empty solid between two",
       box + "solid Empty\nendsolid Empty\n" + triangle,
       {"Box", "Empty", "Tri angle"},
       {12, 0, 1}},
      {"an empty solid without a name", "solid\nendsolid\n" + box, {"file.stl", "Box"}, {0, 12}},
      {"another name after endsolid", "solid A\nendsolid B\n", {"A"}, {0}},
      {"a name of 300 bytes keeps 255", Text({kTriangle}, longName), {longName.substr(0, 255)}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const NamedLoad load(c.text, "file.stl");
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
    EXPECT_EQ(load.state.MeshNames, c.meshes);
    EXPECT_EQ(load.PolygonsPerList(), c.facets);
  }
}

// Every layout below holds the box: each compiles as the plain text does.
TEST(LoadModelSTL, TextsOfEveryLayoutLoadAlike) {
  const std::string plain = Text(BoxFacets());
  const auto replaced = [](std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  };
  std::string upper = plain;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return UpperLetter(c); });
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"carriage returns and line feeds", replaced(plain, "\n", "\r\n")},
      {"tabs", replaced(plain, " ", "\t")},
      {"no indentation and blank lines", replaced(replaced(plain, "  ", ""), "\n", "\n\n")},
      {"everything on one line", replaced(replaced(plain, "\n", " "), "solid Box ", "solid Box\n")},
      {"keywords in capitals", replaced(upper, " BOX", " Box")},
      {"keywords in mixed case", replaced(replaced(plain, "vertex", "Vertex"), "outer loop", "OUTER Loop")},
      {"no normal at all", replaced(plain, "facet normal 7 -7 0.5", "facet")},
      {"a normal without its numbers", replaced(plain, "facet normal 7 -7 0.5", "facet normal")},
      {"numbers with exponents and signs",
       replaced(replaced(plain, "11.000000", "1.1e+01"), "-1.000000", "-1E0")},
      {"plus signs", replaced(plain, " 1.000000", " +1.000000")},
      {"bytes 0 to 32 between the words", replaced(plain, "\n", "\n\x01\x1F\0"s)},
      {"end of text and bytes after it", plain + "\x1A" + "rest"},
  };
  const NamedLoad reference(plain, "box.stl");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const NamedLoad load(c.text, "box.stl");
    ExpectConsistent(load);
    EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
    EXPECT_EQ(load.sink.Lists(), reference.sink.Lists());
  }
  EXPECT_EQ(reference.sink.Lists(), (Lists{{1, "Box", BoxRuns()}}));
}

// A coordinate is read as ParseFloat reads its text, whichever way the reader takes it: short decimals eight
// bytes at a time, the other forms through the full conversion.
TEST(LoadModelSTL, CoordinatesAreReadAsParseFloatReadsThem) {
  const std::string numbers[] = {
      "0.907128",  "-1.857784", "16.777216", "16.777217", "1234567.8", "12345678.9", "0.1234567890",
      "-0.000001", "123.4567",  "1.5e3",     "7",         "-.5",       "5.",         "00000001.5",
      "1.0000000", "+2.5",      "1e-50",     "2.5E-3",    "0.0",       "-0.0",       "99999999999",
  };
  for (const std::string& number : numbers) {
    float expected = 0;
    ASSERT_TRUE(ParseFloat(number, expected)) << number;
    // The facet's corners share x, so the model's centre on x is the number's negative.
    for (const std::string& separator : {"\n"s, " "s, "\t\r\n"s}) {
      std::string text = "solid\nfacet outer loop";
      for (const char* rest : {" 0 0", " 1 0", " 0 1"}) text += separator + "vertex " + number + rest;
      text += separator + "endloop endfacet endsolid";
      SCOPED_TRACE(text);
      const Load load(text);
      EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
      EXPECT_EQ(load.state.ModelCenter.x, -expected);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Faults

// The triangle's facet, as lines 2 to 8 of a text.
const Strings kFacetLines = {"facet normal 0 0 1", "outer loop", "vertex 0 0 0", "vertex 1 0 0",
                             "vertex 0 1 0",       "endloop",    "endfacet"};

std::string Lines(const Strings& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(LoadModelSTL, AFaultFailsTheLoadWithItsLineAndKeepsTheFacetsBefore) {
  const Strings good = Concat({{"solid A"}, kFacetLines});  // lines 1 to 8
  const struct {
    const char* what;
    Strings lines;
    std::string error;
    Strings meshes;
    std::vector<size_t> facets;
  } cases[] = {
      {"a facet of two vertices",
       Concat({good, {"facet normal 0 0 1", "outer loop", "vertex 0 0 0", "vertex 1 0 0", "endloop"}}),
       "facet of 2 vertices, not 3, in line 9",
       {"A"},
       {1}},
      {"a facet of four vertices",
       Concat(
           {good, {"facet normal 0 0 1", "outer loop"}, Strings(4, "vertex 1 2 3"), {"endloop", "endfacet"}}),
       "facet of 4 vertices, not 3, in line 9",
       {"A"},
       {1}},
      {"a vertex of two numbers",
       Concat({good, {"facet", "outer loop", "vertex 1 2", "vertex 1 2 3"}}),
       "vertex without three numbers in line 11",
       {"A"},
       {1}},
      {"a vertex with a word for a number",
       Concat({good, {"facet", "outer loop", "vertex 1 2 x3"}}),
       "vertex without three numbers in line 11",
       {"A"},
       {1}},
      {"a loop that is not closed",
       Concat({good, {"facet", "outer loop", "vertex 1 2 3", "vertex 1 2 3", "vertex 1 2 3", "endfacet"}}),
       "expected \"endloop\" in line 14",
       {"A"},
       {1}},
      {"no outer loop",
       Concat({good, {"facet normal 0 0 1", "vertex 1 2 3"}}),
       "expected \"outer loop\" in line 10",
       {"A"},
       {1}},
      {"a word between the facets",
       Concat({good, {"facets"}}),
       "expected \"facet\" or \"endsolid\" in line 9",
       {"A"},
       {1}},
      {"a longer word that begins with a keyword, more text after it",
       Concat({good, {"facets"}, kFacetLines, {"endsolid"}}),
       "expected \"facet\" or \"endsolid\" in line 9",
       {"A"},
       {1}},
      {"no endsolid", good, "expected \"facet\" or \"endsolid\" at the end of the file", {"A"}, {1}},
      {"a facet cut short",
       Concat({good, {"facet normal 0 0 1", "outer loop", "vertex 1 2 3"}}),
       "expected \"endloop\" at the end of the file",
       {"A"},
       {1}},
      {"text after the last solid",
       Concat({good, {"endsolid", "end"}}),
       "expected \"solid\" in line 10",
       {"A"},
       {1}},
      {"a second solid inside the first",
       Concat({good, {"solid B"}}),
       "expected \"facet\" or \"endsolid\" in line 9",
       {"A"},
       {1}},
      {"no solid", {"facet"}, "expected \"solid\" in line 1", {}, {}},
      {"an end-of-text character in a solid's name, facets after it",
       Concat({{"solid A\x1A B"}, kFacetLines}),
       "expected \"facet\" or \"endsolid\" at the end of the file",
       {"A"},
       {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Load load(Lines(c.lines));
    ExpectConsistent(load);
    EXPECT_TRUE(load.state.LoadFailed);
    EXPECT_EQ(load.state.LoadError, c.error);
    EXPECT_EQ(load.state.MeshNames, c.meshes);
    EXPECT_EQ(load.PolygonsPerList(), c.facets);
  }
}

TEST(LoadModelSTL, ABinaryFileThatIsNotAsLongAsItsCountIsReadAsAText) {
  // The content check turns such a file away first; loaded all the same, it is no text either.
  std::string binary = Binary({kTriangle});
  binary.pop_back();
  const Load load(binary);
  ExpectConsistent(load);
  EXPECT_TRUE(load.state.LoadFailed);
  EXPECT_EQ(load.state.LoadError, "expected \"solid\" in line 1");
  EXPECT_EQ(load.state.PolygonCount, 0);
  ModelState state;
  RecordingSink sink(&state.MeshNames);
  LoadModelFromMemory(MT_STL, binary, state, sink);
  EXPECT_EQ(state.LoadError.rfind("not an STL file", 0), 0u) << state.LoadError;
}

// ---------------------------------------------------------------------------------------------------------
// Counters, compiling and broken files

TEST(LoadModelSTL, TheCountersAddUpOverLoads) {
  ModelState state;
  RecordingSink sink(&state.MeshNames);
  Load::Into(Text(BoxFacets(), "One"), state, sink);
  Load::Into(Binary({kTriangle, kTriangle}), state, sink);
  EXPECT_EQ(state.VertexCount, 36 + 6);
  EXPECT_EQ(state.PolygonCount, 12 + 2);
  EXPECT_EQ(state.MeshCount, 2);
  EXPECT_EQ(state.MeshNames, (Strings{"One", ""}));
  // Each load deletes the lists first; the second one numbers its list on from the first one's count.
  EXPECT_EQ(sink.Trace().substr(sink.Trace().rfind('D')), "DLBNVVVEBNVVVEX");
  EXPECT_EQ(sink.Lists().back().number, 2);
}

TEST(LoadModelSTL, AFailureWhileCompilingClosesTheListAndLaterSolidsGetNone) {
  using Kind = RecordingSink::Kind;
  const std::string bytes = Text({kTriangle, kTriangle}, "First") + Text({kTriangle}, "Second");
  ExpectCompileFailures<Load>({bytes, "First", 3}, {
                                                       {Kind::Vertex, 5, "DLBNVVVEBNVVEX"},
                                                       {Kind::Normal, 2, "DLBNVVVEBNEX"},
                                                       {Kind::Begin, 2, "DLBNVVVEBX"},
                                                       {Kind::NewList, 1, "DL"},
                                                       {Kind::EndList, 1, "DLBNVVVEBNVVVEX"},
                                                   });
}

// More facets than one batch of normals, in both kinds of file: each facet gets its own normal.
TEST(LoadModelSTL, FacetsPastABatchKeepTheirOrderAndTheirOwnNormals) {
  // Enough facets that a machine of two cores or more computes their normals on a second thread.
  std::vector<Facet> facets;
  for (size_t i = 0; i < kPolygonsWorthAHelper + 150; ++i) {
    const float x = static_cast<float>(i);
    facets.push_back(i % 2 == 0 ? Facet{Vec3{x, 0, 0}, Vec3{x + 1, 0, 0}, Vec3{x, 1, 0}}
                                : Facet{Vec3{x, 0, 0}, Vec3{x, 0, 1}, Vec3{x, 1, 0}});
  }
  for (const std::string& bytes : {Text(facets), Binary(facets)}) {
    const Load load(bytes);
    ExpectConsistent(load);
    ASSERT_EQ(load.sink.Lists().size(), 1u);
    const std::vector<PolygonRun>& runs = load.sink.Lists()[0].runs;
    ASSERT_EQ(runs.size(), facets.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      const Vec3 expected = i % 2 == 0 ? Vec3{0, 0, kNormalLength} : Vec3{-kNormalLength, 0, 0};
      ASSERT_EQ(runs[i].normals, std::vector<Vec3>{expected}) << i;
    }
    ExpectPolygonsInOrderWithTheirOwnNormals(load.sink, facets.size());
  }
}

// A text of 1 MiB and more is read from its start on this thread and in pieces from its end on a helper,
// each piece from a guess at where a facet starts, the two meeting wherever their speeds take them.
// Whatever the layout (and wherever they meet), the solids, their facets in order, the bounds and any fault
// are those of reading the text in turn.
struct LargeSolid {
  std::string name;
  size_t facets;
};

// Facet `i` of a large text: corners of short decimals, exactly held by floats, all over the place.
Facet LargeTextFacet(size_t i) {
  const auto at = [](size_t n) { return static_cast<float>(n % 1000) / 8 - 40; };
  return {Vec3{at(i), at(3 * i), at(7 * i)}, Vec3{at(i + 5), at(11 * i), at(i)},
          Vec3{at(13 * i), at(i), at(i + 9)}};
}

// Facet `i`'s text; a decoy, when asked for, writes its stored normal as words that begin a line with
// "facet", which the reader skips but a guess may take for a facet's start.
std::string LargeTextFacetText(size_t i, const Facet& facet, bool decoy) {
  std::string text =
      decoy ? "facet normal\nfacet 1 1\nouter loop\n" : "  facet normal 0 0 1\n    outer loop\n";
  for (const Vec3& p : facet)
    text += "vertex " + boxes::Decimal(p.x) + " " + boxes::Decimal(p.y) + " " + boxes::Decimal(p.z) + "\n";
  return text + (i % 3 == 0 ? "endloop endfacet\n" : "    endloop\n  endfacet\n");
}

TEST(LoadModelSTL, ALargeTextReadInPiecesGivesWhatReadingItInTurnGives) {
  const struct {
    const char* what;
    std::vector<LargeSolid> solids;
    bool decoys = false;
    // Where the middle of the text is put: this many bytes into this facet, which starts before it.
    std::optional<std::pair<size_t, size_t>> middle;
    std::map<size_t, Facet> replaced;  // facets given other corners
    std::optional<size_t> junkBefore;  // a word that is no facet before this facet (or after the last)
    std::optional<size_t> endBefore;   // an end-of-text character before this facet, the rest after it
  } cases[] = {
      {"one solid", {{"A", 8000}}, false, std::nullopt, {}, std::nullopt, std::nullopt},
      {"solids on either side of the middle, one unnamed",
       {{"A", 3000}, {"", 10}, {"B", 2000}, {"C", 3000}},
       false,
       std::nullopt,
       {},
       std::nullopt,
       std::nullopt},
      {"the middle in the last facet of a solid",
       {{"A", 4000}, {"B", 4001}},
       false,
       {{3999, 30}},
       {},
       std::nullopt,
       std::nullopt},
      {"a guess that is no facet's start", {{"A", 8000}}, true, {{3990, 1}}, {}, std::nullopt, std::nullopt},
      {"a coordinate past the bounds' sentinel and tied zeros past the middle",
       {{"A", 8000}},
       false,
       std::nullopt,
       {{6000, Facet{Vec3{1e30f, 1, 2}, Vec3{-0.0f, 0, 0}, Vec3{0, -0.0f, 0}}}, {6001, Facet{}}},
       std::nullopt,
       std::nullopt},
      {"a fault past the middle", {{"A", 8000}}, false, std::nullopt, {}, 6500, std::nullopt},
      {"a fault after the last facet", {{"A", 8000}}, false, std::nullopt, {}, 8000, std::nullopt},
      {"a fault before the middle", {{"A", 8000}}, false, std::nullopt, {}, 1500, std::nullopt},
      {"the text's end before the middle", {{"A", 8000}}, false, std::nullopt, {}, std::nullopt, 1500},
      {"the text's end past the middle", {{"A", 8000}}, false, std::nullopt, {}, std::nullopt, 6500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Facet> facets;
    std::vector<std::string> names;
    std::vector<size_t> counts;
    std::string text;
    std::vector<size_t> facetStarts;
    for (const LargeSolid& solid : c.solids) {
      text += "solid " + solid.name + "\n";
      for (size_t k = 0; k < solid.facets; ++k) {
        const size_t i = facets.size();
        const auto replaced = c.replaced.find(i);
        facets.push_back(replaced == c.replaced.end() ? LargeTextFacet(i) : replaced->second);
        facetStarts.push_back(text.size());
        text += LargeTextFacetText(i, facets.back(), c.decoys);
      }
      text += "endsolid " + solid.name + "\n";
      names.push_back(solid.name.empty() ? "file.stl" : solid.name);
      counts.push_back(solid.facets);
    }
    std::string error;
    if (c.junkBefore) {  // the facets before it are kept, in their one solid
      const size_t at = *c.junkBefore < facets.size() ? facetStarts[*c.junkBefore]
                                                      : text.size() - std::string("endsolid A\n").size();
      text.insert(at, "junk\n");
      error =
          "expected \"facet\" or \"endsolid\" in line " +
          std::to_string(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1);
      facets.resize(*c.junkBefore);
      counts = {facets.size()};
    }
    if (c.endBefore) {  // the facets before it are kept, their solid left without its "endsolid"
      text.insert(facetStarts[*c.endBefore], "\x1A");
      error = "expected \"facet\" or \"endsolid\" at the end of the file";
      facets.resize(*c.endBefore);
      counts = {facets.size()};
    }
    if (c.middle) {
      // Leading blanks put the middle where it is wanted: k of them move the text by k and its middle by
      // k / 2, so that for k = size - 2 (s + m) the middle lands m bytes into the facet that started at s.
      const auto [facet, into] = *c.middle;
      ASSERT_LT(facetStarts[facet] + into, text.size() / 2);
      text.insert(0, std::string(text.size() - 2 * (facetStarts[facet] + into), ' '));
    }
    ASSERT_GE(text.size(), size_t{1} << 20);
    const NamedLoad load(text, "file.stl");
    ExpectConsistent(load);
    EXPECT_EQ(load.state.LoadError, error);
    EXPECT_EQ(load.state.MeshNames, names);
    EXPECT_EQ(load.PolygonsPerList(), counts);

    ModelState expected;
    ResetModelBounds(expected);
    for (const Facet& facet : facets) {
      for (const Vec3& corner : facet) WidenModelBounds(expected, corner);
    }
    FinishModelBounds(expected);
    const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
    EXPECT_EQ(bits(load.state.ModelCenter.x), bits(expected.ModelCenter.x));
    EXPECT_EQ(bits(load.state.ModelCenter.y), bits(expected.ModelCenter.y));
    EXPECT_EQ(bits(load.state.ModelCenter.z), bits(expected.ModelCenter.z));
    EXPECT_EQ(bits(load.state.ModelScale), bits(expected.ModelScale));
    size_t i = 0;
    for (const RecordingSink::List& list : load.sink.Lists()) {
      for (const PolygonRun& run : list.runs) {
        ASSERT_LT(i, facets.size());
        std::vector<Vec3> corners;
        for (const Vec3& corner : facets[i]) corners.push_back(TransformVertex(load.state, corner));
        ASSERT_EQ(run.vertices, corners) << "facet " << i;
        ++i;
      }
    }
    EXPECT_EQ(i, facets.size());
  }
}

// The bounds of a binary file are taken four lanes at a time where the machine can, and a large file's
// halves on two threads: they must be what WidenModelBounds gives corner by corner, ties of -0 and 0, NaN
// and infinite corners included, wherever they stand.
TEST(LoadModelSTL, ABinaryFilesBoundsAreThoseOfEveryCornerInTurn) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const Facet negativeZeros{Vec3{-0.0f, 0, 0}, Vec3{0, -0.0f, 0}, Vec3{0, 0, -0.0f}};
  const Facet nans{Vec3{nan, 2, 3}, Vec3{4, nan, 6}, Vec3{7, 8, nan}};
  const Facet far{Vec3{-5, 9, 1}, Vec3{}, Vec3{}};
  // Each facet given among enough copies of kTriangle for a second thread, so many facets from the start.
  const auto among = [](std::initializer_list<std::pair<Facet, size_t>> placed) {
    std::vector<Facet> facets(kPolygonsWorthAHelper + 16, kTriangle);
    for (const auto& [facet, at] : placed) facets[at] = facet;
    return facets;
  };
  const size_t firstHalf = 3, secondHalf = kPolygonsWorthAHelper + 8;
  const std::vector<std::vector<Facet>> files = {
      BoxFacets(),
      {kTriangle, negativeZeros, kTriangle},
      {kTriangle, nans, far},
      {Facet{Vec3{inf, -inf, 0}, Vec3{}, Vec3{}}, kTriangle, Facet{Vec3{nan, nan, nan}, Vec3{}, Vec3{}}},
      among({{negativeZeros, firstHalf}}),
      among({{negativeZeros, secondHalf}}),
      among({{far, firstHalf}, {nans, firstHalf + 1}}),
      among({{far, firstHalf}, {nans, secondHalf}}),  // the NaN takes over the high bound from the first half
      among({{nans, firstHalf}, {far, secondHalf}}),
  };
  const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  for (const std::vector<Facet>& facets : files) {
    ModelState expected;
    ResetModelBounds(expected);
    for (const Facet& facet : facets) {
      for (const Vec3& corner : facet) WidenModelBounds(expected, corner);
    }
    FinishModelBounds(expected);
    const Load load(Binary(facets));
    for (const auto& [got, want] : {std::pair{load.state.ModelCenter.x, expected.ModelCenter.x},
                                    std::pair{load.state.ModelCenter.y, expected.ModelCenter.y},
                                    std::pair{load.state.ModelCenter.z, expected.ModelCenter.z},
                                    std::pair{load.state.ModelScale, expected.ModelScale}}) {
      EXPECT_EQ(bits(got), bits(want)) << got << " " << want;
    }
  }
}

// A small text with each rule the reader keeps: two solids, one of them empty and unnamed, layouts of
// every kind, numbers of every form.
std::string EveryKindOfText() {
  return "solid A\r\n facet normal 1 2 3\r\n  outer loop\r\n   vertex 1 2 3\r\n   VERTEX -1.5e2 .5 +4\r\n"
         "   vertex 7 8 9\r\n  endloop\r\n endfacet\r\nendsolid A\r\nsolid\nfacet outer loop vertex 0 0 0 "
         "vertex 1 0 0 vertex 0 1 0 endloop endfacet\nendsolid\nsolid E\nendsolid\n";
}

TEST(LoadModelSTL, EveryPrefixOfAFileLoadsSafely) {
  const std::string text = EveryKindOfText();
  ForEveryPrefix(text, [](std::string_view bytes) { ExpectConsistent(Load(bytes)); });
  const Load load(text);
  EXPECT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  EXPECT_EQ(load.state.MeshNames, (Strings{"A", "", "E"}));
  EXPECT_EQ(load.PolygonsPerList(), (std::vector<size_t>{1, 1, 0}));
  ForEveryPrefix(Binary(BoxFacets()), [](std::string_view bytes) { ExpectConsistent(Load(bytes)); });
}

TEST(LoadModelSTL, EveryCorruptedByteLoadsSafely) {
  for (const std::string& bytes : {EveryKindOfText(), Binary({kTriangle, kTriangle})}) {
    ForEveryCorruptedByte(bytes, {'\x00', '\x01', '\n', '-', '.', 'e', '\x7F', '\xFF'},
                          [](std::string_view corrupted) { ExpectConsistent(Load(corrupted)); });
  }
}

// ---------------------------------------------------------------------------------------------------------
// Real files

constexpr const char* kAssimpSTL = "/usr/share/assimp/models/STL";

// The counts Assimp gives (`assimp info FILE -r`, which reads without joining vertices: one vertex per
// facet corner, as here). Without -r Assimp joins equal vertices and splits degenerate facets off into
// meshes of points and lines (Spider_ascii.stl: 3 meshes, 3815 vertices), which no count here is.
const struct {
  const char* file;
  Strings meshes;
  int32_t vertices, faces;
} kRealSTLFiles[] = {
    // Binary: its header begins "STLEXP", not "solid"; Assimp names the mesh "".
    {"3DSMaxExport.STL", {"3DSMaxExport.STL"}, 6000, 2000},
    {"Spider_ascii.stl", {"NoName_1"}, 4104, 1368},
    {"Spider_binary.stl", {"Spider_binary.stl"}, 4104, 1368},
    {"Wuson.stl", {"Wuson.stl"}, 11196, 3732},
    {"sphereWithHole.stl", {"tinysphere_withhole"}, 855, 285},
    {"triangle.stl", {"testTriangle"}, 3, 1},
    // Assimp reads the empty solid as a mesh of no vertices, then its validation (without -r) refuses the
    // file; here it is an empty list.
    {"triangle_with_empty_solid.stl", {"testTriangle", "emptySolid"}, 3, 1},
    {"triangle_with_two_solids.stl", {"testTriangle_1", "testTriangle_2"}, 6, 2},
};

TEST(RealSTLFiles, EverySTLFileOfAssimpTestmodelsLoadsWithAssimpsCounts) {
  if (!std::filesystem::is_directory(kAssimpSTL)) {
    GTEST_SKIP() << "assimp-testmodels is not installed (scripts/deps installs it)";
  }
  // Every file with the extension is in the table.
  EXPECT_EQ(FindModelFiles(kAssimpSTL, "STL").size(), std::size(kRealSTLFiles));
  for (const auto& real : kRealSTLFiles) {
    const std::string path = std::string(kAssimpSTL) + "/" + real.file;
    SCOPED_TRACE(path);
    ModelState state;
    ASSERT_EQ(DetectModelType(path, state), MT_STL);
    RecordingSink sink(&state.MeshNames);
    LoadModel(MT_STL, path, state, sink);
    EXPECT_FALSE(state.LoadFailed) << state.LoadError;
    EXPECT_EQ(state.MeshNames, real.meshes);
    EXPECT_EQ(state.VertexCount, real.vertices);
    EXPECT_EQ(state.PolygonCount, real.faces);
    EXPECT_EQ(sink.Misuse(), Strings{});
    EXPECT_TRUE(std::isfinite(state.ModelScale));
    size_t drawn = 0;
    for (const RecordingSink::List& list : sink.Lists()) drawn += list.runs.size();
    EXPECT_EQ(drawn, static_cast<size_t>(real.faces));
  }
}

}  // namespace
}  // namespace quorvi
