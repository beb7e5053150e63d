#include "ObjTwoPartRead.h"

#include <exception>
#include <future>
#include <system_error>
#include <thread>

#include "ObjStatementCount.h"

namespace quorvi::obj {

namespace {

// Texts of this size and more are read in two parts at once, on two threads where there are two cores.
constexpr size_t kMinBytesInTwoParts = size_t{1} << 20;
// Each part checks the vertex limit on its own; below this size (a vertex statement takes at least eight
// bytes) no text can hold more vertices than the limit, so no check is lost.
constexpr size_t kMaxBytesInTwoParts = size_t{16} << 30;

// Room for the statements counted, so the arrays are filled without moving. Faces are taken as
// triangles; longer ones grow the corner array. The count cannot exceed a third of the text's bytes,
// which bounds the room a hostile text can ask for.
void ReserveRecords(StatementCount count, Records& records) {
  records.Vertices.reserve(count.vertices);
  records.ExpectedFaces = count.faces;
  records.Corners.reserve(count.faces * 3);
}

// Between two tellings of the progress the calling thread reads about this much of its part.
constexpr size_t kProgressSlice = size_t{4} << 20;

// The start of the first line that starts at or after byte `from`; 0 when no line does.
size_t LineStartFrom(std::string_view text, size_t from) {
  if (from == 0 || from >= text.size()) return 0;
  if (text[from - 1] == '\n') return from;
  const size_t feed = text.find('\n', from);
  return feed == std::string_view::npos || feed + 1 == text.size() ? 0 : feed + 1;
}

// Reads `part` with `readPart`; given `progress`, in slices that end at line ends, each read on from
// where the one before ended into the same records, telling `progress` after each. The lines are counted
// across the slices, so the records and the ending are those of reading the part at once.
PartEnd ReadTellingProgress(std::string_view part, Records& records, PartReader readPart,
                            const PartProgress& progress) {
  if (!progress) return readPart(part, records);
  size_t lines = 0;
  for (size_t start = 0;;) {
    size_t end = LineStartFrom(part, start + kProgressSlice);
    if (end == 0) end = part.size();
    const PartEnd slice = readPart(part.substr(start, end - start), records);
    lines += slice.lines;
    if (slice.fault != StatementFault::None || end == part.size()) return {slice.fault, lines};
    progress(end, part.size());
    start = end;
  }
}

// Reads the whole text as one part, its arrays sized first.
PartEnd ReadInOnePart(std::string_view text, Records& records, PartReader readPart,
                      const PartProgress& progress) {
  ReserveRecords(CountStatements(text), records);
  return ReadTellingProgress(text, records, readPart, progress);
}

// Reads the text in two parts at once, the second from byte `split` on (the start of a line), and joins
// them. A failure in the first part leaves the second unread, as reading them in order would. Each part
// counts its own statements; the first makes room for both, so that joining them moves nothing.
PartEnd ReadInTwoParts(std::string_view text, size_t split, Records& records, PartReader readPart,
                       const PartProgress& progress) {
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
        laterEnd = readPart(second, later);
      } catch (...) {
        laterError = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return ReadInOnePart(text, records, readPart, progress);  // no thread to be had
  }
  PartEnd end;
  try {
    const StatementCount count = CountStatements(first);
    const StatementCount both = laterCounted.get();
    ReserveRecords({count.vertices + both.vertices, count.faces + both.faces}, records);
    end = ReadTellingProgress(first, records, readPart, progress);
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

}  // namespace

size_t SplitPoint(std::string_view text) {
  if (text.size() < kMinBytesInTwoParts || text.size() > kMaxBytesInTwoParts) return 0;
  if (std::thread::hardware_concurrency() < 2) return 0;
  return LineStartFrom(text, text.size() / 2);
}

PartEnd ReadInParts(std::string_view text, size_t split, Records& records, PartReader readPart,
                    const PartProgress& progress) {
  split = split == 0 ? 0 : LineStartFrom(text, split);
  return split == 0 ? ReadInOnePart(text, records, readPart, progress)
                    : ReadInTwoParts(text, split, records, readPart, progress);
}

}  // namespace quorvi::obj
