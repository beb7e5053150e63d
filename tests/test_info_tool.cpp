// Tests of quorvi3d-info, run as the built program: its command line, its exit status, and that every
// line it prints is strict JSON that reports what the readers load.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Chunks3DS.h"
#include "Format3DS.h"
#include "RealModelFiles.h"
#include "RecordingSink.h"
#include "StrictJson.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace chunks3ds;
using json::Value;
using Type = json::Value::Type;
using Strings = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------------------
// Running the tool

struct ToolRun {
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  std::string output;
  Strings lines;  // the output split at line feeds; each line must end with one
};

// Wraps the text in single quotes, within which the shell expands nothing. A quote in the text
// closes the string, adds an escaped quote and opens a new string: a'b becomes 'a'\''b'. An empty
// argument becomes '' and so still reaches the tool as an argument.
std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the tool with `args`; its error output is kept only when `withErrors` is set.
ToolRun RunTool(const Strings& args, bool withErrors = false) {
  std::string command = ShellQuote(QUORVI_INFO_TOOL);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  // The redirection applies to the tool alone. Merged errors land in the same output as the
  // reports, so tests that count or parse lines leave `withErrors` unset.
  command += withErrors ? " 2>&1" : " 2>/dev/null";

  ToolRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  char buffer[4096];
  // Reads until the pipe is drained, before pclose: closing it early could end the tool on a write
  // to a broken pipe and change the status being tested.
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  // Splits at each line feed without keeping it. "a\nb\n" gives two lines, with no empty third
  // one, because `start` then equals the size and the loop ends. Empty output gives no lines.
  for (size_t start = 0; start < run.output.size();) {
    const size_t end = run.output.find('\n', start);
    if (end == std::string::npos) {
      // The marker is text after the JSON value, so ParseReport rejects a last line that was not
      // ended, even if its JSON is complete.
      run.lines.push_back(run.output.substr(start) + " <no line feed>");
      break;
    }
    run.lines.push_back(run.output.substr(start, end - start));
    start = end + 1;
  }
  return run;
}

// ---------------------------------------------------------------------------------------------------------
// Reading its lines

const Strings kReportKeys = {"path",        "code",         "type",   "failed", "error",  "meshCount",
                             "vertexCount", "polygonCount", "meshes", "center", "extent", "scale",
                             "ms"};

// JSON has no literal for infinity or NaN, so a float may arrive as a number or as one of exactly
// three strings. FloatOf turns both forms back into a float.
bool IsFloat(const Value& v) {
  return v.Is(Type::Number) ||
         (v.Is(Type::String) && (v.string == "inf" || v.string == "-inf" || v.string == "nan"));
}

// A line as strict JSON with exactly the report's keys, in order, and values of the right kinds.
Value ParseReport(const std::string& line) {
  const std::optional<Value> parsed = json::Parse(line);
  // Without a parsed value there is nothing to look up, so this throws and the test fails here.
  // The checks that follow only record failures, and the caller still gets the value.
  if (!parsed) throw std::runtime_error("not strict JSON: " + line);
  const Value& r = *parsed;
  // Compares the key lists as sequences, so a missing, extra or reordered key fails.
  EXPECT_EQ(r.Keys(), kReportKeys) << line;
  EXPECT_TRUE(r["path"].Is(Type::String) && r["type"].Is(Type::String) && r["error"].Is(Type::String))
      << line;
  EXPECT_TRUE(r["failed"].Is(Type::Bool)) << line;
  for (const char* key : {"code", "meshCount", "vertexCount", "polygonCount", "ms"}) {
    EXPECT_TRUE(r[key].Is(Type::Number)) << key << " in " << line;
  }
  EXPECT_GE(r["ms"].number, 0) << line;
  EXPECT_TRUE(r["meshes"].Is(Type::Array)) << line;
  for (const Value& mesh : r["meshes"].items) {
    // Each mesh entry has a fixed key order too, with its two counts after the name.
    EXPECT_EQ(mesh.Keys(), (Strings{"name", "normals", "vertices"})) << line;
    EXPECT_TRUE(mesh["name"].Is(Type::String) && mesh["normals"].Is(Type::Number) &&
                mesh["vertices"].Is(Type::Number));
  }
  EXPECT_EQ(r["center"].items.size(), 3u) << line;
  for (const Value& c : r["center"].items) EXPECT_TRUE(IsFloat(c)) << line;
  EXPECT_TRUE(IsFloat(r["extent"]) && IsFloat(r["scale"])) << line;
  return r;
}

