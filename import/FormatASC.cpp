// The ASC reader. The text is read in one pass, line by line, by a small state machine: a named object
// opens an object, its vertex list and face list fill it, and the next named object met in a face list
// (or the end of the text) completes it into a mesh of triangles.
//
// Lines are tested on their trimmed form with keywords and markers matched in any letter case, which is
// what testing an upper-cased copy would give, without copying a line.
#include "FormatASC.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "FileReading.h"
#include "IndexedTriangles.h"
#include "LineReader.h"
#include "ListCompile.h"
#include "Numbers.h"
#include "ReaderSteps.h"
#include "Text.h"

namespace quorvi {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Keywords and limits

// Keywords a line's trimmed form must begin with, in upper case.
constexpr std::string_view kNamedObjectKeyword = "NAMED OBJECT";
constexpr std::string_view kVertexListKeyword = "VERTEX LIST";
constexpr std::string_view kVertexKeyword = "VERTEX";
constexpr std::string_view kFaceListKeyword = "FACE LIST";
constexpr std::string_view kFaceKeyword = "FACE";

// Markers inside vertex and face lines, in upper case.
constexpr std::string_view kXMarker = "X:";
constexpr std::string_view kYMarker = "Y:";
constexpr std::string_view kZMarker = "Z:";
constexpr std::string_view kUMarker = "U:";  // mapping coordinates, which end a vertex's z when present
constexpr std::string_view kAMarker = "A:";
constexpr std::string_view kBMarker = "B:";
constexpr std::string_view kCMarker = "C:";
constexpr std::string_view kABMarker = "AB:";  // the first edge flag, which must end a face's C index

// A vertex or face line is read from at most this many characters after its first marker; an object
// name from at most this many after the line's first colon. Whatever lies beyond is not part of it.
constexpr size_t kMaxFieldText = 255;
constexpr size_t kMaxNameText = 255;

// The probe reads the file in blocks of this size and stops at the first name line, which a scene
// names near its top: one page, so that the catalogue reads little of each file it probes.
constexpr size_t kProbeBlockSize = size_t{1} << 12;

// ---------------------------------------------------------------------------------------------------------
// The reader's records: they live for one load and are dropped with it.

using Face = IndexedTriangle;

using Triangle = std::array<Vec3, 3>;

struct Mesh {
  std::string Name;
  std::vector<Triangle> Triangles;
};

struct Records {
  std::vector<Mesh> Meshes;    // completed meshes, in file order
  std::vector<Vec3> Vertices;  // the vertices of the object being read
  std::vector<Face> Faces;     // the faces of the object being read
  std::string ObjectName;      // the name of the object being read
};

enum class AscState { SeekObject, SeekVertexList, VertexList, FaceList };

// ---------------------------------------------------------------------------------------------------------
// Vertex and face lines

// The text after the first `marker`, cut to kMaxFieldText characters, then trimmed.
bool TextAfterMarker(std::string_view line, std::string_view marker, std::string_view& text) {
  const size_t pos = FindKeyword(line, marker);
  if (pos == std::string_view::npos) return false;
  text = Trim(line.substr(pos + marker.size(), kMaxFieldText));
  return true;
}

// Takes the part of `text` before the first `marker` as `field` and leaves what follows the marker in
// `text`.
bool TakeFieldBefore(std::string_view& text, std::string_view marker, std::string_view& field) {
  const size_t pos = FindKeyword(text, marker);
  if (pos == std::string_view::npos) return false;
  field = text.substr(0, pos);
  text.remove_prefix(pos + marker.size());
  return true;
}

bool ReadCoordinate(std::string_view field, float& value) {
  return ParseFloat(Trim(field), value);
}

// Indices are 16-bit: a larger number keeps its low 16 bits.
bool ReadIndex(std::string_view field, uint16_t& index) {
  ParsedInteger number;
  if (!ParseInteger(Trim(field), number)) return false;
  index = number.low16;
  return true;
}

// "Vertex 3:  X:1.0  Y:2.0  Z:3.0", optionally followed by "U:0.5  V:0.5". The vertex number is not
// read: vertices are numbered by their order in the list.
bool ReadVertexLine(std::string_view test, Vec3& vertex) {
  std::string_view text, x, y;
  if (!TextAfterMarker(test, kXMarker, text)) return false;
  if (!TakeFieldBefore(text, kYMarker, x) || !ReadCoordinate(x, vertex.x)) return false;
  if (!TakeFieldBefore(text, kZMarker, y) || !ReadCoordinate(y, vertex.y)) return false;
  // z runs to the mapping coordinates, or to the end of the line on a vertex without them. (This is
  // what appending "U:" to the text and cutting at the first "U:" gives: the appended marker can never
  // be part of an earlier match.)
  const size_t mapping = FindKeyword(text, kUMarker);
  return ReadCoordinate(text.substr(0, mapping), vertex.z);
}

// "Face 0:  A:0 B:1 C:2 AB:1 BC:1 CA:0". The edge flags and the face number are not read, but the C
// index must be followed by "AB:".
bool ReadFaceLine(std::string_view test, Face& face) {
  std::string_view text, a, b, c;
  if (!TextAfterMarker(test, kAMarker, text)) return false;
  return TakeFieldBefore(text, kBMarker, a) && ReadIndex(a, face.A) &&  //
         TakeFieldBefore(text, kCMarker, b) && ReadIndex(b, face.B) &&  //
         TakeFieldBefore(text, kABMarker, c) && ReadIndex(c, face.C);
}

// The raw line's text after its first colon, cut to kMaxNameText characters, trimmed, and without its
// double quotes: a colon inside the quoted name stays part of it. No colon gives the empty name.
std::string ObjectNameOf(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  std::string name;
  for (const char c : Trim(line.substr(colon + 1, kMaxNameText))) {
    if (c != '"') name += c;
  }
  return name;
}

// ---------------------------------------------------------------------------------------------------------
// Completing an object

// One triangle per face. A face that names a vertex past the end of its object's list is left out (it is
// still counted).
std::vector<Triangle> TrianglesOf(const std::vector<Face>& faces, const std::vector<Vec3>& vertices) {
  std::vector<Triangle> triangles;
  triangles.reserve(faces.size());
  ForEachTriangle(faces, vertices, [&](const Triangle& triangle) { triangles.push_back(triangle); });
  return triangles;
}

// Turns the object being read into a mesh when it has faces, and empties its lists either way. An
// object without faces adds no mesh, no count and no bounds.
void CloseObjectASC(Records& records, ModelState& state) {
  try {
    if (!records.Faces.empty()) {
      Mesh& mesh = records.Meshes.emplace_back();
      // Unused vertices count and widen the bounds too.
      WidenModelBoundsByEach(state, records.Vertices);
      mesh.Name = records.ObjectName;
      mesh.Triangles = TrianglesOf(records.Faces, records.Vertices);
      state.VertexCount = AddWrapping(state.VertexCount, records.Vertices.size());
      state.PolygonCount = AddWrapping(state.PolygonCount, records.Faces.size());
    }
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
  records.Vertices.clear();
  records.Faces.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Parsing

void StartObject(std::string_view line, AscState& asc, Records& records) {
  records.ObjectName = ObjectNameOf(line);
  asc = AscState::SeekVertexList;
}

// What ends the parse: a vertex or face line that cannot be read.
enum class LineFault { None, BrokenVertex, BrokenFace };

std::string Describe(LineFault fault, size_t lineNumber) {
  const char* what = fault == LineFault::BrokenVertex ? "vertex" : "face";
  return std::string(what) + " line " + std::to_string(lineNumber) + " cannot be read";
}

// Handles one line in the current state; a line that matches nothing there is ignored.
LineFault HandleLine(std::string_view line, AscState& asc, Records& records, ModelState& state) {
  const std::string_view test = Trim(line);
  switch (asc) {
    case AscState::SeekObject:
      if (StartsWithKeyword(test, kNamedObjectKeyword)) StartObject(line, asc, records);
      return LineFault::None;
    case AscState::SeekVertexList:
      // A name line here (the object before had no vertex list: a light, a camera) is not read, so the
      // coming mesh keeps the earlier name.
      if (StartsWithKeyword(test, kVertexListKeyword)) asc = AscState::VertexList;
      return LineFault::None;
    case AscState::VertexList:
      // Tried first, so a second "Vertex list" header is read as a (broken) vertex line.
      if (StartsWithKeyword(test, kVertexKeyword)) {
        Vec3 vertex;
        if (!ReadVertexLine(test, vertex)) return LineFault::BrokenVertex;
        records.Vertices.push_back(vertex);
      } else if (StartsWithKeyword(test, kFaceListKeyword)) {
        asc = AscState::FaceList;
      }
      return LineFault::None;
    case AscState::FaceList:
      if (StartsWithKeyword(test, kFaceKeyword)) {
        Face face;
        if (!ReadFaceLine(test, face)) return LineFault::BrokenFace;
        records.Faces.push_back(face);
      } else if (StartsWithKeyword(test, kNamedObjectKeyword)) {
        CloseObjectASC(records, state);
        StartObject(line, asc, records);
      }
      return LineFault::None;
  }
  return LineFault::None;
}

// A broken line ends the parse and drops the object being read; the objects completed before it stay.
void ParseASC(std::string_view data, Records& records, ModelState& state) {
  try {
    LineReader lines(data);
    AscState asc = AscState::SeekObject;
    std::string_view line;
    while (lines.Next(line)) {
      const LineFault fault = HandleLine(line, asc, records, state);
      if (fault != LineFault::None) {
        RecordLoadFailure(state, Describe(fault, lines.LineNumber()));
        return;
      }
    }
    CloseObjectASC(records, state);  // the object still being read
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Compiling the lists

// One list of one triangle run per mesh.
void BuildASCLists(const Records& records, ModelState& state, ListSink& sink) {
  BuildNamedLists(records.Meshes, state, sink, [&](const Mesh& mesh, ListPrimitives& primitives) {
    primitives.Begin(Primitive::Triangles);
    for (const Triangle& triangle : mesh.Triangles) SendTriangle(triangle, state, sink);
    primitives.End();
  });
}

// ---------------------------------------------------------------------------------------------------------
// The probe

// Looks for a name line in text that arrives block by block, with the line rules of the loader: a line
// ends at LF, carriage returns are dropped wherever they stand, the text ends at Ctrl-Z, and a line
// counts when its first characters after the leading blanks are "NAMED OBJECT" in any letter case. It
// keeps no more than its place in the current line, so a line of any length costs no memory.
class NameLineFinder {
 public:
  void Feed(std::string_view block) {
    for (const char c : block) {
      if (Done()) return;
      Take(c);
    }
  }
  bool Found() const { return found_; }
  // Found, or the text has ended: no later byte can change the answer.
  bool Done() const { return found_ || ended_; }

 private:
  enum class Phase { LeadingBlanks, Keyword, RestOfLine };

  void Take(char c) {
    if (c == kEndOfText) {
      ended_ = true;
    } else if (c == '\n') {
      phase_ = Phase::LeadingBlanks;
      matched_ = 0;
    } else if (c != '\r') {
      TakeInLine(c);
    }
  }

  void TakeInLine(char c) {
    if (phase_ == Phase::LeadingBlanks) {
      if (IsTrimmed(c)) return;
      phase_ = Phase::Keyword;
    }
    if (phase_ != Phase::Keyword) return;
    if (UpperLetter(c) != kNamedObjectKeyword[matched_]) {
      phase_ = Phase::RestOfLine;
      return;
    }
    // The keyword ends in a letter, so trimming the end of the line can never cut into it.
    found_ = ++matched_ == kNamedObjectKeyword.size();
  }

  Phase phase_ = Phase::LeadingBlanks;
  size_t matched_ = 0;
  bool found_ = false;
  bool ended_ = false;
};

// FileError when the file cannot be opened or read.
bool FileHasNameLine(const std::string& path) {
  NameLineFinder finder;
  ReadFileBlocks(path, kProbeBlockSize, [&finder](std::string_view block) {
    finder.Feed(block);
    return !finder.Done();
  });
  return finder.Found();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries

bool IsValidASC(const std::string& path, ModelState& state) {
  return ProbeFile(state, [&path] { return FileHasNameLine(path); });
}

bool IsASCContent(std::string_view data) {
  NameLineFinder finder;
  finder.Feed(data);
  return finder.Found();
}

void LoadModelASC(const std::string& path, ModelState& state, ListSink& sink) {
  LoadFileInSteps(path, state, sink, LoadModelASCFromMemory);
}

void LoadModelASCFromMemory(std::string_view data, ModelState& state, ListSink& sink) {
  LoadInSteps<Records>(data, state, sink, ParseASC, BuildASCLists);
}

}  // namespace quorvi
