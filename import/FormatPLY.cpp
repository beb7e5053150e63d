// The PLY reader. The header is read first (PlyHeader.*) and planned: which element holds the vertices,
// which the faces, and what each property of their rows is used for. The body is then read element after
// element in the header's order, from text or binary values alike (PlyValues.h). Vertices and faces go into
// the OBJ reader's records and are compiled by its face batches (ObjFaceBatches.*), which compute every
// face's normal from its first three corners.
//
// Every count is a claim: room is made for no more rows than the bytes left can hold (a row takes at least
// LeastRowSize bytes), and a row the body ends inside is a fault with its place.
#include "FormatPLY.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "CacheLine.h"
#include "ListCompile.h"
#include "ObjFaceBatches.h"
#include "ObjRecords.h"
#include "PlyBodySplit.h"
#include "PlyHeader.h"
#include "PlyValues.h"
#include "ReaderSteps.h"

namespace quorvi {

namespace {

using obj::Records;
using namespace ply;

// ---------------------------------------------------------------------------------------------------------
// Names and limits

constexpr std::string_view kVertexElement = "vertex";
constexpr std::string_view kFaceElement = "face";
constexpr std::array<std::string_view, 2> kIndexListNames = {"vertex_indices", "vertex_index"};
// The mesh of a load from memory that was given no file name.
constexpr std::string_view kUnnamedMesh = "Mesh";
// Files this large have their faces gathered on a second thread while the lists are compiled.
constexpr size_t kGatherAheadFrom = size_t{1} << 20;
// Bodies this large are read in two halves at once, where there are two cores.
constexpr size_t kTwoHalvesFrom = size_t{1} << 20;
// Triangle rows are added to the records this many at a time.
constexpr size_t kTrianglesAddedAtOnce = 256;
// A helper reading the second half looks whether it is still wanted once every this many rows.
constexpr uint64_t kRowsBetweenLooks = 4096;

// ---------------------------------------------------------------------------------------------------------
// The plan: what each element and property is read for

enum class Role { Other, Vertices, Faces };
enum class Use : uint8_t { Skip, X, Y, Z, Corners };

struct ElementPlan {
  const Element* element = nullptr;
  Role role = Role::Other;
  std::vector<Use> uses;  // one per property
};

struct Plan {
  std::vector<ElementPlan> elements;
  uint64_t vertexCount = 0;  // of the vertex element, which face indices must stay below
};

// Sets the use of the scalar property named `name`; false when the element has none.
bool MarkScalar(ElementPlan& plan, std::string_view name, Use use) {
  const std::vector<Property>& properties = plan.element->Properties;
  for (size_t k = 0; k < properties.size(); ++k) {
    if (properties[k].Name == name && !properties[k].IsList) {
      plan.uses[k] = use;
      return true;
    }
  }
  return false;
}

// The first list of vertex indices (of integers) is the faces' corners.
bool MarkCorners(ElementPlan& plan) {
  const std::vector<Property>& properties = plan.element->Properties;
  for (size_t k = 0; k < properties.size(); ++k) {
    const Property& p = properties[k];
    const bool named =
        std::find(kIndexListNames.begin(), kIndexListNames.end(), p.Name) != kIndexListNames.end();
    if (named && p.IsList && IsInteger(p.Type)) {
      plan.uses[k] = Use::Corners;
      return true;
    }
  }
  return false;
}

// The first element named "vertex" holds the vertices, the first named "face" the faces; the plan, or why
// the header cannot be read so.
std::optional<HeaderFault> MakePlan(const Header& header, Plan& plan) {
  bool haveVertices = false, haveFaces = false;
  for (const Element& element : header.Elements) {
    ElementPlan planned{&element, Role::Other, std::vector<Use>(element.Properties.size(), Use::Skip)};
    if (element.Name == kVertexElement && !haveVertices) {
      haveVertices = true;
      planned.role = Role::Vertices;
      if (!MarkScalar(planned, "x", Use::X) || !MarkScalar(planned, "y", Use::Y) ||
          !MarkScalar(planned, "z", Use::Z)) {
        return HeaderFault{"the vertex element has no x, y and z", element.HeaderLine};
      }
      if (element.Count > obj::kMaxVertices)
        return HeaderFault{"more vertices than 32-bit indices can name", element.HeaderLine};
      plan.vertexCount = element.Count;
    } else if (element.Name == kFaceElement && !haveFaces) {
      haveFaces = true;
      planned.role = Role::Faces;
      if (!MarkCorners(planned))
        return HeaderFault{"the face element has no list of vertex indices", element.HeaderLine};
    }
    plan.elements.push_back(std::move(planned));
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// Reading the body

// Why a row could not be read, beyond what its values tell.
enum class RowFault { None, NegativeCount, IndexOutside };

template <typename Values>
class BodyReader {
 public:
  BodyReader(Values& values, Encoding body, const Plan& plan, Records& records)
      : values_(values), body_(body), plan_(plan), records_(records) {}

  // Reads the rows from `from` up to `until` (the body's end by default); false at the first row that
  // cannot be read, which Describe then tells of. Given `wanted`, it also stops, false, soon after
  // `wanted` turns false, with nothing to tell.
  bool ReadElements(RowPlace from, std::optional<RowPlace> until = std::nullopt,
                    const std::atomic<bool>* wanted = nullptr) {
    const RowPlace end = until.value_or(RowPlace{plan_.elements.size(), 0});
    for (size_t e = from.element; e < plan_.elements.size() && e <= end.element; ++e) {
      const ElementPlan& element = plan_.elements[e];
      const uint64_t first = e == from.element ? from.row : 0;
      const uint64_t last = e == end.element ? end.row : element.element->Count;
      if (first < last && !ReadElement(element, first, last, wanted)) return false;
    }
    return true;
  }

  std::string Describe(std::string_view data) const {
    std::string reason;
    switch (rowFault_) {
      case RowFault::NegativeCount:
        reason = "a list with a negative count";
        break;
      case RowFault::IndexOutside:
        reason = "vertex index " + std::to_string(badIndex_) + " outside the " +
                 std::to_string(plan_.vertexCount) + " vertices";
        break;
      case RowFault::None:
        reason = DescribeValueFault(values_.Fault());
        break;
    }
    const Element& element = *failedElement_->element;
    reason += " in row " + std::to_string(failedRow_ + 1) + " of " + std::to_string(element.Count) +
              " of element " + element.Name;
    const size_t at = values_.Position();
    if constexpr (Values::kBinary) {
      return reason + " at byte " + std::to_string(at);
    } else {
      return reason + " in line " +
             std::to_string(1 + static_cast<size_t>(std::count(data.begin(), data.begin() + at, '\n')));
    }
  }

 private:
  static std::string DescribeValueFault(ValueFault fault) {
    switch (fault) {
      case ValueFault::NotANumber:
        return "a value that is not a number";
      case ValueFault::NotAWholeNumber:
        return "a list count or vertex index that is not a whole number";
      case ValueFault::FileEnds:
      case ValueFault::None:
        break;
    }
    return "the file ends early";
  }

  // Whether a reader given `wanted` is to stop before `row`: it looks once every kRowsBetweenLooks rows.
  static bool Unwanted(uint64_t row, const std::atomic<bool>* wanted) {
    return wanted != nullptr && row % kRowsBetweenLooks == 0 && !wanted->load(std::memory_order_relaxed);
  }

  // Reads rows [first, last) of `element`, having made room for every row from `first` on that the
  // bytes left can hold.
  bool ReadElement(const ElementPlan& element, uint64_t first, uint64_t last,
                   const std::atomic<bool>* wanted) {
    // Rows of no property take no byte: there is nothing to read, however many there are.
    if (element.uses.empty()) return true;
    const uint64_t fits = values_.Remaining() / element.element->LeastRowSize(body_);
    const size_t rows = static_cast<size_t>(std::min(element.element->Count - first, fits));
    if (element.role == Role::Vertices) records_.Vertices.reserve(records_.Vertices.size() + rows);
    if (element.role == Role::Faces) {
      records_.ExpectedFaces = rows;
      records_.Corners.reserve(records_.Corners.size() + 3 * rows);
    }
    if constexpr (Values::kBinary) {
      if (element.role == Role::Vertices && element.element->FixedRowSize())
        return ReadFixedVertices(element, *element.element->FixedRowSize(), first, last);
    }
    if (element.role == Role::Faces && element.element->Properties.size() == 1)
      return ReadIndexListFaces(element, first, last, wanted);
    for (uint64_t row = first; row < last; ++row) {
      if (Unwanted(row, wanted)) return false;
      if (!ReadRow(element)) return Failed(element, row);
    }
    return true;
  }

  bool Failed(const ElementPlan& element, uint64_t row) {
    failedElement_ = &element;
    failedRow_ = row;
    return false;
  }

  // Binary vertex rows of one size: each row is taken whole and x, y and z read at their places in it.
  bool ReadFixedVertices(const ElementPlan& element, size_t rowSize, uint64_t first, uint64_t last) {
    struct Coordinate {
      size_t offset = 0;
      Scalar type = Scalar::Float32;
    };
    std::array<Coordinate, 3> at;
    size_t offset = 0;
    const std::vector<Property>& properties = element.element->Properties;
    for (size_t k = 0; k < properties.size(); ++k) {
      const Use use = element.uses[k];
      if (use == Use::X || use == Use::Y || use == Use::Z)
        at[static_cast<size_t>(use) - static_cast<size_t>(Use::X)] = {offset, properties[k].Type};
      offset += SizeOf(properties[k].Type);
    }
    for (uint64_t row = first; row < last; ++row) {
      const char* bytes = values_.Block(1, rowSize);
      if (bytes == nullptr) return Failed(element, row);
      records_.Vertices.push_back({Values::FloatAt(at[0].type, bytes + at[0].offset),
                                   Values::FloatAt(at[1].type, bytes + at[1].offset),
                                   Values::FloatAt(at[2].type, bytes + at[2].offset)});
    }
    return true;
  }

  // Faces whose rows hold their index list alone, most of them triangles as a rule: a triangle of indices
  // that name vertices is taken whole, any other row read as ReadRow reads it. The triangles are gathered
  // here and added to the records many at a time; any other row, the end and a stop add those before them
  // first.
  bool ReadIndexListFaces(const ElementPlan& element, uint64_t first, uint64_t last,
                          const std::atomic<bool>* wanted) {
    const Property& list = element.element->Properties[0];
    std::array<uint32_t, 3 * kTrianglesAddedAtOnce> triangles;
    size_t gathered = 0;
    const auto addGathered = [&] {
      records_.AddTriangles(std::span(triangles).first(gathered));
      gathered = 0;
    };
    for (uint64_t row = first; row < last; ++row) {
      if (Unwanted(row, wanted)) {
        addGathered();
        return false;
      }
      if (TakeTriangle(list, std::span<uint32_t, 3>(triangles.data() + gathered, 3))) {
        gathered += 3;
        if (gathered == triangles.size()) addGathered();
        continue;
      }
      addGathered();
      if (!ReadRow(element)) return Failed(element, row);
    }
    addGathered();
    return true;
  }

  // The next row's corners, the row passed, when it is a triangle of indices that name vertices; false,
  // nothing moved, for any other row.
  [[gnu::always_inline]] bool TakeTriangle(const Property& list, std::span<uint32_t, 3> corners) {
    const auto names = [this](int64_t index) { return static_cast<uint64_t>(index) < plan_.vertexCount; };
    int64_t count = 0, a = 0, b = 0, c = 0;
    if constexpr (Values::kBinary) {
      const size_t countSize = SizeOf(list.CountType);
      const size_t indexSize = SizeOf(list.Type);
      const size_t triangleSize = countSize + 3 * indexSize;
      const char* bytes = values_.Peek(triangleSize);
      if (bytes == nullptr || Values::IntegerAt(list.CountType, bytes) != 3) return false;
      a = Values::IntegerAt(list.Type, bytes + countSize);
      b = Values::IntegerAt(list.Type, bytes + countSize + indexSize);
      c = Values::IntegerAt(list.Type, bytes + countSize + 2 * indexSize);
      if (!names(a) || !names(b) || !names(c)) return false;
      values_.Pass(triangleSize);
    } else {
      const Values before = values_;
      if (!values_.Integer(list.CountType, count) || count != 3 || !values_.Integer(list.Type, a) ||
          !values_.Integer(list.Type, b) || !values_.Integer(list.Type, c) || !names(a) || !names(b) ||
          !names(c)) {
        values_ = before;
        return false;
      }
    }
    corners[0] = static_cast<uint32_t>(a);
    corners[1] = static_cast<uint32_t>(b);
    corners[2] = static_cast<uint32_t>(c);
    return true;
  }

  [[gnu::always_inline]] bool ReadRow(const ElementPlan& element) {
    switch (element.role) {
      case Role::Vertices:
        return ReadVertex(element);
      case Role::Faces:
        return ReadFace(element);
      case Role::Other:
        break;
    }
    const std::vector<Property>& properties = element.element->Properties;
    for (const Property& property : properties) {
      if (!SkipProperty(property)) return false;
    }
    return true;
  }

  [[gnu::always_inline]] bool ReadVertex(const ElementPlan& element) {
    const std::vector<Property>& properties = element.element->Properties;
    Vec3 v;
    for (size_t k = 0; k < properties.size(); ++k) {
      const Property& property = properties[k];
      bool read = true;
      switch (element.uses[k]) {
        case Use::X:
          read = values_.Float(property.Type, v.x);
          break;
        case Use::Y:
          read = values_.Float(property.Type, v.y);
          break;
        case Use::Z:
          read = values_.Float(property.Type, v.z);
          break;
        case Use::Skip:
        case Use::Corners:
          read = SkipProperty(property);
          break;
      }
      if (!read) return false;
    }
    records_.Vertices.push_back(v);
    return true;
  }

  [[gnu::always_inline]] bool ReadFace(const ElementPlan& element) {
    const size_t firstCorner = records_.Corners.size();
    if (!ReadFaceProperties(element)) {
      records_.DropCorners(firstCorner);
      return false;
    }
    records_.EndFace(firstCorner);
    return true;
  }

  [[gnu::always_inline]] bool ReadFaceProperties(const ElementPlan& element) {
    const std::vector<Property>& properties = element.element->Properties;
    // Most faces hold their index list alone.
    if (properties.size() == 1) return ReadCorners(properties[0]);
    for (size_t k = 0; k < properties.size(); ++k) {
      const bool read =
          element.uses[k] == Use::Corners ? ReadCorners(properties[k]) : SkipProperty(properties[k]);
      if (!read) return false;
    }
    return true;
  }

  [[gnu::always_inline]] bool ReadCount(const Property& list, int64_t& count) {
    if (!values_.Integer(list.CountType, count)) return false;
    if (count >= 0) return true;
    rowFault_ = RowFault::NegativeCount;
    return false;
  }

  [[gnu::always_inline]] bool ReadCorners(const Property& list) {
    int64_t count = 0;
    if (!ReadCount(list, count)) return false;
    if constexpr (Values::kBinary) {
      // The indices are taken at once and decoded in place.
      const size_t size = SizeOf(list.Type);
      const char* block = values_.Block(static_cast<uint64_t>(count), size);
      if (block == nullptr) return false;
      for (int64_t i = 0; i < count; ++i) {
        if (!AddCorner(Values::IntegerAt(list.Type, block + static_cast<size_t>(i) * size))) return false;
      }
    } else {
      for (int64_t i = 0; i < count; ++i) {
        int64_t index = 0;
        if (!values_.Integer(list.Type, index) || !AddCorner(index)) return false;
      }
    }
    return true;
  }

  [[gnu::always_inline]] bool AddCorner(int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= plan_.vertexCount) {
      rowFault_ = RowFault::IndexOutside;
      badIndex_ = index;
      return false;
    }
    records_.Corners.push_back(static_cast<uint32_t>(index));
    return true;
  }

  [[gnu::always_inline]] bool SkipProperty(const Property& property) {
    if (!property.IsList) return values_.Skip(property.Type);
    int64_t count = 0;
    if (!ReadCount(property, count)) return false;
    if constexpr (Values::kBinary) {
      return values_.Block(static_cast<uint64_t>(count), SizeOf(property.Type)) != nullptr;
    } else {
      for (int64_t i = 0; i < count; ++i) {
        if (!values_.Skip(property.Type)) return false;
      }
      return true;
    }
  }

  Values& values_;
  Encoding body_;
  const Plan& plan_;
  Records& records_;
  RowFault rowFault_ = RowFault::None;
  int64_t badIndex_ = 0;
  const ElementPlan* failedElement_ = nullptr;
  uint64_t failedRow_ = 0;
};

// What one half's reader writes as it reads, on cache lines of its own (an aligned struct is padded to
// whole lines): the two threads move their places in the body for every value.
template <typename Values>
struct alignas(kCacheLine) HalfReader {
  HalfReader(std::string_view data, size_t start, const Header& header, const Plan& plan, Records& into)
      : values(data, start), reader(values, header.Body, plan, into) {}
  Values values;
  BodyReader<Values> reader;
};

// The second half's records, on cache lines of their own.
struct alignas(kCacheLine) LaterRecords {
  Records records;
};

// Where the body of `data` is split to be read on two threads; nullopt when it is read on one.
template <typename Values>
std::optional<BodySplit> SplitOf(std::string_view data, const Header& header, const Plan& plan) {
  if (data.size() - header.BodyStart < kTwoHalvesFrom || std::thread::hardware_concurrency() < 2)
    return std::nullopt;
  if constexpr (Values::kBinary) {
    const auto faces = std::find_if(plan.elements.begin(), plan.elements.end(),
                                    [](const ElementPlan& element) { return element.role == Role::Faces; });
    return GuessBinarySplit(data, header, static_cast<size_t>(faces - plan.elements.begin()));
  } else {
    return GuessTextSplit(data, header);
  }
}

// Reads the body in two halves at once: a helper thread from `split` on into records of its own, this
// thread from the start up to the row `split` names. When that row starts where the guess put it, the
// helper's rows are the ones reading on would have given, and are appended; otherwise they are dropped
// and this thread reads on. A fault in the first half leaves the second unread, as one thread would.
// False, nothing read, when no thread can be had.
template <typename Values>
bool ReadBodyInTwoHalves(std::string_view data, const Header& header, const Plan& plan, BodySplit split,
                         Records& records, ModelState& state) {
  LaterRecords later;
  HalfReader<Values> second(data, split.position, header, plan, later.records);
  const size_t laterStart = second.values.NextValueAt();
  std::atomic<bool> laterWanted{true};
  bool laterRead = false;
  std::exception_ptr laterError;
  std::thread helper;
  try {
    helper = std::thread([&] {
      try {
        laterRead = second.reader.ReadElements(split.place, std::nullopt, &laterWanted);
      } catch (...) {
        laterError = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  HalfReader<Values> first(data, header.BodyStart, header, plan, records);
  bool read = false;
  try {
    read = first.reader.ReadElements({}, split.place);
  } catch (...) {
    laterWanted = false;
    helper.join();
    throw;
  }
  const bool joined = read && first.values.NextValueAt() == laterStart;
  if (!joined) laterWanted = false;
  helper.join();
  if (!read) {
    RecordLoadFailure(state, first.reader.Describe(data));
  } else if (!joined) {
    if (!first.reader.ReadElements(split.place)) RecordLoadFailure(state, first.reader.Describe(data));
  } else {
    if (laterError) std::rethrow_exception(laterError);
    records.Append(later.records);
    if (!laterRead) RecordLoadFailure(state, second.reader.Describe(data));
  }
  return true;
}

template <typename Values>
void ReadBody(std::string_view data, const Header& header, const Plan& plan, Records& records,
              ModelState& state) {
  const std::optional<BodySplit> split = SplitOf<Values>(data, header, plan);
  if (split && ReadBodyInTwoHalves<Values>(data, header, plan, *split, records, state)) return;
  Values values(data, header.BodyStart);
  BodyReader<Values> reader(values, header.Body, plan, records);
  if (!reader.ReadElements({})) RecordLoadFailure(state, reader.Describe(data));
}

// Counts and bounds take in every vertex and face read, those before a fault included.
void CountRecords(const Records& records, ModelState& state) {
  WidenModelBoundsByEach(state, records.Vertices);
  state.VertexCount = AddWrapping(state.VertexCount, records.Vertices.size());
  state.PolygonCount = AddWrapping(state.PolygonCount, records.FaceCount());
}

void ParsePLY(std::string_view data, Records& records, ModelState& state) {
  try {
    const HeaderRead read = ReadHeader(data);
    Plan plan;
    std::optional<HeaderFault> fault = read.fault;
    if (!fault) fault = MakePlan(read.header, plan);
    if (fault) {
      RecordLoadFailure(state, fault->Describe());
      return;
    }
    switch (read.header.Body) {
      case Encoding::Ascii:
        ReadBody<TextValues>(data, read.header, plan, records, state);
        break;
      case Encoding::BinaryLittleEndian:
        ReadBody<BinaryValues<std::endian::little>>(data, read.header, plan, records, state);
        break;
      case Encoding::BinaryBigEndian:
        ReadBody<BinaryValues<std::endian::big>>(data, read.header, plan, records, state);
        break;
    }
  } catch (const std::exception& error) {
    RecordLoadFailure(state, error);
  }
  const std::string_view name = state.FileName.empty() ? kUnnamedMesh : std::string_view(state.FileName);
  records.Meshes.push_back({std::string(name), 0, records.FaceCount()});
  CountRecords(records, state);
}

// ---------------------------------------------------------------------------------------------------------
// Compiling the list

// A model of vertices and no faces: its one list draws each vertex as a point.
void BuildPoints(const Records& records, ModelState& state, ListSink& sink) {
  BuildNamedLists(records.Meshes, state, sink, [&](const obj::Mesh&, ListPrimitives& primitives) {
    primitives.Begin(Primitive::Points);
    for (const Vec3& v : records.Vertices) sink.Vertex(TransformVertex(state, v));
    primitives.End();
  });
}

void BuildPLYLists(Records& records, ModelState& state, ListSink& sink, bool gatherAhead) {
  if (records.FaceCount() == 0 && !records.Vertices.empty()) {
    BuildPoints(records, state, sink);
  } else {
    obj::BuildFaceLists(records, state, sink, gatherAhead);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries

bool IsValidPLY(const std::string& path, ModelState& state) {
  return ProbeFileStart(path, kPLYProbeBytes, state, IsPLYContent);
}

bool IsPLYContent(std::string_view data) {
  return OpensHeader(data.substr(0, kPLYProbeBytes));
}

void LoadModelPLY(const std::string& path, ModelState& state, ListSink& sink) {
  LoadFileInSteps(path, state, sink, LoadModelPLYFromMemory);
}

void LoadModelPLYFromMemory(std::string_view data, ModelState& state, ListSink& sink) {
  const bool gatherAhead = data.size() >= kGatherAheadFrom;
  LoadInSteps<Records>(data, state, sink, ParsePLY,
                       [gatherAhead](Records& records, ModelState& s, ListSink& l) {
                         BuildPLYLists(records, s, l, gatherAhead);
                       });
}

}  // namespace quorvi