// A float as the report writes it: a number, or "inf", "-inf" or "nan".
float FloatOf(const Value& v) {
  // The parsed number is a double; narrowing it gives the original float back as long as the
  // report printed enough digits.
  if (v.Is(Type::Number)) return static_cast<float>(v.number);
  if (v.string == "nan") return NAN;
  // Whatever is neither "nan" nor "inf" is taken as minus infinity, so call this only on values
  // that IsFloat accepts.
  return v.string == "inf" ? INFINITY : -INFINITY;
}

// The same float, a NaN matching a NaN: the report must give back the exact value.
bool SameFloat(float a, float b) {
  // A NaN compares unequal even to itself, hence the second test. Plain equality also takes -0 and
  // 0 as the same float.
  return a == b || (std::isnan(a) && std::isnan(b));
}

Strings MeshNames(const Value& report) {
  Strings names;
  for (const Value& mesh : report["meshes"].items) names.push_back(mesh["name"].string);
  return names;
}

// A right triangle with legs of length 2, the smallest mesh that gives one polygon. kOneFace joins
// its three corners by index.
const std::vector<Vec3> kTriangle = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
const std::vector<Face> kOneFace = {{0, 1, 2, 0}};

// ---------------------------------------------------------------------------------------------------------
// The JSON reader the checks rely on

