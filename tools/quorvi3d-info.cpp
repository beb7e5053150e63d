// quorvi3d-info: what the browser would make of model files, one strict JSON line per file, for people
// at a shell and for tests. It detects and loads each file as the first selection after start would, but
// counts what the reader compiles instead of drawing it.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Formats.h"
#include "Readers.h"
#include "Utils.h"

namespace quorvi {
namespace {

// Turns each file named on the command line into one JSON line on stdout. Run reads all arguments
// first, then takes the files in order: Evaluate detects and loads one, and ReportLine writes out
// what it gathered. During the load the reader feeds a CountingSink, which only tallies normals
// and vertices per list, while the totals, names and errors collect in a ModelState. Both are made
// anew for each file, so nothing carries over to the next. Load errors end up in the report, and
// the exit status sums them up.
constexpr std::string_view kUsage = "usage: quorvi3d-info [--help] [--] FILE...\n";

// The help text stands around the list of format codes, which the format table gives.
constexpr std::string_view kHelpBeforeCodes =
    "usage: quorvi3d-info [--help] [--] FILE...\n"
    "\n"
    "Detects and loads each model file as Quorvi 3D does and prints one JSON object per file, on one\n"
    "line, with the keys:\n"
    "  path          the file as given\n"
    "  code, type    the format code (0 not a model";
constexpr std::string_view kHelpAfterCodes =
    ") and its\n"
    "                name (\"\" for 0); the extension picks one format, whose content check decides\n"
    "  failed        true when the check or the load met an error (a file that cannot be read, a broken\n"
    "                model); what was read before the error is still counted\n"
    "  error         why it failed: the first error met, e.g. \"face reference that is not a number in\n"
    "                line 12\"; \"\" when nothing failed\n"
    "  meshCount, vertexCount, polygonCount\n"
    "                the counts the status bar would show; 0 for a file that is not a model\n"
    "  meshes        one object per compiled list, in order: name, and how many normals and vertices\n"
    "                the list received\n"
    "  center, extent, scale\n"
    "                the shift that centres the model, its largest half-span and the factor that scales\n"
    "                it to 999 units; a value that is not finite is written as \"inf\", \"-inf\" or \"nan\"\n"
    "  ms            the load time in milliseconds\n"
    "\n"
    "Every file starts from a fresh state. Names are written as UTF-8; a byte that is not part of valid\n"
    "UTF-8 is written as the character of the same code (\\u0080 to \\u00ff).\n"
    "\n"
    "Exit status: 0 when no file failed, 1 when one did, 2 on a usage error.\n";

// ---------------------------------------------------------------------------------------------------------
// What one file gave

class CountingSink : public ListSink {
 public:
  struct ListCounts {
    // The number the reader gave to NewList. AppendMeshes uses it, not the position in the vector,
    // to look up the name.
    int32_t list = 0;
    int64_t normals = 0;
    int64_t vertices = 0;
  };

  const std::vector<ListCounts>& Lists() const { return lists_; }

  void DeleteLists() override { lists_.clear(); }
  // The newest entry receives all counts that follow. EndList does not close it, so anything sent
  // between two lists still counts for the earlier one.
  void NewList(int32_t list) override { lists_.push_back({list, 0, 0}); }
  void Begin(Primitive) override {}
  void Normal(Vec3) override {
    // Calling back() on an empty vector is undefined, so whatever arrives before the first NewList
    // is dropped. The other counting methods keep the same guard.
    if (!lists_.empty()) ++lists_.back().normals;
  }
  void Vertex(Vec3) override {
    if (!lists_.empty()) ++lists_.back().vertices;
  }
  void End() override {}
  void EndList() override {}
  void Polygon(Vec3, std::span<const Vec3> corners) override {
    if (lists_.empty()) return;
    // A polygon brings one normal however many corners it has: five corners add 1 normal and 5
    // vertices.
    ++lists_.back().normals;
    lists_.back().vertices += static_cast<int64_t>(corners.size());
  }
  void Triangle(Vec3, const std::array<Vec3, 3>& corners) override {
    if (lists_.empty()) return;
    ++lists_.back().normals;
    lists_.back().vertices += static_cast<int64_t>(corners.size());
  }
  void Triangles(std::span<const Vec3> normals, std::span<const std::array<Vec3, 3>> triangles) override {
    AddTriangles(normals.size(), triangles.size());
  }
  void PolygonsOfThree(std::span<const Vec3> normals,
                       std::span<const std::array<Vec3, 3>> polygons) override {
    AddTriangles(normals.size(), polygons.size());
  }

