// The OBJ reader. A quick count of the statements sizes the arrays; then the text is read in one pass,
// line by line, straight from the buffer: vertices go to one array, the vertex indices of all faces to
// another, group statements to a third, which makes the meshes (ranges of faces) once every face is read.
// References are checked against the vertex list only when the lists are compiled, so a face may name a
// vertex that the file defines further down. A large text is read as two halves on two threads, joined
// into what one pass would have read.
#include "FormatOBJ.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <future>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "FaceNormals.h"
#include "FileReading.h"
#include "LineReader.h"
#include "ListCompile.h"
#include "Numbers.h"
#include "ReaderSteps.h"
#include "Text.h"

namespace quorvi {

namespace {

// ---------------------------------------------------------------------------------------------------------
// Limits and names

// The probe reads the file's start, and reads a longer start only when that held no vertex statement:
// the catalogue probes every file of a directory, and a vertex statement is almost always near the top.
constexpr size_t kFirstProbeRead = size_t{1} << 16;
constexpr size_t kProbeReadGrowth = 4;

// Faces hold 32-bit vertex indices; this one names no vertex (a reference of 0, or one that points back
// before the first vertex).
constexpr uint32_t kNoVertex = std::numeric_limits<uint32_t>::max();
// Every vertex must stay addressable by an index below kNoVertex.
constexpr size_t kMaxVertices = kNoVertex;

// Texts of this size and more are read in two parts at once, on two threads where there are two cores.
constexpr size_t kMinBytesInTwoParts = size_t{1} << 20;
// Each part checks the vertex limit on its own; below this size (a vertex statement takes at least eight
// bytes) no text can hold more vertices than the limit, so no check is lost.
constexpr size_t kMaxBytesInTwoParts = size_t{16} << 30;

// The one mesh of a file whose faces no group statement splits.
constexpr std::string_view kUniqueMeshName = "Unique Mesh";

// ---------------------------------------------------------------------------------------------------------
// The reader's records: they live for one load and are dropped with it.

// A run of consecutive faces: [FirstFace, EndFace).
struct Mesh {
  std::string Name;
  size_t FirstFace = 0;
  size_t EndFace = 0;
};

// A group statement, and how many faces were read before it.
struct GroupStart {
  size_t Faces = 0;
  std::string Name;
};

// A reference that counts back from the latest vertex, read in a part of the text whose earlier vertices
// are not known yet: resolved when the parts are joined.
struct PendingReference {
  size_t Corner = 0;        // its place in Corners
  int32_t Reference = 0;    // as written, < 0
  size_t VerticesRead = 0;  // by the part when it came
};

struct Records {
  LargeVector<Vec3> Vertices;       // in file order; centred and scaled in place before compiling
  LargeVector<uint32_t> Corners;    // the vertex indices of every face, face after face
  std::vector<GroupStart> Groups;   // in file order; of statements with no face between them, the last
  std::vector<Mesh> Meshes;         // in file order, made from Groups when the parse ends
  size_t ExpectedFaces = 0;         // face statements counted before the parse
  bool VerticesBeforeKnown = true;  // false for a part of the text that is not its start
  std::vector<PendingReference> PendingReferences;  // while VerticesBeforeKnown is false

  size_t FaceCount() const { return faces_; }
  std::span<const uint32_t> CornersOf(size_t face) const {
    if (onlyTriangles_) return std::span<const uint32_t>(Corners).subspan(3 * face, 3);
    const size_t first = face == 0 ? 0 : faceEnds_[face - 1];
    return std::span<const uint32_t>(Corners).subspan(first, faceEnds_[face] - first);
  }

  // The vertex that reference `n` names: n > 0 counts from the file's first vertex (1 is the first), and
  // n < 0 back from the latest vertex read so far (-1 is that one). Forward references are resolved, and
  // checked, when the lists are compiled.
  uint32_t Reference(int32_t n) {
    if (n >= 0 || VerticesBeforeKnown) return ResolveReference(n, Vertices.size());
    PendingReferences.push_back({Corners.size(), n, Vertices.size()});
    return kNoVertex;
  }

  // Drops the corners from `firstCorner` on, of a face that is to be read again another way.
  void DropCorners(size_t firstCorner) {
    Corners.resize(firstCorner);
    while (!PendingReferences.empty() && PendingReferences.back().Corner >= firstCorner)
      PendingReferences.pop_back();
  }

  // Ends the face whose corners were appended to Corners from `firstCorner` on.
  void EndFace(size_t firstCorner) {
    if (onlyTriangles_ && Corners.size() - firstCorner != 3) {
      KeepFaceEnds(faces_ + 1);
      faceEnds_.push_back(Corners.size());
    } else if (!onlyTriangles_) {
      faceEnds_.push_back(Corners.size());
    }
    ++faces_;
  }