TEST(StrictJson, AcceptsOnlyStrictJson) {
  // Raw strings hand backslash escapes to the parser as written, while ordinary strings such as
  // "\"\x01\"" put the byte itself into the text. The two kinds of case must not be rewritten into
  // each other.
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})", true},
      {R"( [ -0, 1.5e+3, 2E-2, "inf" ] )", true},
      {R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")", true},
      {"\"\xC3\xA9\xF0\x9F\x98\x80\"", true},
      {R"({"a":1,})", false},
      {R"([1,])", false},
      {"[nan]", false},
      {"[inf]", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[+1]", false},
      {"\"\x01\"", false},
      {"\"a\nb\"", false},
      {"\"\xFF\"", false},
      {"\"\xC3\"", false},
      {"\"\xE0\x80\x80\"", false},  // overlong
      {"\"\xED\xA0\x80\"", false},  // a surrogate in UTF-8
      {R"("\ud800")", false},
      {R"("\x41")", false},
      {R"({"a" 1})", false},
      {R"({a:1})", false},
      {"{} {}", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(json::Parse(c.text).has_value(), c.valid) << c.text;
  EXPECT_EQ(json::Parse(R"("\u00e9\ud83d\ude00")")->string, "\xC3\xA9\xF0\x9F\x98\x80");
}

// ---------------------------------------------------------------------------------------------------------
// The command line

TEST(InfoTool, UsageErrorsExitWithTwoAndPrintNoReport) {
  // In order: no arguments, an unknown option alone, one before a file, a double dash with no file
  // after it, and an unknown option after a valid file. The last shows that options are still
  // recognised behind a file name and that no report is printed for that file first.
  const Strings cases[] = {{}, {"--bogus"}, {"-x", QUORVI_SAMPLE_3DS}, {"--"}, {QUORVI_SAMPLE_3DS, "--nope"}};
  for (const Strings& args : cases) {
    const ToolRun run = RunTool(args, true);
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_EQ(run.status, 2);
    // rfind with position 0 can match only at the very start, so this is a prefix test: the
    // message must come first, with no report ahead of it.
    EXPECT_EQ(run.output.rfind("quorvi3d-info: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find("usage: quorvi3d-info"), std::string::npos) << run.output;
  }
}

TEST(InfoTool, HelpExplainsTheOutputAndSucceeds) {
  const ToolRun run = RunTool({"--help"}, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.rfind("usage: quorvi3d-info", 0), 0u);
  // Ties the help text to kReportKeys: a key added to the report must also be named in the help.
  for (const std::string& key : kReportKeys) EXPECT_NE(run.output.find(key), std::string::npos) << key;
  EXPECT_NE(run.output.find("Exit status"), std::string::npos);
}

TEST(InfoTool, ArgumentsAfterADoubleDashAreFiles) {
  // Without the double dash the first name would print the help. Neither name has a model
  // extension, so both are reported as files that are not models, which leaves the status at 0.
  const ToolRun run = RunTool({"--", "--help", "-"});
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(ParseReport(run.lines[0])["path"].string, "--help");
  EXPECT_EQ(ParseReport(run.lines[1])["path"].string, "-");
}

// ---------------------------------------------------------------------------------------------------------
// Reports

TEST(InfoTool, ReportsTheSampleModel) {
  const ToolRun run = RunTool({QUORVI_SAMPLE_3DS});
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 1u);
  const Value r = ParseReport(run.lines[0]);
  EXPECT_EQ(r["path"].string, QUORVI_SAMPLE_3DS);
  EXPECT_EQ(r["code"].number, 1);
  EXPECT_EQ(r["type"].string, "3DS");
  EXPECT_FALSE(r["failed"].boolean);
  // The sample's objects: a plinth, an icosphere of 320 triangles and a torus of 720.
  EXPECT_EQ(r["meshCount"].number, 3);
  // Summed over the three objects. A closed triangle mesh shaped like a sphere has half as many
  // vertices as faces, plus 2: 320 / 2 + 2 = 162. A torus has exactly half: 720 / 2 = 360.
  EXPECT_EQ(r["vertexCount"].number, 20 + 162 + 360);
  EXPECT_EQ(r["polygonCount"].number, 36 + 320 + 720);
  EXPECT_EQ(MeshNames(r), (Strings{"Base", "Body", "Ring"}));
  // One normal for each polygon and three vertices for each, with no sharing between faces: 36 * 3
  // = 108, 320 * 3 = 960 and 720 * 3 = 2160.
  const struct { double normals, vertices; } lists[] = {{36, 108}, {320, 960}, {720, 2160}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r["meshes"][i]["normals"].number, lists[i].normals);
    EXPECT_EQ(r["meshes"][i]["vertices"].number, lists[i].vertices);
  }
  // The scale brings the model's extent to 999 units. The tolerance allows for rounding in the two
  // floats.
  EXPECT_NEAR(r["extent"].number * r["scale"].number, 999, 1e-3);
}

TEST(InfoTool, FilesThatAreNotModelsOrAreBroken) {
  TempDir dir;
  // One mesh of a single triangle, so each case that gets as far as loading reports one mesh and
  // one polygon, even when the load then fails.
  const std::string box = Scene({MeshObject("Tri", kTriangle, kOneFace)});
  const struct {
    std::string path;
    double code;
    bool failed;
    double meshes, polygons;
    std::string error;  // the start of the reason
  } cases[] = {
      {dir.Write("good.3ds", box), 1, false, 1, 1, ""},
      // The face list is the last chunk: its one face lost 3 of its 8 bytes.
      {dir.Write("cut.3ds", box.substr(0, box.size() - 3)), 1, true, 1, 1, "chunk 0x4120 at byte "},
      {dir.Write("zero-length.3ds", box + U16(0x1234) + U32(0)), 1, true, 1, 1,
       "chunk 0x1234 at byte " + std::to_string(box.size()) + " has the length 0"},
      {dir.Write("not-3ds.3ds", "hello"), 0, false, 0, 0, ""},
      {dir.Write("notes.txt", box), 0, false, 0, 0, ""},
      {dir.Path("missing.3ds"), 0, true, 0, 0, "Cannot open \"" + dir.Path("missing.3ds")},  // by the check
      {dir.Path("missing.txt"), 0, false, 0, 0, ""},  // no check runs for an unknown extension
  };
  Strings all;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    all.push_back(c.path);
    const ToolRun run = RunTool({c.path});
    // Only a failure makes the status 1. A file that is simply not a model has code 0, yet the run
    // succeeds.
    EXPECT_EQ(run.status, c.failed ? 1 : 0);
    ASSERT_EQ(run.lines.size(), 1u);
    const Value r = ParseReport(run.lines[0]);
    EXPECT_EQ(r["code"].number, c.code);
    EXPECT_EQ(r["type"].string, c.code == 1 ? "3DS" : "");
    EXPECT_EQ(r["failed"].boolean, c.failed);
    // An empty expected reason matches any text here, so the next check is the one that demands an
    // empty error when nothing failed.
    EXPECT_EQ(r["error"].string.substr(0, c.error.size()), c.error);
    EXPECT_EQ(r["error"].string.empty(), !c.failed);
    EXPECT_EQ(r["meshCount"].number, c.meshes);
    EXPECT_EQ(r["polygonCount"].number, c.polygons);
    EXPECT_EQ(r["meshes"].items.size(), c.meshes);
    if (c.code == 0) {
      // Not loaded: the fresh state is reported as it was.
      EXPECT_EQ(run.lines[0].substr(run.lines[0].find("\"center\"")),
                R"("center":[0,0,0],"extent":0,"scale":0,"ms":0.000})");
    }
  }
  // All at once: one line per file in order, and the run fails because some did.
  const ToolRun run = RunTool(all);
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.lines.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(ParseReport(run.lines[i])["path"].string, all[i]);
}

