// What a load tells of itself: the times of its stages, the file's size, the model's size in the file's
// units, and the progress told to a watcher while it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BoxModels.h"
#include "Chunks3DS.h"
#include "Readers.h"
#include "TempDir.h"
#include "Utils.h"

namespace quorvi {
namespace {

// Takes every call and keeps a hash of them in order: two loads that drove it alike have the same hash.
class HashingSink : public ListSink {
 public:
  void DeleteLists() override { Mix(1); }
  // The list's number enters the hash, so the same geometry compiled under another number counts
  // as a difference.
  void NewList(int32_t list) override { Mix(2 + static_cast<uint64_t>(list)); }
  void Begin(Primitive primitive) override { Mix(3 + static_cast<uint64_t>(primitive)); }
  void Normal(Vec3 normal) override { Mix(normal); }
  void Vertex(Vec3 vertex) override {
    Mix(vertex);
    // Counted beside the hash, because a differing count tells more in a failed test than two
    // differing hashes.
    ++vertices;
  }
  void End() override { Mix(5); }
  void EndList() override { Mix(6); }

  // Must not start at 0: mixing the value 0 into a hash of 0 would leave it at 0 and lose the
  // call.
  uint64_t hash = 14695981039346656037u;
  size_t vertices = 0;

 private:
  // The multiplication after the XOR makes the order of the values matter. The product wraps
  // modulo 2^64, which is well defined for unsigned numbers.
  void Mix(uint64_t value) { hash = (hash ^ value) * 1099511628211u; }
  void Mix(Vec3 v) {
    // Mixes the bits and not the values, so the comparison is exact: even 0.0 and -0.0 count as
    // different.
    for (const float c : {v.x, v.y, v.z}) Mix(std::bit_cast<uint32_t>(c));
  }
};

using Told = std::vector<std::pair<uint64_t, uint64_t>>;

// A load of the file at `path` whose watcher writes down what it is told.
struct WatchedLoad {
  Told told;
  ModelState state;
  HashingSink sink;

