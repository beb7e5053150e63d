// The T3D reader. The text is read in one pass, line by line; each line is trimmed and its keyword
// compared without regard to the case of the letters a to z. Vertex lines gather into the polygon being
// read, "END POLYGON" closes it, and "END POLYLIST" ends the walk: a second polygon list is never read.
#include "FormatT3D.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "LineReader.h"
#include "ListCompile.h"
#include "Numbers.h"
#include "ReaderSteps.h"
#include "Text.h"

namespace quorvi {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Keywords, in upper case, compared in place (Text.h). The probe reads exactly as many bytes as the header
// has.

constexpr std::string_view kHeader = "BEGIN POLYLIST";
constexpr std::string_view kEndPolyList = "END POLYLIST";
constexpr std::string_view kEndPolygon = "END POLYGON";
// A line that begins with this is a vertex line; its coordinates follow right after it.
constexpr std::string_view kVertex = "VERTEX";

// ---------------------------------------------------------------------------------------------------------
// The reader's records: they live for one load and are dropped with it.

// A closed polygon: `count` vertices of Records::Vertices from `first` on.
struct PolygonSpan {
  size_t first = 0;
  size_t count = 0;
};

struct Records {
  std::vector<Vec3> Vertices;         // the vertices of the closed polygons, one polygon after another
  std::vector<PolygonSpan> PolyList;  // the closed polygons, in file order
  std::vector<Vec3> CurPolygon;       // the vertices of the polygon being read
};

// What one line decided.
enum class Walk { Continue, Stop, Fail };

// ---------------------------------------------------------------------------------------------------------
// Reading the lines

// Moves the text before the first comma of `rest` into `field` and drops it and the comma from `rest`.
// False, moving nothing, when `rest` holds no comma.
bool TakeField(std::string_view& rest, std::string_view& field) {
  const size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return false;
  field = rest.substr(0, comma);
  rest.remove_prefix(comma + 1);
  return true;
}

// Blanks around a number are allowed: exporters pad after the commas.
bool ParseCoordinate(std::string_view field, float& value) {
  return ParseFloat(Trim(field), value);
}

// "x,y,z": three numbers and exactly two commas.
bool ParseVertex(std::string_view text, Vec3& vertex) {
  std::string_view x, y;
  return TakeField(text, x) && TakeField(text, y) && ParseCoordinate(x, vertex.x) &&
         ParseCoordinate(y, vertex.y) && ParseCoordinate(text, vertex.z);
}

// Only the vertices of a closed polygon count and widen the bounds.
void ClosePolygonT3D(Records& records, ModelState& state) {
  const std::vector<Vec3>& polygon = records.CurPolygon;
  records.PolyList.push_back({records.Vertices.size(), polygon.size()});
  records.Vertices.insert(records.Vertices.end(), polygon.begin(), polygon.end());
  for (const Vec3& v : polygon) WidenModelBounds(state, v);
  state.VertexCount = AddWrapping(state.VertexCount, polygon.size());
  state.PolygonCount = AddWrapping(state.PolygonCount, 1);
  records.CurPolygon.clear();
}

// `line` is trimmed. Lines that are neither vertices nor ends (the header, polygon openings, origins,
// normals, texture axes and pans) are ignored.
Walk HandleLine(std::string_view line, Records& records, ModelState& state) {
  if (StartsWithKeyword(line, kVertex)) {
    Vec3 vertex;
    if (!ParseVertex(line.substr(kVertex.size()), vertex)) return Walk::Fail;
    records.CurPolygon.push_back(vertex);
  } else if (IsKeyword(line, kEndPolygon)) {
    ClosePolygonT3D(records, state);
  } else if (IsKeyword(line, kEndPolyList)) {
    return Walk::Stop;
  }
  return Walk::Continue;
}

void ParseT3D(std::string_view data, Records& records, ModelState& state) {
  try {
    LineReader lines(data);
    std::string_view line;
    Walk step = Walk::Continue;
    while (step == Walk::Continue && lines.Next(line)) step = HandleLine(Trim(line), records, state);
    if (step == Walk::Fail) {
      RecordLoadFailure(state, "vertex line " + std::to_string(lines.LineNumber()) + " cannot be read");
    }
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
  // A polygon still open when the walk ends was never closed: it is dropped with its vertices.
  records.CurPolygon.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Compiling the lists

// "Polygon %.4d": at least four digits, zero-padded.
std::string PolygonName(size_t position) {
  char name[32];
  std::snprintf(name, sizeof name, "Polygon %.4zu", position);
  return name;
}

// One list per polygon.
void BuildT3DLists(const Records& records, ModelState& state, ListSink& sink) {
  const std::span<const Vec3> vertices(records.Vertices);
  BuildLists(records.PolyList.size(), state, sink, PolygonName, [&](size_t k, ListPrimitives& primitives) {
    const PolygonSpan& polygon = records.PolyList[k];
    const std::span<const Vec3> corners = vertices.subspan(polygon.first, polygon.count);
    primitives.Polygon(corners.size(), [&](size_t i) { return TransformVertex(state, corners[i]); });
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries

bool IsValidT3D(const std::string& path, ModelState& state) {
  // Exactly as many bytes as the header has. Blanks around it, or a zero byte ending the text early, would
  // leave fewer than its characters, so trimming could never turn a failure into a pass: the bytes must be
  // the header itself, in any letter case.
  return ProbeFileStart(path, kHeader.size(), state, IsT3DContent);
}

static_assert(kT3DProbeBytes == kHeader.size());

bool IsT3DContent(std::string_view data) {
  return IsKeyword(data.substr(0, kHeader.size()), kHeader);
}

void LoadModelT3D(const std::string& path, ModelState& state, ListSink& sink) {
  LoadFileInSteps(path, state, sink, LoadModelT3DFromMemory);
}

void LoadModelT3DFromMemory(std::string_view data, ModelState& state, ListSink& sink) {
  LoadInSteps<Records>(data, state, sink, ParseT3D, BuildT3DLists);
}

}  // namespace quorvi