  // A group statement after `faces` faces.
  void AddGroup(size_t faces, std::string_view name) {
    if (!Groups.empty() && Groups.back().Faces == faces) {
      Groups.back().Name.assign(name);
    } else {
      Groups.push_back({faces, std::string(name)});
    }
  }

  // Appends what the text's next part holds, read on its own, as if it had been read after this part.
  void Append(const Records& later) {
    const size_t verticesBefore = Vertices.size();
    const size_t cornersBefore = Corners.size();
    Vertices.insert(Vertices.end(), later.Vertices.begin(), later.Vertices.end());
    Corners.insert(Corners.end(), later.Corners.begin(), later.Corners.end());
    for (const PendingReference& pending : later.PendingReferences) {
      Corners[cornersBefore + pending.Corner] =
          ResolveReference(pending.Reference, verticesBefore + pending.VerticesRead);
    }
    for (const GroupStart& group : later.Groups) AddGroup(faces_ + group.Faces, group.Name);
    if (!onlyTriangles_ || !later.onlyTriangles_) {
      KeepFaceEnds(faces_ + later.faces_);
      for (size_t face = 0; face < later.faces_; ++face) {
        const std::span<const uint32_t> corners = later.CornersOf(face);
        faceEnds_.push_back(cornersBefore + static_cast<size_t>(corners.data() - later.Corners.data()) +
                            corners.size());
      }
    }
    faces_ += later.faces_;
  }

 private:
  // Stops keeping triangles only, room made for `faces` face ends. The ends of the faces before are
  // written now, all at once, so that a failure to find the room leaves the records as they were.
  void KeepFaceEnds(size_t faces) {
    if (!onlyTriangles_) return;
    LargeVector<size_t> ends;
    ends.reserve(std::max(ExpectedFaces, faces));
    for (size_t face = 1; face <= faces_; ++face) ends.push_back(3 * face);
    faceEnds_ = std::move(ends);
    onlyTriangles_ = false;
  }

  static uint32_t ResolveReference(int32_t n, size_t verticesRead) {
    if (n > 0) return static_cast<uint32_t>(n - 1);
    const uint64_t back = static_cast<uint64_t>(-static_cast<int64_t>(n));
    if (n == 0 || back > verticesRead) return kNoVertex;
    return static_cast<uint32_t>(verticesRead - back);
  }

  // Most files hold nothing but triangles. While that lasts, face i's corners are Corners[3i, 3i + 3)
  // and no face ends are stored; after it, face i's corners end at faceEnds_[i] and start where face
  // i-1's end.
  bool onlyTriangles_ = true;
  LargeVector<size_t> faceEnds_;
  size_t faces_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Statements and fields

enum class Statement { Vertex, Face, Group, Other };

// Exporters separate fields with runs of blanks and tabs alike, the keyword from its fields too.
bool IsFieldSeparator(char c) {
  return c == ' ' || c == '\t';
}

// A statement is a keyword of one letter, in either case, in the first column, then a separator.
Statement KindOf(std::string_view line) {
  if (line.size() < 2 || !IsFieldSeparator(line[1])) return Statement::Other;
  switch (line[0]) {
    case 'v':
    case 'V':
      return Statement::Vertex;
    case 'f':
    case 'F':
      return Statement::Face;
    case 'g':
    case 'G':
      return Statement::Group;
    default:
      return Statement::Other;
  }
}

// The fields of a statement's argument text, one after the other, without copying them.
class Fields {
 public:
  explicit Fields(std::string_view text) : text_(text) {}

