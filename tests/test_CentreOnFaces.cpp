// A load centred and scaled on its faces' corners rather than on every vertex: what it compiles, and that it
// changes nothing else of the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "BoxModels.h"
#include "Chunks3DS.h"
#include "FaceBox.h"
#include "Readers.h"
#include "RecordingSink.h"
#include "Utils.h"

namespace quorvi {
namespace {

struct Load {
  ModelState state;
  RecordingSink sink{&state.MeshNames};

  Load(ModelType type, const std::string& bytes, bool centreOnFaces) {
    state.CentreOnFaces = centreOnFaces;
    LoadModelFromMemory(type, bytes, state, sink);
  }

  // The span of the compiled vertices on their widest axis, and their farthest coordinate from 0.
  std::pair<float, float> SpanAndReach() const {
    FaceBox box;
    for (const RecordingSink::List& list : sink.Lists())
      for (const RecordingSink::Run& run : list.runs)
        for (const Vec3& v : run.vertices) box.Widen(v);
    const float span = std::max({box.high.x - box.low.x, box.high.y - box.low.y, box.high.z - box.low.z});
    const float reach = std::max({std::abs(box.low.x), std::abs(box.high.x), std::abs(box.low.y),
                                  std::abs(box.high.y), std::abs(box.low.z), std::abs(box.high.z)});
    return {span, reach};
  }
};

TEST(CentreOnFaces, AModelWhoseFacesUseEveryVertexCompilesAsWithoutIt) {
  for (const boxes::ModelFile& box : boxes::BoxInEveryFormat()) {
    SCOPED_TRACE(box.format);
    const Load plain(ModelTypeNamed(box.format), box.bytes, false);
    const Load onFaces(ModelTypeNamed(box.format), box.bytes, true);
    EXPECT_EQ(onFaces.sink.Trace(), plain.sink.Trace());
    EXPECT_EQ(onFaces.sink.Lists(), plain.sink.Lists());
    EXPECT_EQ(onFaces.state.MeshNames, plain.state.MeshNames);
    EXPECT_EQ(onFaces.state.MeshCount, plain.state.MeshCount);
    EXPECT_EQ(onFaces.state.VertexCount, plain.state.VertexCount);
    EXPECT_EQ(onFaces.state.PolygonCount, plain.state.PolygonCount);
    EXPECT_EQ(onFaces.state.LoadFailed, plain.state.LoadFailed);
    EXPECT_TRUE(onFaces.sink.Misuse().empty());
  }
}

// A box with one vertex no face uses, so far off that centred on it the box keeps none of its depth.
struct FarVertexCase {
  const char* format;
  std::string bytes;
};

std::vector<FarVertexCase> FarVertexCases() {
  std::vector<Vec3> points = boxes::kCorners;
  points.push_back({0, 0, 1e30f});
  return {{"OBJ", boxes::BoxOBJ() + "v 0 0 1e30\n"},
          {"3DS", chunks3ds::Scene({chunks3ds::MeshObject("Box", points, boxes::Triangles())})}};
}

TEST(CentreOnFaces, AFarUnusedVertexNoLongerFlattensTheFaces) {
  for (const FarVertexCase& model : FarVertexCases()) {
    SCOPED_TRACE(model.format);
    const Load plain(ModelTypeNamed(model.format), model.bytes, false);
    const auto [plainSpan, plainReach] = plain.SpanAndReach();
    EXPECT_LT(plainSpan, 1e-3f * plainReach) << "the fixture flattens the box when centred on every vertex";

    const Load onFaces(ModelTypeNamed(model.format), model.bytes, true);
    const auto [span, reach] = onFaces.SpanAndReach();
    EXPECT_FLOAT_EQ(span, 2 * kModelHalfSpan);
    EXPECT_FLOAT_EQ(reach, kModelHalfSpan);
    EXPECT_EQ(onFaces.state.VertexCount, plain.state.VertexCount);
    EXPECT_EQ(onFaces.state.PolygonCount, plain.state.PolygonCount);
    EXPECT_EQ(onFaces.sink.Trace(), plain.sink.Trace());
    // The bounds are the faces' now: the box's own size in the file's units.
    EXPECT_EQ(ModelSize(onFaces.state), (Vec3{2, 2, 2}));
  }
}

TEST(CentreOnFaces, AModelWithoutFacesStaysCentredOnItsVertices) {
  const std::string points = "v 0 0 0\nv 2 0 0\nv 0 4 0\np 1 2 3\n";
  const Load plain(MT_OBJ, points, false);
  const Load onFaces(MT_OBJ, points, true);
  EXPECT_EQ(onFaces.sink.Lists(), plain.sink.Lists());
  EXPECT_EQ(ModelSize(onFaces.state), ModelSize(plain.state));
}

}  // namespace
}  // namespace quorvi