 private:
  // Serves both bulk calls. The two sizes are counted separately, so 12 normals with 12 triangles
  // add 12 and 36. The cast comes before the multiplication to keep the product in 64 bits.
  void AddTriangles(size_t normals, size_t triangles) {
    if (lists_.empty()) return;
    lists_.back().normals += static_cast<int64_t>(normals);
    lists_.back().vertices += 3 * static_cast<int64_t>(triangles);
  }

  std::vector<ListCounts> lists_;
};

// The defaults already describe a file that is not a model: Evaluate returns early for one,
// leaving no lists and a time of 0.
struct FileReport {
  std::string path;
  ModelType code = MT_NONE;
  ModelState state;  // fresh: counters 0, LoadFailed false, centre, extent and scale 0
  std::vector<CountingSink::ListCounts> lists;
  double ms = 0;
};

FileReport Evaluate(const std::string& path) {
  FileReport report;
  report.path = path;
  // Detection writes to the same state as the load, so an error it records there is reported even
  // when the code stays MT_NONE.
  report.code = DetectModelType(path, report.state);
  if (report.code == MT_NONE) return report;

  CountingSink sink;
  // The clock starts after detection, so the time covers the load alone. It is read again after
  // the catch, which gives a failed load a time too.
  const auto start = std::chrono::steady_clock::now();
  try {
    LoadModel(report.code, path, report.state, sink);
  } catch (const std::exception& error) {
    // The file could not be opened or read: the browser shows this as a failed load too.
    RecordLoadFailure(report.state, error);
  }
  report.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Copied, because the sink ends with this function. After an exception it still holds what was
  // counted up to that point.
  report.lists = sink.Lists();
  return report;
}

// ---------------------------------------------------------------------------------------------------------
// A small JSON writer: just what one report line needs

void AppendCodePointEscape(std::string& out, unsigned char code) {
  // Backslash, u, four digits and the closing zero take 7 bytes. An unsigned char never needs more
  // than four digits.
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code));
  out += escape;
}

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  for (size_t pos = 0; pos < text.size();) {
    const char c = text[pos];
    // Plain char may be signed. Without the cast, E9 would be negative and pass the test for
    // control characters below 0x20.
    const auto code = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
      ++pos;
    } else if (code < 0x20 || code == 0x7F) {
      AppendCodePointEscape(out, code);
      ++pos;
    } else if (const size_t length = Utf8SequenceLength(text, pos); length > 0) {
      out.append(text.substr(pos, length));
      pos += length;
    } else {
      // Names are bytes from the file: a byte outside valid UTF-8 becomes the character of its code.
      AppendCodePointEscape(out, code);
      ++pos;
    }
  }
  out += '"';
}

// JSON has no literals for infinity or NaN, so these become strings, and a consumer must expect
// either type. The format must take exactly one double. The decimal point follows the C locale: a
// setlocale call that selects a comma would break the output.
void AppendNumber(std::string& out, double value, const char* format) {
  if (std::isnan(value)) {
    out += "\"nan\"";
  } else if (std::isinf(value)) {
    out += value > 0 ? "\"inf\"" : "\"-inf\"";
  } else {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    out += text;
  }
}

// Enough digits for a 32-bit float to read back to the same value.
void AppendFloat(std::string& out, float value) {
  AppendNumber(out, value, "%.9g");
}

void AppendInteger(std::string& out, int64_t value) {
  out += std::to_string(value);
}

// Decides on the comma from the last character written, so `out` must not be empty. Right after an
// opening brace none is needed; after a value one is. A string value cannot mislead it, as it ends
// in a quote.
void AppendKey(std::string& out, std::string_view key) {
  if (out.back() != '{') out += ',';
  AppendString(out, key);
  out += ':';
}