  // The next field; false when none is left.
  bool Next(std::string_view& field) {
    while (pos_ < text_.size() && IsFieldSeparator(text_[pos_])) ++pos_;
    if (pos_ == text_.size()) return false;
    const size_t start = pos_;
    while (pos_ < text_.size() && !IsFieldSeparator(text_[pos_])) ++pos_;
    field = text_.substr(start, pos_ - start);
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Parsing

// Why a statement could not be read; each ends the parse.
enum class StatementFault { None, VertexNotNumbers, TooManyVertices, ReferenceNotNumber, FaceWithoutVertex };

std::string_view Describe(StatementFault fault) {
  switch (fault) {
    case StatementFault::VertexNotNumbers:
      return "vertex without three numbers";
    case StatementFault::TooManyVertices:
      return "more vertices than 32-bit indices can name";
    case StatementFault::ReferenceNotNumber:
      return "face reference that is not a number";
    case StatementFault::FaceWithoutVertex:
      return "face without vertices";
    case StatementFault::None:
      break;
  }
  return {};
}

// x, y and z are the first three fields; a weight or colour after them is not read.
StatementFault ReadVertex(std::string_view arguments, Records& records) {
  Fields fields(arguments);
  Vec3 v;
  for (float* coordinate : {&v.x, &v.y, &v.z}) {
    std::string_view field;
    if (!fields.Next(field) || !ParseFloat(field, *coordinate)) return StatementFault::VertexNotNumbers;
  }
  if (records.Vertices.size() == kMaxVertices) return StatementFault::TooManyVertices;
  records.Vertices.push_back(v);
  return StatementFault::None;
}

// References are read as 32-bit numbers: one beyond them is taken as 0, which names no vertex either, so
// its face is left out (and counted) like any face that names a vertex that is not there.
int32_t ReferenceOf(const ParsedInteger& number) {
  constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
  constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
  return number.value < kLowest || number.value > kHighest ? 0 : static_cast<int32_t>(number.value);
}

// Each field is v, v/t, v//n or v/t/n: only v is read. A face needs at least one field.
StatementFault ReadFace(std::string_view arguments, Records& records) {
  const size_t firstCorner = records.Corners.size();
  Fields fields(arguments);
  std::string_view field;
  while (fields.Next(field)) {
    ParsedInteger n;
    if (!ParseInteger(field.substr(0, field.find('/')), n)) return StatementFault::ReferenceNotNumber;
    records.Corners.push_back(records.Reference(ReferenceOf(n)));
  }
  if (records.Corners.size() == firstCorner) return StatementFault::FaceWithoutVertex;
  records.EndFace(firstCorner);
  return StatementFault::None;
}

// The common forms, read without copying or checking a field twice: a vertex of three plain numbers and
// a face of plain references. Each returns false, having stored nothing, when the statement is anything
// else (signs in odd places, other characters, numbers out of range, too many vertices); ReadVertex and
// ReadFace then apply the full rules to it, faults included. Whatever these accept, those accept with the
// same values: the fields here are runs of number characters, which trimming cannot touch.

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

const char* SkipSeparators(const char* p, const char* end) {
  while (p != end && IsFieldSeparator(*p)) ++p;
  return p;
}

const char* FieldEnd(const char* p, const char* end) {
  while (p != end && !IsFieldSeparator(*p)) ++p;
  return p;
}

// A number with ParseFloat's syntax at `first`, ending at `end` or at a field separator: the end of its
// text, or nullptr when there is none. The conversion takes no plus sign and would take "inf" and
// "nan", so a sign and a digit or full stop after it are checked here; it never reads a separator, so
// the number it reads is the whole field exactly when a separator or the end follows it.
const char* ParsePlainFloat(const char* first, const char* end, float& value) {
  const char* p = first != end && *first == '+' ? first + 1 : first;
  const char* body = p != end && *p == '-' && p == first ? p + 1 : p;
  if (body == end || !(IsDigit(*body) || *body == '.')) return nullptr;
  const char* stop = ConvertShortDecimal(p, end, value);
  if (stop == nullptr) {
    const auto [fullStop, error] = std::from_chars(p, end, value);
    if (error != std::errc()) return nullptr;
    stop = fullStop;
  }
  if (stop != end && !IsFieldSeparator(*stop)) return nullptr;
  return stop;
}

bool ReadPlainVertex(const char* p, const char* end, Records& records) {
  Vec3 v;
  for (float* coordinate : {&v.x, &v.y, &v.z}) {
    p = ParsePlainFloat(SkipSeparators(p, end), end, *coordinate);
    if (p == nullptr) return false;
  }
  if (records.Vertices.size() == kMaxVertices) return false;
  records.Vertices.push_back(v);
  return true;
}

// A reference of at most nine digits with an optional sign, which cannot overflow: the end of its text,
// or nullptr. Longer ones are left to ReadFace. Bytes up to `readable` may be looked at: past `end` a line
// feed follows, which no run of digits crosses.
const char* ParsePlainReference(const char* p, const char* end, const char* readable, int32_t& n) {
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  uint32_t value = 0;
  const int shortDigits = ReadShortDigits(p, readable, value);
  if (shortDigits == 0) return nullptr;
  if (shortDigits > 0) {
    p += shortDigits;  // a byte that is not a digit follows
  } else {
    const char* const digits = p;
    while (p != end && p - digits < 9 && IsDigit(*p)) value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    if (p == digits || (p != end && IsDigit(*p))) return nullptr;
  }
  n = negative ? -static_cast<int32_t>(value) : static_cast<int32_t>(value);
  return p;
}

bool ReadPlainFace(const char* p, const char* end, const char* readable, Records& records) {
  const size_t firstCorner = records.Corners.size();
  for (p = SkipSeparators(p, end); p != end; p = SkipSeparators(p, end)) {
    int32_t n = 0;
    const char* stop = ParsePlainReference(p, end, readable, n);
    // The reference must be the whole text before the field's first '/'.
    if (stop == nullptr || !(stop == end || IsFieldSeparator(*stop) || *stop == '/')) {
      records.DropCorners(firstCorner);
      return false;
    }
    records.Corners.push_back(records.Reference(n));
    p = FieldEnd(stop, end);
  }
  if (records.Corners.size() == firstCorner) return false;
  records.EndFace(firstCorner);
  return true;
}

// Makes the meshes from the group statements, once the faces are read: a group statement closes the mesh
// of the faces read since the last closing, if there are any, and names the next one. After a complete
// parse the faces since the last closing form the last mesh, even when there are none, and a file that
// no group statement split after a face is one mesh of its own name; after a failure they form none.
void MakeMeshes(Records& records, bool complete) {
  std::string name;  // of the latest group statement; faces before the first one have the empty name
  size_t firstPendingFace = 0;
  const auto closeMesh = [&](size_t faces) {
    records.Meshes.push_back({name, firstPendingFace, faces});
    firstPendingFace = faces;
  };
  for (const GroupStart& group : records.Groups) {
    if (group.Faces > firstPendingFace) closeMesh(group.Faces);
    name = group.Name;
  }
  if (!complete) return;
  if (records.Meshes.empty()) name = kUniqueMeshName;
  closeMesh(records.FaceCount());
}

// `line` holds a statement of kind `kind`: its keyword and a separator, then the arguments. Bytes after
// it may be looked at up to `readable`.
StatementFault ReadStatement(Statement kind, std::string_view line, const char* readable, Records& records) {
  const char* const end = line.data() + line.size();
  switch (kind) {
    case Statement::Vertex:
      if (ReadPlainVertex(line.data() + 2, end, records)) return StatementFault::None;
      return ReadVertex(Trim(line.substr(2)), records);
    case Statement::Face:
      if (ReadPlainFace(line.data() + 2, end, readable, records)) return StatementFault::None;
      return ReadFace(Trim(line.substr(2)), records);
    case Statement::Group:
      records.AddGroup(records.FaceCount(), Trim(line.substr(2)));
      break;
    case Statement::Other:
      break;
  }
  return StatementFault::None;
}

// The vertex and face statements of a text, counted by their keywords at the starts of lines.
struct StatementCount {
  size_t vertices = 0;
  size_t faces = 0;
};

// 16 bytes, compared and counted all at once.
using ByteLanes = unsigned char __attribute__((vector_size(16)));

ByteLanes LoadLanes(const unsigned char* bytes) {
  ByteLanes lanes;
  std::memcpy(&lanes, bytes, sizeof lanes);
  return lanes;
}

// Whether the byte at `bytes`, and at each of the 15 after it, is a line feed followed by a vertex
// (resp. face) keyword and a separator: 0xFF in the lane where it is, 0 elsewhere.
struct StatementLanes {
  ByteLanes vertices;
  ByteLanes faces;
};

StatementLanes StatementsAt(const unsigned char* bytes) {
  const ByteLanes feed = LoadLanes(bytes);
  const ByteLanes keyword = LoadLanes(bytes + 1) | 0x20;  // bit 5 makes 'V' 'v' and 'F' 'f', nothing else
  const ByteLanes separator = LoadLanes(bytes + 2);
  const ByteLanes start =
      reinterpret_cast<ByteLanes>((feed == '\n') & ((separator == ' ') | (separator == '\t')));
  return {start & reinterpret_cast<ByteLanes>(keyword == 'v'),
          start & reinterpret_cast<ByteLanes>(keyword == 'f')};
}

size_t SumLanes(ByteLanes lanes) {
  size_t sum = 0;
  for (size_t i = 0; i < sizeof lanes; ++i) sum += lanes[i];
  return sum;
}

StatementCount CountStatements(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  StatementCount count;
  const auto countLine = [&](std::string_view line) {
    const Statement kind = KindOf(line);
    count.vertices += kind == Statement::Vertex;
    count.faces += kind == Statement::Face;
  };
  countLine(text);
  // A line feed at byte i starts a statement when bytes i + 1 and i + 2 exist; lanes of 16 such bytes are
  // counted in 8-bit counters, 255 lanes at a time.
  const size_t feeds = text.size() < 2 ? 0 : text.size() - 2;
  constexpr size_t kLanes = sizeof(ByteLanes);
  constexpr size_t kRounds = 255;
  size_t i = 0;
  while (i + kLanes <= feeds) {
    ByteLanes vertices{}, faces{};
    for (size_t round = 0; round < kRounds && i + kLanes <= feeds; ++round, i += kLanes) {
      const StatementLanes found = StatementsAt(bytes + i);
      vertices -= found.vertices;  // 0xFF is -1
      faces -= found.faces;
    }
    count.vertices += SumLanes(vertices);
    count.faces += SumLanes(faces);
  }
  for (; i < feeds; ++i) {
    if (bytes[i] == '\n') countLine(text.substr(i + 1, 2));
  }
  return count;
}

// Room for the statements counted, so the arrays are filled without moving. Faces are taken as
// triangles; longer ones grow the corner array. The count cannot exceed a third of the text's bytes,
// which bounds the room a hostile text can ask for.
void ReserveRecords(StatementCount count, Records& records) {
  records.Vertices.reserve(count.vertices);
  records.ExpectedFaces = count.faces;
  records.Corners.reserve(count.faces * 3);
}

// How the reading of a text, or of a part of it, ended.
struct PartEnd {
  StatementFault fault = StatementFault::None;
  size_t lines = 0;  // read, the failing one included
};

// Reads every statement of `text` into `records` until the first one that cannot be read.
PartEnd ReadPart(std::string_view text, Records& records) {
  LineReader lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    const Statement kind = KindOf(line);
    if (kind == Statement::Other) continue;
    const StatementFault fault = ReadStatement(kind, line, lines.ReadableEnd(), records);
    if (fault != StatementFault::None) return {fault, lines.LineNumber()};
  }
  return {StatementFault::None, lines.LineNumber()};
}

// Reads the whole text as one part, its arrays sized first.
PartEnd ReadInOnePart(std::string_view text, Records& records) {
  ReserveRecords(CountStatements(text), records);
  return ReadPart(text, records);
}

// Reads the text in two parts at once, the second from byte `split` on (the start of a line), and joins
// them. A failure in the first part leaves the second unread, as reading them in order would. Each part
// counts its own statements; the first makes room for both, so that joining them moves nothing.
PartEnd ReadInTwoParts(std::string_view text, size_t split, Records& records) {
  const std::string_view first = text.substr(0, split);
  const std::string_view second = text.substr(split);
  Records later;
  later.VerticesBeforeKnown = false;
  std::promise<StatementCount> laterCount;
  std::future<StatementCount> laterCounted = laterCount.get_future();
  PartEnd laterEnd;
  std::exception_ptr laterError;
  std::thread reader;
  try {
    reader = std::thread([&] {
      const StatementCount count = CountStatements(second);
      laterCount.set_value(count);
      try {
        ReserveRecords(count, later);
        laterEnd = ReadPart(second, later);
      } catch (...) {
        laterError = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return ReadInOnePart(text, records);  // no thread to be had
  }
  PartEnd end;
  try {
    const StatementCount count = CountStatements(first);
    const StatementCount both = laterCounted.get();
    ReserveRecords({count.vertices + both.vertices, count.faces + both.faces}, records);
    end = ReadPart(first, records);
  } catch (...) {
    reader.join();
    throw;
  }
  reader.join();
  if (end.fault != StatementFault::None) return end;
  if (laterError) std::rethrow_exception(laterError);
  records.Append(later);
  return {laterEnd.fault, end.lines + laterEnd.lines};
}

// The start of the first line that starts at or after byte `from`; 0 when no line does.
size_t LineStartFrom(std::string_view text, size_t from) {
  if (from == 0 || from >= text.size()) return 0;
  if (text[from - 1] == '\n') return from;
  const size_t feed = text.find('\n', from);
  return feed == std::string_view::npos || feed + 1 == text.size() ? 0 : feed + 1;
}

// Where a text this large is split to be read on two threads: the start of the first line past its
// middle; 0 when it is read in one part.
size_t SplitPoint(std::string_view text) {
  if (text.size() < kMinBytesInTwoParts || text.size() > kMaxBytesInTwoParts) return 0;
  if (std::thread::hardware_concurrency() < 2) return 0;
  return LineStartFrom(text, text.size() / 2);
}

// Reads every statement into `records`, in two parts from byte `split` on (0: in one). The first
// statement that cannot be read fails the load and ends the parse.
void ParseStatements(std::string_view text, size_t split, Records& records, ModelState& state) {
  text = TextBeforeEnd(text);
  split = split == 0 ? 0 : LineStartFrom(text, split);
  PartEnd end;
  try {
    end = split == 0 ? ReadInOnePart(text, records) : ReadInTwoParts(text, split, records);
  } catch (...) {
    MakeMeshes(records, false);
    throw;
  }
  MakeMeshes(records, end.fault == StatementFault::None);
  if (end.fault != StatementFault::None)
    RecordLoadFailure(state, std::string(Describe(end.fault)) + " in line " + std::to_string(end.lines));
}

// Counts and bounds take in every vertex and face read, those before a failing statement included.
void CountRecords(const Records& records, ModelState& state) {
  for (const Vec3& v : records.Vertices) WidenModelBounds(state, v);
  state.VertexCount = AddWrapping(state.VertexCount, records.Vertices.size());
  state.PolygonCount = AddWrapping(state.PolygonCount, records.FaceCount());
}

// Reads the file's statements into `records`, and the model's counts and bounds into `state`.
void ParseRecords(std::string_view text, size_t split, Records& records, ModelState& state) {
  try {
    ParseStatements(text, split, records, state);
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
  CountRecords(records, state);
}

// ---------------------------------------------------------------------------------------------------------
// Compiling the lists

void TransformVertices(LargeVector<Vec3>& vertices, const ModelState& state) {
  for (Vec3& v : vertices) v = TransformVertex(state, v);
}

bool NamesKnownVertices(std::span<const uint32_t> corners, size_t vertexCount) {
  for (const uint32_t index : corners) {
    if (index >= vertexCount) return false;
  }
  return true;
}

// Faces name their vertices in no particular order, and a large model's vertices do not fit in the
// caches: the vertices of the face this many faces ahead are fetched while the current one is gathered.
constexpr size_t kPrefetchDistance = 16;

void PrefetchCorners(std::span<const uint32_t> corners, const LargeVector<Vec3>& vertices) {
  for (const uint32_t index : corners) {
    if (index < vertices.size()) __builtin_prefetch(&vertices[index]);
  }
}

// Faces are sent in batches of this many, the normals of a batch computed together.
constexpr size_t kFaceBatch = 64;

// A batch of faces: which of them name only vertices the file has, and of those with three corners or
// more, the first three corners and the normal they give. The other faces' corners are zeros, and
// their normals are not used.
struct FaceBatch {
  size_t first = 0;
  size_t count = 0;
  std::array<bool, kFaceBatch> known;
  std::array<std::array<Vec3, 3>, kFaceBatch> triangles;
  std::array<Vec3, kFaceBatch> normals;
};

void GatherBatch(const Mesh& mesh, const Records& records, FaceBatch& batch) {
  const LargeVector<Vec3>& vertices = records.Vertices;
  for (size_t i = 0; i < batch.count; ++i) {
    const size_t face = batch.first + i;
    if (face + kPrefetchDistance < mesh.EndFace)
      PrefetchCorners(records.CornersOf(face + kPrefetchDistance), vertices);
    const std::span<const uint32_t> corners = records.CornersOf(face);
    batch.known[i] = NamesKnownVertices(corners, vertices.size());
    batch.triangles[i] =
        batch.known[i] && corners.size() >= 3
            ? std::array<Vec3, 3>{vertices[corners[0]], vertices[corners[1]], vertices[corners[2]]}
            : std::array<Vec3, 3>{};
  }
  ComputeFaceNormals(std::span(batch.triangles).first(batch.count), kNormalLength,
                     std::span(batch.normals).first(batch.count));
}

// Finds the batches of every mesh, numbered in the order they are sent: batch after batch of a mesh,
// mesh after mesh. A mesh of n faces has ceil(n / kFaceBatch) of them.
class BatchWalk {
 public:
  explicit BatchWalk(const std::vector<Mesh>& meshes) : meshes_(meshes) {}

  // Sets the faces of batch `k` in `batch` and gives its mesh; nullptr when there is no batch k. Each
  // call asks for a later batch than the one before.
  const Mesh* Seek(size_t k, FaceBatch& batch) {
    for (; mesh_ < meshes_.size(); ++mesh_) {
      const Mesh& mesh = meshes_[mesh_];
      const size_t batches = (mesh.EndFace - mesh.FirstFace + kFaceBatch - 1) / kFaceBatch;
      if (k < meshStart_ + batches) {
        batch.first = mesh.FirstFace + (k - meshStart_) * kFaceBatch;
        batch.count = std::min(kFaceBatch, mesh.EndFace - batch.first);
        return &mesh;
      }
      meshStart_ += batches;
    }
    return nullptr;
  }

 private:
  const std::vector<Mesh>& meshes_;
  size_t mesh_ = 0;
  size_t meshStart_ = 0;  // the number of mesh_'s first batch
};

// The gathered batches, in the order they are sent. Where a second thread can be had and it is wanted,
// that helper gathers the batches ahead of the sending. This thread gathers a batch itself when the
// helper has not claimed it yet, and gathers the next unclaimed one while the helper is not far ahead,
// so that the two share the gathering as their speeds allow and seldom wait for each other.
class GatheredBatches {
 public:
  GatheredBatches(const Records& records, bool gatherAhead)
      : records_(records), walk_(records.Meshes), helperWalk_(records.Meshes) {
    if (!gatherAhead) return;
    try {
      helper_ = std::thread([this] { Help(); });
    } catch (const std::system_error&) {
      // no thread to be had: this one gathers every batch
    }
  }
  ~GatheredBatches() {
    if (!helper_.joinable()) return;
    stop_.store(true, std::memory_order_relaxed);
    helper_.join();
  }
  GatheredBatches(const GatheredBatches&) = delete;
  GatheredBatches& operator=(const GatheredBatches&) = delete;

  // The next batch, which must exist; valid until the following call.
  const FaceBatch& Next() {
    const size_t k = taken_++;
    Slot& slot = slots_[k % kSlots];
    if (!helper_.joinable()) {
      GatherInto(k, slot.batch, walk_);
      return slot.batch;
    }
    // The batches before this one are sent: their slots may be gathered into again.
    sent_.store(k, std::memory_order_release);
    if (size_t unclaimed = k; claimed_.compare_exchange_strong(unclaimed, k + 1, std::memory_order_acq_rel)) {
      GatherInto(k, slot.batch, walk_);
      return slot.batch;
    }
    // The helper has this one. While it is not far ahead, this thread takes the next one meanwhile; its
    // slot is free, as it comes fewer than kSlots after this one.
    if (size_t next = claimed_.load(std::memory_order_acquire);
        next - k < kLead && claimed_.compare_exchange_strong(next, next + 1, std::memory_order_acq_rel)) {
      Slot& ahead = slots_[next % kSlots];
      if (GatherInto(next, ahead.batch, walk_)) ahead.gathered.store(next + 1, std::memory_order_release);
    }
    WaitUntil([&] { return slot.gathered.load(std::memory_order_acquire) == k + 1; });
    return slot.batch;
  }

 private:
  // Batches under way at most: gathered and not yet sent.
  static constexpr size_t kSlots = 16;
  // How far ahead of the sending the helper is to be at least; closer, this thread gathers too.
  static constexpr size_t kLead = 4;
  static_assert(kLead < kSlots);
  // Tries before a waiting thread gives up its core: the other one is usually about to get there.
  static constexpr int kSpins = 256;

  struct Slot {
    FaceBatch batch;
    std::atomic<size_t> gathered{0};  // once batch k is gathered into it by whichever thread: k + 1
  };

  template <typename Ready>
  static void WaitUntil(Ready&& ready) {
    for (int tries = 0; !ready(); ++tries) {
      if (tries >= kSpins) std::this_thread::yield();
    }
  }

  bool GatherInto(size_t k, FaceBatch& batch, BatchWalk& walk) {
    const Mesh* mesh = walk.Seek(k, batch);
    if (mesh == nullptr) return false;
    GatherBatch(*mesh, records_, batch);
    return true;
  }

  // The helper: claims the next batch that nobody has claimed, once its slot is free, and gathers it.
  void Help() noexcept {
    for (;;) {
      size_t k = 0;
      WaitUntil([&] {
        // Read in this order, k is at least `sent`: no batch is sent before it is claimed.
        const size_t sent = sent_.load(std::memory_order_acquire);
        k = claimed_.load(std::memory_order_acquire);
        return stop_.load(std::memory_order_relaxed) || k - sent < kSlots;
      });
      if (stop_.load(std::memory_order_relaxed)) return;
      if (!claimed_.compare_exchange_strong(k, k + 1, std::memory_order_acq_rel))
        continue;  // the sending thread took it
      Slot& slot = slots_[k % kSlots];
      if (!GatherInto(k, slot.batch, helperWalk_)) return;  // every batch is claimed
      slot.gathered.store(k + 1, std::memory_order_release);
    }
  }

  const Records& records_;
  BatchWalk walk_;        // for the batches this thread gathers
  BatchWalk helperWalk_;  // for the helper's
  std::array<Slot, kSlots> slots_;
  std::atomic<size_t> claimed_{0};  // batches claimed by either thread, from the first on
  std::atomic<size_t> sent_{0};     // batches sent, from the first on
  std::atomic<bool> stop_{false};
  size_t taken_ = 0;  // batches handed out
  std::thread helper_;
};

// One polygon per face, `batches` giving the mesh's batches in turn. A face that names a vertex the file
// does not have is left out whole: nothing outside the vertex list is ever read. The vertices are
// centred and scaled already.
void SendFaces(const Mesh& mesh, const Records& records, GatheredBatches& batches,
               ListPrimitives& primitives) {
  const LargeVector<Vec3>& vertices = records.Vertices;
  for (size_t first = mesh.FirstFace; first < mesh.EndFace; first += kFaceBatch) {
    const FaceBatch& batch = batches.Next();
    for (size_t i = 0; i < batch.count; ++i) {
      if (!batch.known[i]) continue;
      const std::span<const uint32_t> corners = records.CornersOf(batch.first + i);
      if (corners.size() == 3) {
        primitives.Polygon(batch.normals[i], batch.triangles[i]);
      } else {
        primitives.Polygon(batch.normals[i], corners.size(), [&](size_t k) { return vertices[corners[k]]; });
      }
    }
  }
}

// One list per mesh; the faces are gathered on a second thread when `gatherAhead` says so.
void BuildOBJLists(Records& records, ModelState& state, ListSink& sink, bool gatherAhead) {
  // Each vertex is centred and scaled once, however many faces share it.
  TransformVertices(records.Vertices, state);
  GatheredBatches batches(records, gatherAhead);
  BuildNamedLists(records.Meshes, state, sink, [&](const Mesh& mesh, ListPrimitives& primitives) {
    SendFaces(mesh, records, batches, primitives);
  });
}

// ---------------------------------------------------------------------------------------------------------
// The probe

enum class ProbeAnswer { Yes, No, ReadMore };

bool IsVertexLine(std::string_view line) {
  return line.size() >= 2 && line[0] == 'v' && IsFieldSeparator(line[1]);
}

// Looks for a vertex statement in `start`, the first bytes of a file; `wholeFile` says they are all of
// it. A line cut off by the end of `start` that already shows its first two characters is decided too.
ProbeAnswer FindVertexLine(std::string_view start, bool wholeFile) {
  LineReader lines(start);
  std::string_view line;
  while (lines.Next(line)) {
    if (IsVertexLine(line)) return ProbeAnswer::Yes;
  }
  return wholeFile ? ProbeAnswer::No : ProbeAnswer::ReadMore;
}

size_t NextProbeRead(size_t read) {
  return read > std::numeric_limits<size_t>::max() / kProbeReadGrowth ? std::numeric_limits<size_t>::max()
                                                                      : read * kProbeReadGrowth;
}

// Looks for a vertex statement in ever longer starts of a text, `startOf(n)` giving up to its first n
// bytes: a file on disk is read from the beginning each time, and growing the start fourfold keeps the
// bytes read for a file without any vertex statement below one and a half times its size. A text in memory
// is looked at as far, and no further, so that a long one is not scanned whole for its line ends.
template <typename StartOf>
bool FindVertexLineInStarts(StartOf&& startOf) {
  for (size_t want = kFirstProbeRead;; want = NextProbeRead(want)) {
    const auto start = startOf(want);
    const std::string_view text(start.data(), start.size());
    const ProbeAnswer answer = FindVertexLine(text, text.size() < want);
    if (answer != ProbeAnswer::ReadMore) return answer == ProbeAnswer::Yes;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries

bool IsValidOBJ(const std::string& path, ModelState& state) {
  return ProbeFile(state, [&path] {
    return FindVertexLineInStarts([&path](size_t want) { return ReadFileStart(path, want); });
  });
}

bool IsOBJContent(std::string_view data) {
  return FindVertexLineInStarts([data](size_t want) { return data.substr(0, want); });
}

void LoadModelOBJ(const std::string& path, ModelState& state, ListSink& sink) {
  LoadFileInSteps(path, state, sink, LoadModelOBJFromMemory);
}

void ParseOBJFromMemory(std::string_view data, ModelState& state) {
  ParseInSteps<Records>(data, state, [](std::string_view text, Records& records, ModelState& parsed) {
    ParseRecords(text, SplitPoint(text), records, parsed);
  });
}

void LoadModelOBJFromMemory(std::string_view data, ModelState& state, ListSink& sink) {
  LoadModelOBJFromMemoryInTwoParts(data, SplitPoint(data), state, sink);
}

void LoadModelOBJFromMemoryInTwoParts(std::string_view data, size_t split, ModelState& state,
                                      ListSink& sink) {
  LoadInSteps<Records>(
      data, state, sink,
      [split](std::string_view text, Records& records, ModelState& parsed) {
        ParseRecords(text, split, records, parsed);
      },
      [split](Records& records, ModelState& parsed, ListSink& lists) {
        BuildOBJLists(records, parsed, lists, split != 0);
      });
}

}  // namespace quorvi
