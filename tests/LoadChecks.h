// Checks that any load must pass, whatever the file: how many vertices its bytes can account for,
// whether two loads drove their sinks alike, and what the reader tests share to load and check a file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "BoxModels.h"
#include "NormalsAhead.h"
#include "RecordingSink.h"
#include "Utils.h"

namespace quorvi {

// Every vertex a reader sends comes from something it read (a face's index, a polygon's index, a vertex
// line, a group pair), so a sink that receives more than MostVerticesJustified has been fed from nothing.
// Lines are counted as the readers count them: carriage returns end no line.
inline size_t LineCount(std::string_view bytes) {
  return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
}

inline size_t MostVerticesJustified(ModelType type, std::string_view bytes) {
  switch (type) {
    case MT_3DS:
      // Three per 8-byte face. A face list cut short by the end of the file keeps the count its header
      // gave, and the faces it could not read are drawn as zeros: at most one such list per load.
      return 3 * (bytes.size() / 8 + 65535);
    case MT_LWO:
    case MT_LWO2:
      return bytes.size() / 2;  // one per point index, of 16 bits at least
    case MT_ASC:
      return 3 * LineCount(bytes);  // three per face line
    case MT_DXF:
      // A 3D face sends its four corners, and the pair that started it is applied again after each code
      // line that is no number: at most four per line.
      return 4 * LineCount(bytes);
    case MT_T3D:
      return LineCount(bytes);  // one per vertex line
    case MT_OBJ:
      return (bytes.size() + 1) / 2;  // one per reference, each a digit and a separator at least
    case MT_STL:
      // Three per facet: a binary facet takes 50 bytes, a facet of text more.
      return 3 * (bytes.size() / 50);
    case MT_PLY:
      return bytes.size();  // one per index or, drawn as points, per vertex: each a byte at least
    case MT_GLTF:
      // A strip or a fan draws a triangle for each index (a byte at least) or position (which an accessor
      // without a view may give for every byte of the file) after its first two. Files whose nodes show a
      // mesh many times draw more: none of the tests' does.
      return 3 * bytes.size();
    default:
      return 0;
  }
}

// The same calls with the same arguments, bit for bit: infinite coordinates give NaN after centring, and
// NaN equals nothing, itself included.
inline bool SameCalls(const RecordingSink& a, const RecordingSink& b) {
  const auto bits = [](const Vec3& v) {
    return std::array<uint32_t, 3>{std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y),
                                   std::bit_cast<uint32_t>(v.z)};
  };
  return std::equal(a.Calls().begin(), a.Calls().end(), b.Calls().begin(), b.Calls().end(),
                    [&](const RecordingSink::Call& x, const RecordingSink::Call& y) {
                      return x.kind == y.kind && x.list == y.list && x.primitive == y.primitive &&
                             bits(x.point) == bits(y.point);
                    });
}

// One load of `bytes` into a fresh state through a reader's memory entry. The bytes are copied into a
// buffer of exactly their size, so the address sanitizer catches a read past the end.
template <void (*LoadFromMemory)(std::string_view, ModelState&, ListSink&)>
struct MemoryLoad {
  ModelState state;
  RecordingSink sink{&state.MeshNames};

  explicit MemoryLoad(std::string_view bytes) { Into(bytes, state, sink); }

  static void Into(std::string_view bytes, ModelState& state, ListSink& sink) {
    const std::vector<char> exact(bytes.begin(), bytes.end());
    LoadFromMemory(std::string_view(exact.data(), exact.size()), state, sink);
  }

  // The number of runs compiled into each list, in order: its polygons, for the readers that send one
  // run per polygon.
  std::vector<size_t> PolygonsPerList() const {
    std::vector<size_t> counts;
    for (const RecordingSink::List& list : sink.Lists()) counts.push_back(list.runs.size());
    return counts;
  }

 protected:
  MemoryLoad() = default;  // for a load that fills state and sink its own way
};

// Checks what every load must leave, whatever the file: a well-driven sink, and one name per list.
inline void ExpectWellDrivenSink(const ModelState& state, const RecordingSink& sink) {
  EXPECT_EQ(sink.Misuse(), std::vector<std::string>{});
  EXPECT_EQ(state.MeshNames.size(), sink.Lists().size());
  EXPECT_EQ(state.MeshCount, static_cast<int32_t>(sink.Lists().size()));
}

// Checks that each list is one run of whole triangles, a normal for each.
inline void ExpectOneTriangleRunPerList(const RecordingSink& sink) {
  for (const RecordingSink::List& list : sink.Lists()) {
    EXPECT_EQ(list.runs.size(), 1u);
    EXPECT_EQ(list.VertexCount(), 3 * list.NormalCount()) << list.name;
  }
}

