// The OBJ reader. A quick count of the statements sizes the arrays; then the text is read in one pass,
// line by line, straight from the buffer: vertices go to one array, the vertex indices of all faces to
// another, group statements to a third, which makes the meshes (ranges of faces) once every face is read.
// References are checked against the vertex list only when the lists are compiled, so a face may name a
// vertex that the file defines further down. A large text is read as two halves on two threads, joined
// into what one pass would have read.
//
// This file is the reader; what makes it fast lives beside it, each part with the rule it must keep and
// the test (tests/test_FormatOBJ.cpp) that guards it:
// - ObjRecords.*, ObjSyntax.h: the records a text is read into, how a reading ended, and the keywords
//   and field separators that every part shares.
// - ObjFastStatements.h: the common forms of vertex and face statements, read straight from the buffer.
//   Whatever they accept, the full rules (ReadVertex, ReadFace) accept with the same values; anything
//   else they leave, having stored nothing, to the full rules. Guarded by LoadModelOBJ.VertexFields,
//   LoadModelOBJ.FaceFieldsTakeTheTextBeforeTheFirstSlash and LoadModelOBJ.EveryCorruptedByteLoadsSafely.
// - ObjStatementCount.*: the vertex and face statements counted 16 bytes at a time to size the arrays.
//   It counts exactly the lines KindOf takes for vertices and faces (never more: the count bounds the room
//   a hostile text can ask for). Guarded by OBJStatementCount.CountsWhatLookingAtEveryLineCounts.
// - ObjTwoPartRead.*: texts of 1 MiB and more read as two halves on two threads. The two-part read gives
//   exactly the records, failure and line number of the one-part read, hence the same calls. Guarded by
//   LoadModelOBJ.ReadingInTwoPartsGivesWhatReadingInOneGives (every split of its texts).
// - ObjFaceBatches.*: the corners and normals of the faces gathered in batches, on a helper thread ahead
//   of the sending when the text was read in two parts. The batches come in send order, each holding what
//   gathering it on the sending thread gives, and no batch is gathered into memory that a batch not yet
//   sent still holds. Guarded by LoadModelOBJ.FacesGatheredOnASecondThreadAreSentAsOneThreadSendsThem,
//   also under ThreadSanitizer.
#include "FormatOBJ.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "FileReading.h"
#include "LineReader.h"
#include "ListCompile.h"
#include "Numbers.h"
#include "ObjFaceBatches.h"
#include "ObjFastStatements.h"
#include "ObjRecords.h"
#include "ObjSyntax.h"
#include "ObjTwoPartRead.h"
#include "ReaderSteps.h"
#include "Text.h"

namespace quorvi {

namespace {

using namespace obj;  // the reader's records and the mechanisms that make it fast

// ---------------------------------------------------------------------------------------------------------
// Limits and names

// The probe reads the file's start, and reads a longer start only when that held no vertex statement:
// the catalogue probes every file of a directory, and a vertex statement is almost always near the top,
// so the first read is one page: a small model is not read whole to find its first line.
constexpr size_t kFirstProbeRead = size_t{1} << 12;
constexpr size_t kProbeReadGrowth = 4;

// The one mesh of a file whose faces no group statement splits.
constexpr std::string_view kUniqueMeshName = "Unique Mesh";

// ---------------------------------------------------------------------------------------------------------
// Statements and fields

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

// Reads every statement into `records`, in two parts from byte `split` on (0: in one). The first
// statement that cannot be read fails the load and ends the parse.
void ParseStatements(std::string_view text, size_t split, Records& records, ModelState& state) {
  text = TextBeforeEnd(text);
  PartProgress progress;
  if (state.Progress.Watching())
    progress = [&state](size_t read, size_t of) { state.Progress.Parsed(read, of); };
  PartEnd end;
  try {
    end = ReadInParts(text, split, records, ReadPart, progress);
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
  WidenModelBoundsByEach(state, records.Vertices);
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
        BuildFaceLists(records, parsed, lists, split != 0);
      });
}

}  // namespace quorvi