void AppendMeshes(std::string& out, const FileReport& report) {
  out += '[';
  for (size_t i = 0; i < report.lists.size(); ++i) {
    const CountingSink::ListCounts& list = report.lists[i];
    // List k is named by entry k - 1 of MeshNames.
    const std::vector<std::string>& names = report.state.MeshNames;
    // With three names, lists 1 to 3 are named and list 4 gets "". The lower bound matters as
    // much: list 0 would otherwise index one before the first name.
    const bool named = list.list >= 1 && static_cast<size_t>(list.list) <= names.size();
    if (i > 0) out += ',';
    out += '{';
    AppendKey(out, "name");
    AppendString(out, named ? names[static_cast<size_t>(list.list) - 1] : std::string());
    AppendKey(out, "normals");
    AppendInteger(out, list.normals);
    AppendKey(out, "vertices");
    AppendInteger(out, list.vertices);
    out += '}';
  }
  out += ']';
}

// The only raw line break is the final one, since AppendString escapes those inside paths, names
// and errors. That keeps one report to one line.
std::string ReportLine(const FileReport& report) {
  const ModelState& s = report.state;
  std::string out = "{";
  AppendKey(out, "path");
  AppendString(out, report.path);
  AppendKey(out, "code");
  AppendInteger(out, report.code);
  AppendKey(out, "type");
  AppendString(out, ModelTypeName(report.code));
  AppendKey(out, "failed");
  out += s.LoadFailed ? "true" : "false";
  AppendKey(out, "error");
  AppendString(out, s.LoadError);
  AppendKey(out, "meshCount");
  AppendInteger(out, s.MeshCount);
  AppendKey(out, "vertexCount");
  AppendInteger(out, s.VertexCount);
  AppendKey(out, "polygonCount");
  AppendInteger(out, s.PolygonCount);
  AppendKey(out, "meshes");
  AppendMeshes(out, report);
  AppendKey(out, "center");
  out += '[';
  AppendFloat(out, s.ModelCenter.x);
  out += ',';
  AppendFloat(out, s.ModelCenter.y);
  out += ',';
  AppendFloat(out, s.ModelCenter.z);
  out += ']';
  AppendKey(out, "extent");
  AppendFloat(out, s.ModelExtent);
  AppendKey(out, "scale");
  AppendFloat(out, s.ModelScale);
  AppendKey(out, "ms");
  // Three decimals of a millisecond, so the time resolves to a microsecond.
  AppendNumber(out, report.ms, "%.3f");
  out += "}\n";
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// The command line

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Each table entry continues the list opened by "0 not a model": type 7 with name X would add ", 7
// X". The second text then closes the parenthesis.
std::string HelpText() {
  std::string help(kHelpBeforeCodes);
  for (const FormatEntry& format : Formats()) {
    help += ", " + std::to_string(format.type) + " ";
    help += format.name;
  }
  help += kHelpAfterCodes;
  return help;
}

// Writes to stderr, so stdout carries nothing but reports or help. The lengths are passed because
// a string_view need not end in a zero byte.
int UsageError(std::string_view message) {
  std::fprintf(stderr, "quorvi3d-info: %.*s\n%.*s", static_cast<int>(message.size()), message.data(),
               static_cast<int>(kUsage.size()), kUsage.data());
  return kExitUsage;
}

// No file is touched until the whole command line is accepted, so a bad option at the end means no
// output at all. The first of --help and an unknown option decides which one takes effect.
int Run(int argc, char** argv) {
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" is a file name like any other; "--" makes every later argument one.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      // An empty argument also lands here, as the size test comes before arg[0] is looked at.
      files.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      const std::string help = HelpText();
      std::fwrite(help.data(), 1, help.size(), stdout);
      return kExitOk;
    } else {
      return UsageError("unknown option " + std::string(arg));
    }
  }
  if (files.empty()) return UsageError("no file given");

  bool anyFailed = false;
  for (const std::string& path : files) {
    const FileReport report = Evaluate(path);
    // Only a recorded error counts. A file that is simply not a model leaves the exit status at 0.
    anyFailed = anyFailed || report.state.LoadFailed;
    const std::string line = ReportLine(report);
    // Written before the next file is begun, in the order given; a path named twice gets two
    // lines.
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return anyFailed ? kExitFailed : kExitOk;
}

}  // namespace
}  // namespace quorvi

int main(int argc, char** argv) {
  return quorvi::Run(argc, argv);
}