  // Runs the whole load in the constructor, so the results are there to read as soon as the object
  // exists. An exception from LoadModel leaves no object at all.
  WatchedLoad(ModelType type, const std::string& path, bool watched = true) {
    // The watcher captures this and stays in the state after the load, so the object must not be
    // copied or moved. Unwatched, the state keeps its default Progress.
    if (watched)
      state.Progress = LoadProgress([this](uint64_t done, uint64_t total) { told.push_back({done, total}); });
    LoadModel(type, path, state, sink);
  }
};

// `told` grows step by step to `total`, which every call gives.
void ExpectGrowingToTotal(const Told& told, uint64_t total) {
  // Also protects the call to back() below. A failed ASSERT returns from this helper, not from the
  // test that called it.
  ASSERT_FALSE(told.empty());
  uint64_t before = 0;
  for (const auto& [done, of] : told) {
    EXPECT_EQ(of, total);
    // Strictly greater, starting from 0: a first step of 0 or a step told twice fails.
    EXPECT_GT(done, before);
    before = done;
  }
  EXPECT_EQ(told.back().first, total);
}

// A large OBJ text (some 15 MB): a grid of quads in groups, faces that count back from the latest vertex,
// and, unless `badRow` is negative, a vertex without its numbers where that row begins.
std::string LargeOBJ(int badRow = -1) {
  std::string text;
  // Gives 420,000 vertices and 699 * 599 = 418,701 quads, enough text to span several reading
  // blocks and parse slices.
  constexpr int kRows = 700, kColumns = 600;
  for (int row = 0; row < kRows; ++row) {
    // The division puts 50 rows in a group, row0 to row13. The line is repeated in each row, so a
    // group's name comes up many times in the text.
    text += "g row" + std::to_string(row / 50) + "\n";
    // Two numbers where three are needed. It stands ahead of the row's own vertices, so the
    // failure comes right where the row begins.
    if (row == badRow) text += "v 1 2\n";
    for (int column = 0; column < kColumns; ++column) {
      text += "v " + std::to_string(column) + ".25 " + std::to_string(row) + ".5 " +
              std::to_string((row * column) % 7) + "\n";
      // The first row and column have no neighbours to join. Elsewhere -1 is the vertex just
      // written and -2 the one to its left; -601 lies one row of 600 further back, directly above,
      // and -602 above and to the left. In this order the four go round the quad.
      if (column > 0 && row > 0)
        text += "f -1 -2 -" + std::to_string(kColumns + 2) + " -" + std::to_string(kColumns + 1) + "\n";
    }
  }
  return text;
}

TEST(LoadTimes, EveryFormatsStagesAreTimedAndAddUpToNoMoreThanTheWholeLoad) {
  TempDir dir;
  for (const boxes::ModelFile& box : boxes::BoxInEveryFormat()) {
    SCOPED_TRACE(box.format);
    const std::string path = dir.Write(box.fileName, box.bytes);
    ModelState state;
    HashingSink sink;
    const LoadClock::time_point start = LoadClock::now();
    LoadModel(ModelTypeNamed(box.format), path, state, sink);
    // The outer clock starts before the load and stops after it, so the three stages can add up to
    // more only if some time is counted twice.
    const LoadClock::duration whole = LoadClock::now() - start;
    ASSERT_FALSE(state.LoadFailed) << state.LoadError;
    EXPECT_EQ(state.FileBytes, box.bytes.size());
    const LoadTimes& times = state.Times;
    for (const LoadClock::duration stage : {times.Reading, times.Parsing, times.Building})
      EXPECT_GT(stage.count(), 0);
    EXPECT_LE(times.Reading + times.Parsing + times.Building, whole);
  }
}

TEST(LoadTimes, AFileThatIsNoLongerOfItsFormatIsReadButNeitherParsedNorBuilt) {
  TempDir dir;
  ModelState state;
  state.Times.Parsing = std::chrono::seconds(1);  // of a load before
  HashingSink sink;
  LoadModel(MT_3DS, dir.Write("text.3ds", "not a 3DS file at all"), state, sink);
  EXPECT_TRUE(state.LoadFailed);
  // The length of the text written above: the size is known although the content is refused.
  EXPECT_EQ(state.FileBytes, 21u);
  EXPECT_GT(state.Times.Reading.count(), 0);
  // The second left over from before must be cleared even though this load stops ahead of the
  // parse.
  EXPECT_EQ(state.Times.Parsing.count(), 0);
  EXPECT_EQ(state.Times.Building.count(), 0);
}

TEST(ModelSize, IsTheBoundsSpanInTheFilesUnitsInEveryFormat) {
  for (const boxes::ModelFile& box : boxes::BoxInEveryFormat()) {
    SCOPED_TRACE(box.format);
    ModelState state;
    HashingSink sink;
    LoadModelFromMemory(ModelTypeNamed(box.format), box.bytes, state, sink);
    const std::optional<Vec3> size = ModelSize(state);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, (Vec3{2, 2, 2}));
  }
  ModelState state;
  HashingSink sink;
  // The spans are 3 - 1 = 2, 2 - (-2) = 4 and 9 - 3 = 6. They differ by axis and the points lie
  // off the origin, so swapped axes or a size measured from zero would show.
  LoadModelFromMemory(MT_OBJ, "v 1 -2 3\nv 3 2 9\nv 1 0 5\nf 1 2 3\n", state, sink);
  EXPECT_EQ(ModelSize(state), (Vec3{2, 4, 6}));
}

TEST(ModelSize, IsNoneForBoundsThatNoVertexWidenedOrThatAreNotFinite) {
  // The first text stops at its second line, before a vertex is complete. In the second, 1e39 is
  // above the largest float, about 3.4e38, so that bound is not finite.
  const struct {
    const char* what;
    std::string obj;
  } cases[] = {
      {"a failure before the first vertex", "f 1 2 3\nv 1 2\nv 1 2 3\n"},
      {"a coordinate beyond the floats", "v 1 2 1e39\nv 0 0 0\nf 1 2 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ModelState state;
    HashingSink sink;
    LoadModelFromMemory(MT_OBJ, c.obj, state, sink);
    EXPECT_FALSE(ModelSize(state).has_value());
  }
  ModelState reset;
  // Freshly reset bounds are what a load has before its first vertex, so they must give no size
  // either.
  ResetModelBounds(reset);
  EXPECT_FALSE(ModelSize(reset).has_value());
}

TEST(LoadProgress, ALargeOBJTellsItsReadingParsingAndBuildingUpToTheTotal) {
  TempDir dir;
  const std::string text = LargeOBJ();
  ASSERT_GT(text.size(), size_t{12} << 20) << "large enough for several blocks and parse slices";
  const WatchedLoad load(MT_OBJ, dir.Write("large.obj", text));
  ASSERT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  const uint64_t size = text.size();
  // Progress counts the file's size once for each stage: reading ends at size, parsing at 2 * size
  // and building at 3 * size.
  ExpectGrowingToTotal(load.told, 3 * size);
  // Both limits are left out, so a step that merely marks the end of a stage does not pass for
  // progress inside it.
  const auto toldBetween = [&](uint64_t low, uint64_t high) {
    return std::count_if(load.told.begin(), load.told.end(),
                         [&](const auto& step) { return step.first > low && step.first < high; });
  };
  EXPECT_GE(toldBetween(0, size), 2) << "the reading, block by block";
  EXPECT_GE(toldBetween(size, 2 * size), 1) << "the parse, slice by slice";
  EXPECT_GE(toldBetween(2 * size, 3 * size), 1) << "the build, list by list";
}

TEST(LoadProgress, ALargeOBJLoadsAlikeWatchedOrNot) {
  TempDir dir;
  // Whole, failing in the text's first half past the first slice of the parse (some 4 MiB), and failing
  // in its second half.
  for (const int badRow : {-1, 250, 600}) {
    // The bad row goes into the trace, as the three texts share one file name.
    SCOPED_TRACE(badRow);
    const std::string path = dir.Write("large.obj", LargeOBJ(badRow));
    const WatchedLoad watched(MT_OBJ, path);
    const WatchedLoad unwatched(MT_OBJ, path, false);
    // Without this, a watcher that was not called would make the comparison one of two unwatched
    // loads.
    EXPECT_FALSE(watched.told.empty());
    EXPECT_EQ(watched.state.LoadFailed, badRow >= 0);
    EXPECT_EQ(watched.state.LoadError, unwatched.state.LoadError);  // the failing line's number too
    EXPECT_EQ(watched.state.MeshNames, unwatched.state.MeshNames);
    EXPECT_EQ(watched.state.VertexCount, unwatched.state.VertexCount);
    EXPECT_EQ(watched.state.PolygonCount, unwatched.state.PolygonCount);
    EXPECT_EQ(watched.sink.vertices, unwatched.sink.vertices);
    // Covers the sink's calls in their order, which equal counts alone would not.
    EXPECT_EQ(watched.sink.hash, unwatched.sink.hash);
  }
}

TEST(LoadProgress, ALarge3DSTellsItsStagesUpToTheTotal) {
  std::vector<chunks3ds::Chunk> objects;
  for (int object = 0; object < 60; ++object) {
    std::vector<Vec3> points;
    std::vector<chunks3ds::Face> faces;
    for (uint16_t i = 0; i < 3000; ++i) {
      points.push_back({static_cast<float>(i), static_cast<float>(object), static_cast<float>(i % 13)});
      // Joins each point from the third on with the two before it, so 3000 points give 2998 faces.
      // The indices fit in 16 bits, as the format's faces need.
      if (i >= 2) faces.push_back({static_cast<uint16_t>(i - 2), static_cast<uint16_t>(i - 1), i, 0});
    }
    objects.push_back(chunks3ds::MeshObject("part" + std::to_string(object), points, faces));
  }
  const std::string bytes = chunks3ds::Scene(std::move(objects));
  // Below this size a load tells nothing, so the test first makes sure that its file is large
  // enough to be watched.
  ASSERT_GT(bytes.size(), LoadProgress::kWatchedSize);
  TempDir dir;
  const WatchedLoad load(MT_3DS, dir.Write("large.3ds", bytes));
  ASSERT_FALSE(load.state.LoadFailed) << load.state.LoadError;
  EXPECT_EQ(load.state.MeshCount, 60);
  // The same three shares as for OBJ, so the total does not depend on the format.
  ExpectGrowingToTotal(load.told, 3 * uint64_t{bytes.size()});
}

TEST(LoadProgress, SmallFilesAndFilesThatCannotBeReadTellNothing) {
  TempDir dir;
  for (const boxes::ModelFile& box : boxes::BoxInEveryFormat()) {
    SCOPED_TRACE(box.format);
    const WatchedLoad load(ModelTypeNamed(box.format), dir.Write(box.fileName, box.bytes));
    EXPECT_TRUE(load.told.empty());
  }
  // Set up by hand, because the load below throws and a WatchedLoad that throws while it is built
  // leaves nothing to look at.
  Told told;
  ModelState state;
  state.Progress = LoadProgress([&told](uint64_t done, uint64_t total) { told.push_back({done, total}); });
  HashingSink sink;
  // A missing file is an exception for the caller, unlike unfit content, which is recorded in the
  // state.
  EXPECT_THROW(LoadModel(MT_OBJ, dir.Path("missing.obj"), state, sink), FileError);
  EXPECT_TRUE(told.empty());
}

}  // namespace
}  // namespace quorvi