// Checks that each run is a polygon with a normal exactly when it has three vertices or more.
inline void ExpectPolygonRuns(const RecordingSink& sink) {
  for (const RecordingSink::List& list : sink.Lists()) {
    for (const RecordingSink::Run& run : list.runs) {
      EXPECT_EQ(run.primitive, Primitive::Polygon) << list.name;
      EXPECT_EQ(run.normals.size(), run.vertices.size() >= 3 ? 1u : 0u) << list.name;
    }
  }
}

// Checks a model whose polygon i has its first corner at x = i, as the tests of models large enough to
// have their normals computed on a second thread write them: the polygons arrive in the file's order, and
// each has the normal of its own first three corners. `polygons` is how many there are.
inline void ExpectPolygonsInOrderWithTheirOwnNormals(const RecordingSink& sink, size_t polygons) {
  std::vector<std::array<Vec3, 3>> firstThree;
  std::vector<Vec3> normals;
  for (const RecordingSink::List& list : sink.Lists()) {
    for (const RecordingSink::Run& run : list.runs) {
      const size_t step = run.primitive == Primitive::Triangles ? 3 : run.vertices.size();
      for (size_t k = 0; k < run.normals.size() && (k + 1) * step <= run.vertices.size(); ++k) {
        const Vec3* corners = run.vertices.data() + k * step;
        firstThree.push_back({corners[0], corners[1], corners[2]});
        normals.push_back(run.normals[k]);
      }
    }
  }
  ASSERT_EQ(firstThree.size(), polygons);
  for (size_t i = 0; i < polygons; ++i) {
    const std::array<Vec3, 3>& c = firstThree[i];
    ASSERT_EQ(normals[i], ComputeFaceNormal(c[0], c[1], c[2], kNormalLength)) << "polygon " << i;
    if (i > 0) {
      ASSERT_LT(firstThree[i - 1][0].x, c[0].x) << "polygon " << i;
    }
  }
}

// Checks a load of one polygon over the corners of the box the reader tests load (BoxModels.h): no fault,
// one polygon counted, the calls `trace`, and list 1 named `name` holding the polygon.
inline void ExpectOneOffsetPolygon(const ModelState& state, const RecordingSink& sink,
                                   const std::string& name, const std::vector<uint16_t>& corners,
                                   const std::string& trace) {
  EXPECT_FALSE(state.LoadFailed);
  EXPECT_EQ(state.PolygonCount, 1);
  EXPECT_EQ(sink.Trace(), trace);
  EXPECT_EQ(sink.Lists(), (std::vector<RecordingSink::List>{{1, name, boxes::OffsetPolygonRuns({corners})}}));
}

// Calls `check(bytes)` for every prefix of `whole`, from the empty one to `whole` itself.
template <typename Check>
void ForEveryPrefix(std::string_view whole, Check&& check) {
  for (size_t size = 0; size <= whole.size(); ++size) {
    SCOPED_TRACE(size);
    check(whole.substr(0, size));
  }
}

// Calls `check(bytes)` for `whole` with one byte changed, for every byte and each of `values`.
template <typename Check>
void ForEveryCorruptedByte(std::string_view whole, std::initializer_list<char> values, Check&& check) {
  for (size_t pos = 0; pos < whole.size(); ++pos) {
    for (const char value : values) {
      std::string bytes(whole);
      bytes[pos] = value;
      SCOPED_TRACE(testing::Message() << "byte " << pos << " := " << static_cast<int>(value));
      check(std::string_view(bytes));
    }
  }
}

// A sink that fails on the nth call of one kind, and the calls it must have had by then.
struct SinkFailure {
  RecordingSink::Kind kind;
  int nth;
  std::string trace;
};

// A model of two lists or more, for ExpectCompileFailures.
struct CompiledModel {
  std::string bytes;
  std::string firstListName;
  int32_t polygons;  // all of them: every polygon is read before the compiling starts
};

// Checks that a sink failure while `model` is compiled ends the open run and the list before the load
// gives up, that the failure is recorded, that the lists after the first one get no name and no number,
// and that the counters still hold everything read.
template <typename Load>
void ExpectCompileFailures(const CompiledModel& model, std::initializer_list<SinkFailure> failures) {
  for (const SinkFailure& failure : failures) {
    SCOPED_TRACE(failure.trace);
    ModelState state;
    FailingSink sink(&state.MeshNames, failure.kind, failure.nth);
    Load::Into(model.bytes, state, sink);
    EXPECT_TRUE(state.LoadFailed);
    EXPECT_EQ(sink.Trace(), failure.trace);
    EXPECT_EQ(state.MeshNames, std::vector<std::string>{model.firstListName});
    EXPECT_EQ(state.MeshCount, 1);
    EXPECT_EQ(state.PolygonCount, model.polygons);
  }
}

// The lines of `parts`, one part after the other.
inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline std::string Repeat(std::string_view text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// The trace of a load whose lists hold the given numbers of triangles.
inline std::string TriangleListsTrace(std::initializer_list<size_t> triangles) {
  std::string trace = "D";
  for (const size_t n : triangles) trace += "LB" + Repeat("NVVV", n) + "EX";
  return trace;
}

}  // namespace quorvi