TEST(InfoTool, NumbersThatAreNotFiniteAreWrittenAsStrings) {
  constexpr float kInf = INFINITY;
  TempDir dir;
  // `tail` is matched as text. The center is the negated point, so (1, 2, 3) gives -1, -2, -3 and
  // a zero coordinate gives -0. With an extent of 0, the scale that would stretch it to 999 is
  // infinite.
  const struct {
    const char* what;
    Vec3 point;  // all three corners of the only triangle
    const char* tail;
  } cases[] = {
      {"all vertices in one point", {1, 2, 3}, R"("center":[-1,-2,-3],"extent":0,"scale":"inf")"},
      {"a NaN coordinate", {NAN, 0, 0}, R"("center":["nan",-0,-0],"extent":0,"scale":"inf")"},
      {"an infinite coordinate", {kInf, 0, 0}, R"("center":["-inf",-0,-0],"extent":0,"scale":"inf")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path =
        dir.Write("odd.3ds", Scene({MeshObject("Odd", {c.point, c.point, c.point}, kOneFace)}));
    const ToolRun run = RunTool({path});
    ASSERT_EQ(run.lines.size(), 1u);
    // The result is dropped: the call is made for its checks that the line is strict JSON and that
    // its floats have an allowed form.
    ParseReport(run.lines[0]);
    // A text search tells -0 from 0 and the string "inf" from a number, which comparing parsed
    // floats would not do.
    EXPECT_NE(run.lines[0].find(c.tail), std::string::npos) << run.lines[0];
  }
}

TEST(InfoTool, NamesAndPathsAreEscaped) {
  TempDir dir;
  // Quotes, backslashes, control bytes, valid UTF-8, and bytes that are not UTF-8 (written as the
  // characters of their codes).
  const std::string raw = "q\"b\\s/\x01\x1F\x7F\t\xC3\xA9\xF0\x9F\x98\x80|\xFF|\xE2\x82|\xC0\xAF";
  // Valid sequences stay as they are; each byte of an invalid one becomes a character of its own.
  // FF turns into C3 BF, the cut-off E2 82 into C3 A2 and C2 82, and the overlong C0 AF into C3 80
  // and C2 AF.
  const std::string decoded =
      "q\"b\\s/\x01\x1F\x7F\t\xC3\xA9\xF0\x9F\x98\x80|\xC3\xBF|\xC3\xA2\xC2\x82|\xC3\x80\xC2\xAF";
  const std::string path =
      dir.Write("odd \"name\" \\ \xFF.3ds", Scene({MeshObject(raw, kTriangle, kOneFace)}));
  const ToolRun run = RunTool({path});
  ASSERT_EQ(run.lines.size(), 1u);
  const Value r = ParseReport(run.lines[0]);
  EXPECT_EQ(MeshNames(r), Strings{decoded});
  // The last 5 bytes are the lone FF and ".3ds". Only the FF changes in the report, into the two
  // bytes C3 BF.
  EXPECT_EQ(r["path"].string, path.substr(0, path.size() - 5) + "\xC3\xBF.3ds");
}

// ---------------------------------------------------------------------------------------------------------
// Real files

// What the reader gives for `path` in this process, to hold the tool's report against.
struct InProcessLoad {
  // Must be declared before `sink`, which is built from the address of a member of it; members are
  // constructed in the order of their declaration.
  ModelState state;
  RecordingSink sink{&state.MeshNames};
  explicit InProcessLoad(const std::string& path) {
    // A file not detected as 3DS is not loaded, so `state` keeps what detection left in it,
    // including a failure recorded by the check. The tool's report for such a file is held against
    // the same values.
    if (DetectModelType(path, state) == MT_3DS) LoadModel3DS(path, state, sink);
  }
};

TEST(InfoTool, ReportsEveryReal3DSFileAsTheReaderLoadsIt) {
  Strings files;
  for (const ModelPackage& package : kModelPackages) {
    for (const std::string& file : FindModelFiles(package.directory, "3DS")) files.push_back(file);
  }
  if (files.empty()) GTEST_SKIP() << "no model package is installed (scripts/deps installs them)";

  // One run covers all files, so line i belongs to file i. The exit status is not tested, because
  // real files may legitimately fail to load.
  const ToolRun run = RunTool(files);
  ASSERT_EQ(run.lines.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const Value r = ParseReport(run.lines[i]);
    const InProcessLoad load(files[i]);
    EXPECT_EQ(r["path"].string, files[i]);
    EXPECT_EQ(r["failed"].boolean, load.state.LoadFailed);
    EXPECT_EQ(r["error"].string, load.state.LoadError);
    // The code is checked against the known list of files that are not models rather than against
    // the in-process detection, which would only repeat the tool's own answer.
    EXPECT_EQ(r["code"].number, kNotModels.count(files[i]) ? 0 : 1);
    EXPECT_EQ(r["meshCount"].number, load.state.MeshCount);
    EXPECT_EQ(r["vertexCount"].number, load.state.VertexCount);
    EXPECT_EQ(r["polygonCount"].number, load.state.PolygonCount);
    // Exact, with no tolerance: printing and parsing a float must not change it.
    EXPECT_TRUE(SameFloat(FloatOf(r["center"][0]), load.state.ModelCenter.x));
    EXPECT_TRUE(SameFloat(FloatOf(r["center"][1]), load.state.ModelCenter.y));
    EXPECT_TRUE(SameFloat(FloatOf(r["center"][2]), load.state.ModelCenter.z));
    EXPECT_TRUE(SameFloat(FloatOf(r["extent"]), load.state.ModelExtent));
    EXPECT_TRUE(SameFloat(FloatOf(r["scale"]), load.state.ModelScale));
    // Stops here on a mismatch, since the loop below indexes both lists with the same `k`.
    ASSERT_EQ(r["meshes"].items.size(), load.sink.Lists().size());
    for (size_t k = 0; k < load.sink.Lists().size(); ++k) {
      const RecordingSink::List& list = load.sink.Lists()[k];
      EXPECT_EQ(r["meshes"][k]["name"].string, list.name);
      EXPECT_EQ(r["meshes"][k]["normals"].number, static_cast<double>(list.NormalCount()));
      EXPECT_EQ(r["meshes"][k]["vertices"].number, static_cast<double>(list.VertexCount()));
    }
  }
}

TEST(InfoTool, KnownCountsOfSomeRealFiles) {
  // Counted by walking the chunk tree of each file separately from the reader.
  const struct {
    const char* path;
    double meshes, vertices, polygons;
    const char* firstName;
  } cases[] = {
      {"/usr/share/glmark2/models/cube.3ds", 1, 20, 12, "Cube"},
      {"/usr/share/glmark2/models/horse.3ds", 1, 3582, 7172, "HORSE_L_Mate"},
      {"/usr/share/games/gl-117/models/gl-14.3ds", 23, 2584, 1204, "pCylinder2"},
      {"/usr/share/assimp/models/3DS/test1.3ds", 9, 288, 108, "Box01"},
      {"/usr/share/assimp/models/3DS/fels.3ds", 1, 386, 768, "Default"},
  };
  // One missing file skips the whole test, so the counts are checked either for all five files or
  // for none.
  for (const auto& c : cases) {
    if (!std::filesystem::exists(c.path))
      GTEST_SKIP() << c.path << " is not installed (scripts/deps installs it)";
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const ToolRun run = RunTool({c.path});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.lines.size(), 1u);
    const Value r = ParseReport(run.lines[0]);
    EXPECT_EQ(r["meshCount"].number, c.meshes);
    EXPECT_EQ(r["vertexCount"].number, c.vertices);
    EXPECT_EQ(r["polygonCount"].number, c.polygons);
    EXPECT_EQ(r["meshes"][0]["name"].string, c.firstName);
    // Holds for any mesh drawn as separate triangles with one normal each, so it needs no number
    // in the table.
    EXPECT_EQ(r["meshes"][0]["vertices"].number, 3 * r["meshes"][0]["normals"].number);
  }
}

}  // namespace
}  // namespace quorvi
