// Tests of the shared import framework: bounds and normals, detection, the directory list's stored form
// and its loading, file reads, and the byte, line and number parsers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "NormalsAhead.h"
#include "Utils.h"

namespace quorvi {
namespace {

using namespace std::string_literals;
using Strings = std::vector<std::string>;

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Floats compared by bit pattern: tells +0 from -0 and matches a NaN with a NaN.
uint32_t Bits(float f) {
  // The two zeros show the need: 0.0f is 0x00000000 and -0.0f is 0x80000000, yet == calls them
  // equal, so a plain float comparison would let a wrong sign through.
  return std::bit_cast<uint32_t>(f);
}

// ---------------------------------------------------------------------------------------------------------
// Format codes

TEST(ModelTypeName, NamesEachFormatAndNothingElse) {
  // The bare codes 11 and 65535 stand for no format. They must give the empty text, just as
  // MT_NONE does, so a caller can pass any code without checking it first.
  const struct {
    ModelType type;
    std::string_view name;
  } cases[] = {{MT_NONE, ""},     {MT_3DS, "3DS"}, {MT_DXF, "DXF"}, {MT_ASC, "ASC"}, {MT_LWO, "LWO"},
               {MT_T3D, "T3D"},   {MT_OBJ, "OBJ"}, {MT_STL, "STL"}, {MT_PLY, "PLY"}, {MT_GLTF, "GLTF"},
               {MT_LWO2, "LWO2"}, {11, ""},        {65535, ""}};
  for (const auto& c : cases) EXPECT_EQ(ModelTypeName(c.type), c.name) << "code " << c.type;
}

// ---------------------------------------------------------------------------------------------------------
// MinSingle and MaxSingle

TEST(MinMaxSingle, OrderTiesAndNaN) {
  const struct {
    float a, b, min, max;
  } cases[] = {
      {1, 2, 1, 2},
      {2, 1, 1, 2},
      {-3, -3, -3, -3},
      // Ties give the second argument: the zeros compare equal but keep their signs.
      {0.0f, -0.0f, -0.0f, -0.0f},
      {-0.0f, 0.0f, 0.0f, 0.0f},
      // A NaN never wins a minimum over a number already held, but becomes the maximum when it comes second.
      {kNaN, 1, kNaN, 1},
      {1, kNaN, 1, kNaN},
      {kNaN, kNaN, kNaN, kNaN},
      {-kInf, kInf, -kInf, kInf},
  };
  // The rows fix which way each comparison is written. A minimum that gives b when b <= a and else
  // a fits them all, and so does a maximum that gives a when a > b and else b. For (1, NaN) both
  // comparisons are false, so the minimum is a = 1 and the maximum is b = NaN. Swapping the
  // arguments changes the result for ties and NaNs.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " b=" << c.b);
    EXPECT_EQ(Bits(MinSingle(c.a, c.b)), Bits(c.min));
    EXPECT_EQ(Bits(MaxSingle(c.a, c.b)), Bits(c.max));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Bounds, centring and scaling

ModelState BoundsOf(std::initializer_list<Vec3> vertices) {
  // The order matters: the reset puts in the sentinels that the first vertex must beat, and the
  // finish may run only after the last vertex, because it moves the bounds to lie around the
  // centre and derives the extent and the scale from them.
  ModelState state;
  ResetModelBounds(state);
  for (const Vec3& v : vertices) WidenModelBounds(state, v);
  FinishModelBounds(state);
  return state;
}

// The centre and the scale get values of their own first, so the test can tell a field that the
// reset writes from one it leaves alone: the scale goes from 7 back to 1, while the centre stays
// (1, 2, 3).
TEST(ModelBounds, ResetSetsSentinelsAndKeepsTheCentre) {
  ModelState state;
  state.ModelCenter = {1, 2, 3};
  state.ModelScale = 7;
  ResetModelBounds(state);
  const Bounds& b = state.ModelBounds;
  // The sentinel is 2^40, which a float holds exactly, so plain equality is enough. Minima start
  // at the high end and maxima at the low end, so that the first ordinary coordinate replaces
  // both.
  for (float min : {b.MinX, b.MinY, b.MinZ}) EXPECT_EQ(min, 1099511627776.0f);
  for (float max : {b.MaxX, b.MaxY, b.MaxZ}) EXPECT_EQ(max, -1099511627776.0f);
  EXPECT_EQ(state.ModelExtent, -1099511627776.0f);
  EXPECT_EQ(state.ModelScale, 1.0f);
  EXPECT_EQ(state.ModelCenter, (Vec3{1, 2, 3}));
}

TEST(ModelBounds, CentresAndScalesTheLargestHalfSpanTo999) {
  // On x the vertices span 10 to 30, so the middle is 20 and the stored centre is its negative,
  // -20, ready to be added to a vertex. The half spans are 10, 5 and 1; the largest becomes the
  // extent, and the scale is 999 / 10 = 99.9. The bounds checked below are already relative to the
  // centre.
  const ModelState state = BoundsOf({{10, -5, 0}, {30, 5, 2}, {20, 0, 1}});
  EXPECT_EQ(state.ModelCenter, (Vec3{-20, 0, -1}));
  const Bounds& b = state.ModelBounds;
  EXPECT_EQ(b.MinX, -10);
  EXPECT_EQ(b.MaxX, 10);
  EXPECT_EQ(b.MinY, -5);
  EXPECT_EQ(b.MaxY, 5);
  EXPECT_EQ(b.MinZ, -1);
  EXPECT_EQ(b.MaxZ, 1);
  EXPECT_EQ(state.ModelExtent, 10);
  EXPECT_EQ(state.ModelScale, 99.9f);

  // TransformVertex moves by the centre first and scales afterwards: x gives (30 - 20) * 99.9 =
  // 999, y gives 5 * 99.9 = 499.5 and z gives (2 - 1) * 99.9 = 99.9. The scale is rounded to
  // float, hence the tolerances.
  const Vec3 corner = TransformVertex(state, {30, 5, 2});
  EXPECT_NEAR(corner.x, 999, 1e-3);
  EXPECT_NEAR(corner.y, 499.5, 1e-3);
  EXPECT_NEAR(corner.z, 99.9, 1e-4);
  const Vec3 opposite = TransformVertex(state, {10, -5, 0});
  EXPECT_NEAR(opposite.x, -999, 1e-3);
  EXPECT_NEAR(opposite.y, -499.5, 1e-3);
  EXPECT_NEAR(opposite.z, -99.9, 1e-4);
}

// Both vertices are the same, so each half span is 0 and the scale is 999 / 0, which float
// division turns into infinity. The bounds code passes that on as it is, so whoever uses
// ModelScale has to expect it.
TEST(ModelBounds, CoincidingVerticesGiveAnInfiniteScale) {
  const ModelState state = BoundsOf({{4, 5, 6}, {4, 5, 6}});
  EXPECT_EQ(state.ModelCenter, (Vec3{-4, -5, -6}));
  EXPECT_EQ(state.ModelExtent, 0);
  EXPECT_EQ(state.ModelScale, kInf);
}

// With the minima at 2^40 and the maxima at -2^40, their middle is 0 and the half span is (-2^40 -
// 2^40) / 2 = -2^40. The negative extent makes the scale negative too, about -9.1e-10, which sets
// an empty model apart from one whose vertices coincide.
TEST(ModelBounds, NoVertexKeepsTheSentinels) {
  const ModelState state = BoundsOf({});
  EXPECT_EQ(state.ModelCenter, (Vec3{0, 0, 0}));
  EXPECT_EQ(state.ModelExtent, -1099511627776.0f);
  EXPECT_EQ(state.ModelScale, 999.0f / -1099511627776.0f);
  EXPECT_LT(state.ModelScale, 0);
}

// A minimum can only fall and a maximum can only rise from its sentinel. Both x values lie above
// 2^40, so MinX never moves while MaxX climbs to 2^42; y is the mirror image. The minimum left
// behind is then no coordinate of the model.
TEST(ModelBounds, CoordinatesBeyondTheSentinelLeaveItInPlace) {
  ModelState state;
  ResetModelBounds(state);
  WidenModelBounds(state, {2199023255552.0f, -2199023255552.0f, 0});  // 2^41
  WidenModelBounds(state, {4398046511104.0f, -4398046511104.0f, 0});  // 2^42
  EXPECT_EQ(state.ModelBounds.MinX, 1099511627776.0f);
  EXPECT_EQ(state.ModelBounds.MaxX, 4398046511104.0f);
  EXPECT_EQ(state.ModelBounds.MinY, -4398046511104.0f);
  EXPECT_EQ(state.ModelBounds.MaxY, -1099511627776.0f);
}

// On x the held maximum goes from 1 to NaN, and then to -2, because any number that follows a NaN
// replaces it. The earlier 1 is forgotten, so the result is lower than a coordinate already seen.
// The minimum keeps 1 through the NaN and then takes -2 in the usual way.
TEST(ModelBounds, NaNHoldsTheMaximumOnlyUntilTheNextCoordinate) {
  ModelState state;
  ResetModelBounds(state);
  WidenModelBounds(state, {1, 1, 1});
  WidenModelBounds(state, {kNaN, kNaN, kNaN});
  EXPECT_EQ(state.ModelBounds.MinX, 1);
  EXPECT_TRUE(std::isnan(state.ModelBounds.MaxX));
  WidenModelBounds(state, {-2, 0.5f, 3});
  EXPECT_EQ(state.ModelBounds.MinX, -2);
  EXPECT_EQ(state.ModelBounds.MaxX, -2);
  EXPECT_EQ(state.ModelBounds.MaxY, 0.5f);
  EXPECT_EQ(state.ModelBounds.MaxZ, 3);
}

// ---------------------------------------------------------------------------------------------------------
// Face normals

TEST(ModelBounds, WidenedByManyPointsAsPointAfterPoint) {
  // Point sets where taking four at a time could part from point after point: zeros of both signs as the
  // lowest or highest coordinate, NaNs anywhere, infinities, and ordinary values; of every length about
  // the four-point step, and long ones. Each is widened from the empty bounds and from bounds of its own.
  const float kValues[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, kNaN, kInf, -kInf, 3e30f, -7e-30f};
  // The seed is fixed, so a failing round comes up again on the next run and the round number in
  // the trace is enough to find it.
  std::mt19937 random(11);
  std::uniform_int_distribution<size_t> pick(0, std::size(kValues) - 1);
  std::uniform_real_distribution<float> ordinary(-100, 100);
  std::bernoulli_distribution special(0.3);
  // When only zeros are wanted, the parity of the drawn index gives the sign. Otherwise about
  // three coordinates in ten come from the special values and the rest are ordinary numbers.
  const auto coordinate = [&](bool zerosOnly) {
    if (zerosOnly) return pick(random) % 2 == 0 ? 0.0f : -0.0f;
    return special(random) ? kValues[pick(random)] : ordinary(random);
  };
  for (int round = 0; round < 400; ++round) {
    // The first 300 rounds use lengths 0 to 13, so that every remainder after steps of four
    // occurs, with no full step and with several. The cycles of 14, 3 and 5 rounds share no factor
    // and meet in every combination within 210 rounds, so each length is tried with and without
    // the zeros and the NaNs.
    const size_t count = round < 300 ? static_cast<size_t>(round % 14) : 1000;
    const bool zerosOnly = round % 3 == 0;  // every bound at a zero, of either sign
    const bool withNaN = round % 5 != 0;
    std::vector<Vec3> points;
    for (size_t i = 0; i < count; ++i) {
      Vec3 p{coordinate(zerosOnly), coordinate(zerosOnly), coordinate(zerosOnly)};
      // A NaN already held would hide differences in the numbers before it, so one round in five
      // replaces each NaN by an ordinary value.
      if (!withNaN && std::isnan(p.x)) p.x = 1;
      if (!withNaN && std::isnan(p.y)) p.y = -1;
      if (!withNaN && std::isnan(p.z)) p.z = 2;
      points.push_back(p);
    }
    // These bounds start from awkward values: the middle pair is drawn without putting the smaller
    // first, and the last pair holds zeros of opposite sign, which compare equal and differ only
    // in their bits.
    const Bounds own{-5, 5, ordinary(random), ordinary(random), 0.0f, -0.0f};
    for (const Bounds& start : {kEmptyBounds, own}) {
      // Both copies begin from the same bounds. The one widened point by point is the reference,
      // and the one widened by the whole run has to end with the same bits in all six fields.
      Bounds expected = start, widened = start;
      for (const Vec3& p : points) WidenBounds(expected, p);
      WidenBoundsByEach(widened, points);
      SCOPED_TRACE(testing::Message() << "round " << round << ", " << count << " points");
      EXPECT_EQ(Bits(widened.MinX), Bits(expected.MinX));
      EXPECT_EQ(Bits(widened.MaxX), Bits(expected.MaxX));
      EXPECT_EQ(Bits(widened.MinY), Bits(expected.MinY));
      EXPECT_EQ(Bits(widened.MaxY), Bits(expected.MaxY));
      EXPECT_EQ(Bits(widened.MinZ), Bits(expected.MinZ));
      EXPECT_EQ(Bits(widened.MaxZ), Bits(expected.MaxZ));
    }
  }
}

// The third row shows the arithmetic. The edges from p0 are (0, 0, 4) and (0, 3, 0), their cross
// product is (0 * 0 - 4 * 3, 0, 0) = (-12, 0, 0), and scaled to length 2 that is (-2, 0, 0). The
// last three rows have a zero cross product, which must stay zero and not become NaN through a
// division by its length.
TEST(ComputeFaceNormal, ExactCases) {
  const struct {
    Vec3 p0, p1, p2;
    float length;
    Vec3 normal;
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0.005f, {0, 0, 0.005f}},
      {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0.005f, {0, 0, -0.005f}},  // clockwise turns it round
      {{5, 5, 5}, {5, 5, 9}, {5, 8, 5}, 2, {-2, 0, 0}},
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, 0.005f, {0, 0, 0}},     // on a line
      {{1, 2, 3}, {2, 4, 6}, {-1, -2, -3}, 0.005f, {0, 0, 0}},  // on a line, through the origin
      {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}, 0.005f, {0, 0, 0}},     // one point
  };
  for (const auto& c : cases) {
    const Vec3 n = ComputeFaceNormal(c.p0, c.p1, c.p2, c.length);
    EXPECT_EQ(n, c.normal) << "got (" << n.x << ", " << n.y << ", " << n.z << ")";
  }
}

TEST(ComputeFaceNormal, IsTheScaledCrossProductOfTheEdges) {
  const struct {
    Vec3 p0, p1, p2;
  } cases[] = {
      {{0.25f, -3, 11}, {4, 2.5f, -7}, {-6, 1, 0.125f}},
      {{999, 499.5f, 99.9f}, {-999, 12, 3}, {40, -499.5f, -99.9f}},
      {{1e-3f, 2e-3f, 0}, {3e-3f, -1e-3f, 5e-3f}, {0, 0, 1e-3f}},
  };
  for (const auto& c : cases) {
    // The edges are subtracted as floats and only then widened to double, so the expected value
    // starts from edges rounded to float. The products, the root and the scale are then worked out
    // in double, and the float result may differ by 1e-6 against a length of 0.005.
    const double ax = c.p1.x - c.p0.x, ay = c.p1.y - c.p0.y, az = c.p1.z - c.p0.z;
    const double bx = c.p2.x - c.p0.x, by = c.p2.y - c.p0.y, bz = c.p2.z - c.p0.z;
    const double cx = ay * bz - az * by, cy = az * bx - ax * bz, cz = ax * by - ay * bx;
    const double scale = 0.005 / std::sqrt(cx * cx + cy * cy + cz * cz);
    const Vec3 n = ComputeFaceNormal(c.p0, c.p1, c.p2, 0.005f);
    EXPECT_NEAR(n.x, cx * scale, 1e-6);
    EXPECT_NEAR(n.y, cy * scale, 1e-6);
    EXPECT_NEAR(n.z, cz * scale, 1e-6);
  }
}

TEST(ComputeFaceNormal, RoundsEachComponentToFloatBeforeTakingTheLength) {
  // Components far apart in size: had y and z kept their double values (as an optimiser once let them),
  // x would come out -0x1.47ac66p-8.
  const Vec3 n = ComputeFaceNormal({0x0p+0f, 0x1.65c988p-11f, 0x1.17eb34p+9f},
                                   {-0x1.4p+1f, 0x1.772c86p+97f, 0x1.de391p+9f},
                                   {-0x1p-149f, 0x1.426ccep+106f, 0x1.ddfd5p+9f}, 0.005f);
  // The constants are hexadecimal floats, which give every bit, so the comparison is exact. The x
  // value named above ends in 66 where this one ends in 68; that is a single float step, and no
  // tolerance in decimal would show it.
  EXPECT_EQ(n, (Vec3{-0x1.47ac68p-8f, 0x1.4590b2p-113f, -0x1.08fb66p-15f}))
      << std::hexfloat << n.x << " " << n.y << " " << n.z;
}

TEST(ComputeFaceNormal, NaNInputLeavesTheComponentsUnscaled) {
  // x0 takes no part in the first component, which therefore stays the plain cross product, 3 * 4.
  const Vec3 n = ComputeFaceNormal({kNaN, 0, 0}, {0, 3, 0}, {0, 0, 4}, 0.005f);
  // The NaN reaches y and z through the x edges, and so the length is NaN as well. Had the
  // components been scaled by it, x would be NaN too; a plain 12 shows that the scaling was left
  // out.
  EXPECT_EQ(n.x, 12);
  EXPECT_TRUE(std::isnan(n.y));
  EXPECT_TRUE(std::isnan(n.z));
}

TEST(ComputeFaceNormals, GivesComputeFaceNormalsBitsForEveryTriangle) {
  // Ordinary triangles of every scale, and the corners where the paths of two, four and eight at a time could
  // part from the one-at-a-time one: zero and NaN lengths, infinities, subnormal and huge components, signed
  // zeros.
  const float kTiny = std::numeric_limits<float>::denorm_min();
  const float kHuge = std::numeric_limits<float>::max();
  const float special[] = {0.0f, -0.0f, 1.0f, -2.5f, kNaN, kInf, -kInf, kTiny, -kTiny, kHuge, 1e-20f, 3e19f};
  std::mt19937 random(7);
  std::uniform_int_distribution<size_t> pick(0, std::size(special) - 1);
  std::uniform_int_distribution<uint32_t> bits;
  // The first three triangles are fixed: an ordinary one, one on a line with zero length, and one
  // with a NaN length. Even the shortest runs below therefore meet these cases, whatever the
  // generator gives.
  std::vector<std::array<Vec3, 3>> triangles = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}},
      {{{kNaN, 0, 0}, {0, 3, 0}, {0, 0, 4}}},
  };
  const auto anyFloat = [&](int round) {
    if (round % 3 == 0) return special[pick(random)];
    if (round % 3 == 1) return std::bit_cast<float>(bits(random));  // any bit pattern, NaNs included
    return std::uniform_real_distribution<float>(-1000, 1000)(random);
  };
  for (int round = 0; round < 3000; ++round) {
    std::array<Vec3, 3> t;
    // The three components ask for consecutive rounds, so each corner gets one special value, one
    // random bit pattern and one ordinary number. Which axis gets which kind moves on with every
    // round.
    for (Vec3& corner : t) corner = {anyFloat(round), anyFloat(round + 1), anyFloat(round + 2)};
    triangles.push_back(t);
  }
  // The counts leave different remainders for the paths of eight, four and two: 7 is 4 + 2 + 1, 13
  // is 8 + 4 + 1 and 15 is 8 + 4 + 2 + 1. The full list has 3003 triangles, which is 375 eights
  // and 3 over.
  for (const size_t count : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{7},
                             size_t{8}, size_t{13}, size_t{15}, triangles.size()}) {
    const std::span<const std::array<Vec3, 3>> some(triangles.data(), count);
    // Each normal starts as (-9, -9, -9), so that a triangle skipped at the end of a run shows up
    // as a wrong value and not as a zero that might happen to be right.
    std::vector<Vec3> normals(count, Vec3{-9, -9, -9});
    ComputeFaceNormals(some, 0.005f, normals);
    // The same bits, signed zeros included; a NaN is a NaN, whatever its sign and payload, which depend
    // on the order the compiler gives the operands of + and *.
    const auto same = [](float a, float b) {
      return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
    };
    for (size_t i = 0; i < count; ++i) {
      const Vec3 one = ComputeFaceNormal(some[i][0], some[i][1], some[i][2], 0.005f);
      EXPECT_TRUE(same(normals[i].x, one.x) && same(normals[i].y, one.y) && same(normals[i].z, one.z))
          << "triangle " << i << " of " << count << ": (" << normals[i].x << ", " << normals[i].y << ", "
          << normals[i].z << ") against (" << one.x << ", " << one.y << ", " << one.z << ")";
    }
  }
}

// Triangle `t` of a run: corners that tell the triangles apart and give them normals of many directions.
std::array<Vec3, 3> NumberedTriangle(size_t t) {
  // The first corner alone identifies the triangle, since x is its number, and a float holds every
  // number used here exactly. The remainders by 7 and by 5 tilt the triangle in different ways, so
  // a normal paired with its neighbour's corners would not match.
  const float f = static_cast<float>(t);
  return {{{f, 0, 0}, {f + 1, 1, static_cast<float>(t % 7)}, {0, static_cast<float>(t % 5), 1}}};
}

TEST(NormalsAhead, SendsEveryTriangleInOrderWithTheNormalOfItsOwnCorners) {
  // Runs shorter than a batch, of whole batches and a bit more, and far more than the batches under way,
  // one after another through one pipeline, as a reader sends its lists.
  for (const bool withHelper : {false, true}) {
    // One pipeline serves all the runs of its round, so a triangle left behind by one run would
    // appear at the head of the next. Going from 20000 to 3 checks this after the batches have
    // been used many times over.
    NormalsAhead<TriangleBatch> ahead(withHelper);
    for (const size_t run : {size_t{0}, size_t{1}, size_t{64}, size_t{65}, size_t{20000}, size_t{3}}) {
      std::vector<std::array<Vec3, 3>> sent;
      std::vector<Vec3> normals;
      // The callback may run inside Filled or inside SendAll, so it only appends, and the order of
      // its calls is the order being tested. A failed assertion in it leaves the callback alone,
      // not the test; nothing is then appended and the size check after the run fails.
      const auto send = [&](const TriangleBatch& batch) {
        ASSERT_EQ(batch.Normals().size(), batch.Triangles().size());
        normals.insert(normals.end(), batch.Normals().begin(), batch.Normals().end());
        sent.insert(sent.end(), batch.Triangles().begin(), batch.Triangles().end());
      };
      for (size_t t = 0; t < run; ++t) {
        // The batch is asked for anew for every triangle, because after Filled the batch to fill
        // may be another one. Keeping the reference across that call would risk adding to a batch
        // that has been handed over.
        TriangleBatch& batch = ahead.Filling();
        batch.Add(NumberedTriangle(t));
        if (batch.Full()) ahead.Filled(send);
      }
      // A run seldom ends on a full batch, and full batches may still be waiting for their
      // normals. SendAll passes both on, so nothing counts as sent until it has returned.
      ahead.SendAll(send);
      ASSERT_EQ(sent.size(), run) << "helper " << withHelper;
      for (size_t t = 0; t < run; ++t) {
        const std::array<Vec3, 3> corners = NumberedTriangle(t);
        ASSERT_EQ(sent[t], corners) << "triangle " << t << " of " << run << ", helper " << withHelper;
        ASSERT_EQ(normals[t], ComputeFaceNormal(corners[0], corners[1], corners[2], kNormalLength))
            << "triangle " << t << " of " << run << ", helper " << withHelper;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// Detection

TEST(ExtensionOf, TakesTheTextAfterTheLastFullStopOfTheFileName) {
  // A slash, a backslash and a colon each end the folder part, so the full stop in
  // "C:dir.3ds:model" belongs to a folder and the extension is empty. A name that begins with a
  // full stop, like ".obj", is all extension.
  const struct {
    std::string_view path, extension;
  } cases[] = {
      {"model.3ds", "3DS"},
      {"MODEL.3DS", "3DS"},
      {"Model.3Ds", "3DS"},
      {"/models/model.3dsx", "3DSX"},
      {"/models/archive.tar.obj", "OBJ"},
      {"/models/model", ""},
      {"/models/model.", ""},
      {"/dir.3ds/model", ""},
      {"C:\\dir.3ds\\model", ""},
      {"C:dir.3ds:model", ""},
      {"/models/.obj", "OBJ"},
      {"/models/file.\xE4obj", "\xE4OBJ"},  // only a to z change case
  };
  for (const auto& c : cases) EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
}

TEST(DetectModelType, UnknownExtensionsAreNoModelWithoutOpeningTheFile) {
  for (const char* path : {"/nonexistent/model.3dsx", "/nonexistent/model", "/nonexistent/dir.3ds/model",
                           "/nonexistent/picture.png"}) {
    ModelState state;
    EXPECT_EQ(DetectModelType(path, state), MT_NONE) << path;
    // A probe that had tried to open the missing file would have marked the load as failed.
    EXPECT_FALSE(state.LoadFailed) << path;
  }
}

// These extensions are known in either case, so the probe gets past the extension check that stops
// the paths of the test above. The missing file must then lead to MT_NONE and not to an exception.
TEST(DetectModelType, AKnownExtensionIsNoModelWhenItsFileIsMissing) {
  for (const char* path : {"/nonexistent/a.3ds", "/nonexistent/a.DXF", "/nonexistent/a.asc",
                           "/nonexistent/a.lwo", "/nonexistent/a.t3d", "/nonexistent/a.Obj"}) {
    ModelState state;
    EXPECT_EQ(DetectModelType(path, state), MT_NONE) << path;
  }
}

// ---------------------------------------------------------------------------------------------------------
// The directory list's stored form

TEST(CommaText, Reading) {
  const struct {
    std::string text;
    Strings items;
  } cases[] = {
      {"", {}},
      {" \t\r\n", {}},
      {R"(C:\Models,"D:\My Models",E:\x y)", {"C:\\Models", "D:\\My Models", "E:\\x", "y"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"a, ", {"a"}},  // the comma is not the last character, so no empty item follows
      {R"("")", {""}},
      {R"("a""b")", {"a\"b"}},
      {R"("""")", {"\""}},
      {R"( "x" , y)", {"x", "y"}},
      {R"("a"b)", {"a", "b"}},
      {"\t a \t,\n b", {"a", "b"}},
      {R"("a, b",c)", {"a, b", "c"}},
      {"a\0b c"s, {"a\0b"s, "c"}},  // code 0 is part of an item, not a blank
      {"\xA0x y", {"\xA0x", "y"}},  // bytes above 127 are not blanks either
      {R"("unclosed, still one)", {"unclosed, still one"}},
      {R"("ends in a doubled quote"")", {"ends in a doubled quote\""}},
  };
  // Outside quotes a blank ends an item just as a comma does, so E:\x y becomes two items, and so
  // does "a"b, where the closing quote ends the first. Inside quotes both are plain text, and a
  // doubled quote stands for one. A comma as the very last character adds an empty item.
  for (const auto& c : cases) EXPECT_EQ(ReadCommaText(c.text), c.items) << c.text;
}

TEST(CommaText, AnUnclosedQuoteStopsAtTheEndOfTheText) {
  // Each text fills its allocation exactly, so a read past it is caught by the address sanitizer build.
  const struct {
    std::string_view text;
    Strings items;
  } cases[] = {
      {R"("abc)", {"abc"}},
      {R"("ab"")", {"ab\""}},
      {R"(")", {""}},
      {R"(x,")", {"x", ""}},
  };
  for (const auto& c : cases) {
    // A string literal is followed by a zero byte, which would hide a read one past the end. The
    // copy is just as long as the text, with nothing after it.
    auto exact = std::make_unique<char[]>(c.text.size());
    std::memcpy(exact.get(), c.text.data(), c.text.size());
    EXPECT_EQ(ReadCommaText(std::string_view(exact.get(), c.text.size())), c.items) << c.text;
  }
  // The byte after the text is a quote here: it must not be taken for the second half of a doubled one.
  const std::string buffer = R"("ab""x")";
  // The first four characters are "ab" with both its quotes, and the fifth, outside the view, is
  // another quote. A reader that looked at it would see a doubled quote and go on with the item.
  EXPECT_EQ(ReadCommaText(std::string_view(buffer).substr(0, 4)), Strings{"ab"});
}

TEST(CommaText, Writing) {
  const struct {
    Strings items;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{""}, R"("")"},
      {{"", ""}, ","},
      {{"C:\\My Models"}, R"("C:\My Models")"},
      {{"C:\\Models", "D:\\Other"}, R"(C:\Models,D:\Other)"},
      {{"say \"hi\""}, R"("say ""hi""")"},
      {{"a,b"}, R"("a,b")"},
      {{"tab\there"}, "\"tab\there\""},
      {{"a\0b"s}, "a\0b"s},
      {{"\xA0"}, "\xA0"},
  };
  // An item is quoted when it holds a blank, a control character such as a tab, a comma or a
  // quote, but not for a zero byte or a byte above 127, which the reader keeps inside an item. A
  // single empty item needs its quotes to differ from the empty list; two empty items need none,
  // as the comma already tells them apart.
  for (const auto& c : cases) EXPECT_EQ(WriteCommaText(c.items), c.text) << c.text;
}

TEST(CommaText, WrittenListsReadBackUnchanged) {
  const Strings lists[] = {
      {},
      {""},
      {"", ""},
      {"a", ""},
      {"", "a"},
      {"a", "", "", ""},
      {" "},
      {"\""},
      {"\"\""},
      {",", ""},
      {"x\"", "\"y", "\" , \""},
      {"/home/me/My Models", "/srv/models,old", "/tmp/\x01\x1f\x20"},
      {"/home/\xC3\xA9l\xC3\xA8ve/mod\xC3\xA8les", "\xA0"},
  };
  // This ties the two functions together: whatever the writer leaves unquoted, the reader must not
  // split or trim. For example {"a", ""} is written as a, and the final comma has to bring the
  // empty item back.
  for (const Strings& list : lists) {
    const std::string text = WriteCommaText(list);
    EXPECT_EQ(ReadCommaText(text), list) << text;
  }
}

// ---------------------------------------------------------------------------------------------------------
// LoadPathList

// An in-memory store that behaves like the real one: typed values, one key, failures on demand.
class FakeRegistry : public RegistryKey {
 public:
  using Value = std::variant<std::string, int32_t, bool>;

  std::map<std::string, Value> values;
  bool canOpen = true;
  bool writesFail = false;
  // This holds the name of the key while it is open and nothing otherwise, and every read and
  // write depends on it. CloseKey clears it, so a test that wants the name afterwards has to
  // record it itself.
  std::optional<std::string> openedKey;
  bool createRequested = false;
  int opens = 0;
  int closes = 0;
  int writes = 0;

  // The wish to create the key is noted before the refusal, so it can be checked even when the key
  // cannot be opened. A refusal is a false result, not an exception, and does not count as an
  // opening.
  bool OpenKey(const std::string& key, bool canCreate) override {
    createRequested = canCreate;
    if (!canOpen) return false;
    openedKey = key;
    ++opens;
    return true;
  }
  // Only the closing of an open key is counted. Closing twice, or after a failed opening, leaves
  // the count alone, so equal counts mean that each opening was matched by a closing.
  void CloseKey() override {
    if (openedKey) ++closes;
    openedKey.reset();
  }
  bool ValueExists(const std::string& name) override { return Open() && values.count(name) > 0; }
  std::string ReadString(const std::string& name) override { return Read<std::string>(name); }
  int32_t ReadInteger(const std::string& name) override { return Read<int32_t>(name); }
  bool ReadBool(const std::string& name) override { return Read<bool>(name); }
  void WriteString(const std::string& name, const std::string& value) override { Write(name, value); }
  void WriteInteger(const std::string& name, int32_t value) override { Write(name, value); }
  void WriteBool(const std::string& name, bool value) override { Write(name, value); }

 private:
  bool Open() const { return openedKey.has_value(); }

  template <typename T>
  T Read(const std::string& name) {
    // A closed key, a missing value and a value of another type all end in the same RegistryError.
    // The type is checked before std::get, which would otherwise throw an exception of its own
    // kind that callers of a registry do not expect.
    const auto found = values.find(name);
    if (!Open() || found == values.end() || !std::holds_alternative<T>(found->second)) {
      throw RegistryError("wrong type: " + name);
    }
    return std::get<T>(found->second);
  }
  // The checks come first, so a failed write changes neither the values nor the count. A
  // successful one replaces the old value together with its type.
  void Write(const std::string& name, Value value) {
    if (!Open() || writesFail) throw RegistryError("cannot write " + name);
    ++writes;
    values[name] = std::move(value);
  }
};

TEST(LoadPathList, ReadsWritesOrKeepsTheList) {
  const Strings kept = {"/old/one", "/old/two"};
  const struct {
    const char* what;
    std::optional<FakeRegistry::Value> stored;  // PATH_LIST before the call
    bool canOpen, writesFail;
    Strings expected;
    std::optional<FakeRegistry::Value> storedAfter;
  } cases[] = {
      {"missing value", std::nullopt, true, false, {}, ""s},
      {"stored list", R"(/a,"/b c",/d)"s, true, false, {"/a", "/b c", "/d"}, R"(/a,"/b c",/d)"s},
      {"stored empty", ""s, true, false, {}, ""s},
      {"not text", int32_t{5}, true, false, kept, int32_t{5}},
      {"missing and unwritable", std::nullopt, true, true, {}, std::nullopt},
      {"key unavailable", R"(/a)"s, false, false, {}, R"(/a)"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRegistry registry;
    if (c.stored) registry.values["PATH_LIST"] = *c.stored;
    registry.canOpen = c.canOpen;
    registry.writesFail = c.writesFail;
    // The list starts out filled, so that the result shows which path was taken: a missing value
    // or an unavailable key empties it, while a value that is not text leaves it as it was. A
    // missing value is also stored as empty text, and if that write fails the list is still
    // emptied.
    Strings pathList = kept;

    // The fake throws RegistryError for the number and for the refused write, so passing here
    // means that LoadPathList handles both itself.
    EXPECT_NO_THROW(LoadPathList(registry, pathList));

    EXPECT_EQ(pathList, c.expected);
    const auto after = registry.values.find("PATH_LIST");
    EXPECT_EQ(after != registry.values.end() ? std::optional(after->second) : std::nullopt, c.storedAfter);
    EXPECT_TRUE(registry.createRequested);
    EXPECT_EQ(registry.closes, registry.opens) << "the key is closed whatever happened";
    EXPECT_FALSE(registry.openedKey.has_value());
  }
}

TEST(LoadPathList, OpensTheSettingsKey) {
  // The base class forgets the key's name on closing, and by the time LoadPathList returns the key
  // is closed. This registry therefore keeps a copy of the name and leaves the rest to the base.
  struct RecordingRegistry : FakeRegistry {
    std::string key;
    bool OpenKey(const std::string& k, bool canCreate) override {
      key = k;
      return FakeRegistry::OpenKey(k, canCreate);
    }
  } registry;
  Strings pathList;
  LoadPathList(registry, pathList);
  EXPECT_EQ(registry.key, "Software\\Halvenor\\Quorvi3D");
  EXPECT_EQ(registry.opens, 1);
}

// The folders scanned with their subfolders: their own values, stored as the list is, and read apart from it.
TEST(SubfolderList, KeepsItsBytesAndStandsApartFromThePathList) {
  // The last two names differ only in their final byte, and neither is valid UTF-8. In the stored
  // text both bytes become the replacement character EF BF BD, so the two names look the same
  // there. Reading them back as they were shows that the exact bytes are stored beside the text.
  const Strings marked = {"/srv/my models", "/m/caf\xe9", "/m/caf\xe8"};
  FakeRegistry registry;
  registry.values["PATH_LIST"] = R"(/a,"/srv/my models")"s;
  // WriteSubfolderList writes into a key that its caller has opened, whereas LoadSubfolderList
  // opens and closes the key itself. That is why the key is closed here before the list is read
  // back.
  ASSERT_TRUE(registry.OpenKey(kSettingsKey, true));
  WriteSubfolderList(registry, marked);
  registry.CloseKey();
  EXPECT_EQ(std::get<std::string>(registry.values.at("PATH_LIST_SUBFOLDERS")),
            "\"/srv/my models\",/m/caf\xef\xbf\xbd,/m/caf\xef\xbf\xbd")
      << "the text shows the names as the path list's text does";
  EXPECT_EQ(std::get<std::string>(registry.values.at("PATH_LIST")), R"(/a,"/srv/my models")");
  EXPECT_EQ(registry.values.count("PATH_LIST_BYTES"), 0u) << "the path list's values are not touched";
  EXPECT_EQ(LoadSubfolderList(registry), marked);
  EXPECT_EQ(registry.closes, registry.opens);
}

TEST(SubfolderList, ABadValueOfOneListNeverStopsTheOther) {
  const struct {
    const char* what;
    std::optional<FakeRegistry::Value> pathList, subfolders;
    Strings expectedPaths, expectedSubfolders;
  } cases[] = {
      {"both good", "/a,/b"s, "/b"s, {"/a", "/b"}, {"/b"}},
      {"subfolders not text", "/a,/b"s, int32_t{3}, {"/a", "/b"}, {}},
      {"path list not text", int32_t{3}, "/b"s, {"/kept"}, {"/b"}},
      {"subfolders missing", "/a"s, std::nullopt, {"/a"}, {}},
  };
  // The two lists treat a value that is not text differently: the path list keeps what it held,
  // while the subfolder list comes back empty. Each row spoils at most one of them and expects the
  // other to be read in full.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeRegistry registry;
    if (c.pathList) registry.values["PATH_LIST"] = *c.pathList;
    if (c.subfolders) registry.values["PATH_LIST_SUBFOLDERS"] = *c.subfolders;
    Strings pathList = {"/kept"};
    LoadPathList(registry, pathList);
    EXPECT_EQ(pathList, c.expectedPaths);
    EXPECT_EQ(LoadSubfolderList(registry), c.expectedSubfolders);
    EXPECT_EQ(registry.values.count("PATH_LIST_SUBFOLDERS"), c.subfolders ? 1u : 0u)
        << "a missing value is not written by reading it";
    EXPECT_FALSE(registry.openedKey.has_value());
  }
}

// ---------------------------------------------------------------------------------------------------------
// Reading files

class FileReads : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a string
    // that can be changed, and dir_ is set only after the call. Each test gets a folder of its
    // own.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvi-utils-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The stream is a temporary, so it is flushed and closed at the end of its statement and the
  // file is complete when the path is returned. Writing to a name again replaces the old content,
  // which lets tests start over with the same file.
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  template <typename Bytes>
  static std::string Text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
  }

  std::filesystem::path dir_;
};

TEST_F(FileReads, ReadWholeFileReturnsEveryByte) {
  // Past the size from which whole files are read into blocks mapped from the system.
  std::string large(kLargeBlock + 300'000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
  for (const std::string& bytes : {""s, "MM\0\x1a\r\n\xff"s, large}) {
    EXPECT_EQ(Text(ReadWholeFile(Write("f.bin", bytes))), bytes) << bytes.size() << " bytes";
  }
}

// A file this large is read in two halves at once. What it held when the read ended is what comes back:
// every byte, a tail written while it was read, or the part left when it was cut short in its first half.
TEST_F(FileReads, ALargeFileReadOnTwoThreadsGivesEveryByteAndFollowsChanges) {
  std::string large((size_t{40} << 20) + 12345, '\0');
  // Without the second term the pattern would repeat every 256 bytes. Adding the number of the
  // 4096-byte page makes neighbouring pages differ, so a block placed one page off is noticed.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 13 + i / 4096);
  const std::string path = Write("large.bin", large);
  const std::string tail = "written while the file was read";
  const size_t cut = (size_t{5} << 20) + 7;
  const struct {
    const char* what;
    std::function<void()> change;  // done once, after the first block
    std::string expected;
    bool onlyForward;  // whether the count read never goes back (a cut takes back what the helper read)
  } cases[] = {
      {"unchanged", [] {}, large, true},
      {"grown", [&] { std::ofstream(path, std::ios::binary | std::ios::app) << tail; }, large + tail, true},
      {"cut short", [&] { std::filesystem::resize_file(path, cut); }, large.substr(0, cut), false},
  };
  for (const auto& c : cases) {
    // The cases change the file on disk, so each one starts by writing it afresh.
    Write("large.bin", large);
    using Call = std::pair<uint64_t, uint64_t>;  // what was read, of the size the file had
    std::vector<Call> calls;
    const LargeVector<char> bytes = ReadWholeFile(path, [&](uint64_t read, uint64_t size) {
      // The change is made on the second call, when one call is already recorded. That is after
      // the opening report of 0 bytes, and so in the middle of the read.
      if (calls.size() == 1) c.change();
      calls.emplace_back(read, size);
    });
    // The texts are compared inside EXPECT_TRUE because EXPECT_EQ would print some 40 MiB on a
    // failure.
    EXPECT_TRUE(Text(bytes) == c.expected) << c.what << ": " << bytes.size() << " bytes";
    ASSERT_GE(calls.size(), 2u) << c.what;
    EXPECT_EQ(calls.front(), Call(0, large.size())) << c.what;
    // The last report gives the bytes really read against the size the file had at the start. For
    // the grown file the first number is therefore larger than the second, and a progress display
    // must allow for that.
    EXPECT_EQ(calls.back(), Call(bytes.size(), large.size())) << c.what;
    for (size_t i = 1; c.onlyForward && i < calls.size(); ++i)
      EXPECT_LE(calls[i - 1].first, calls[i].first) << c.what;
  }
  Write("large.bin", large);
  EXPECT_TRUE(Text(ReadWholeFile(path)) == large) << "without a watcher";
}

// Whether this process can take a read lease on the file at `path`, as HoldWholeFile would.
bool CanLease(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // The signal is chosen before the lease is taken, because a writer may arrive at once. The
  // default signal for a broken lease, SIGIO, would end a process that does not handle it, while
  // SIGURG is ignored by default. Closing the descriptor gives the trial lease back.
  const bool leased = fd >= 0 && ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  if (fd >= 0) ::close(fd);
  return leased;
}

// A large file is mapped under a read lease: one who cuts it meanwhile waits until the load lets go, and
// every byte stays readable (a mapped page cut away would end the process on its next read).
TEST_F(FileReads, AHeldLargeFileIsMappedAndStaysWholeWhileAWriterWaits) {
  if (kSanitizerHeap) GTEST_SKIP() << "builds with AddressSanitizer read every file";
  std::string large((size_t{6} << 20) + 4321, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 11 + i / 4096);
  const std::string path = Write("held.bin", large);
  if (!CanLease(path)) GTEST_SKIP() << "no read leases on " << dir_;

  std::vector<std::pair<uint64_t, uint64_t>> calls;
  std::atomic<bool> cut{false};
  // The thread is declared outside the block that holds the file. Inside it, after the held file,
  // it would be destroyed first and would join a writer that is still waiting for that file to be
  // let go.
  std::jthread writer;
  {
    const HeldFile held =
        HoldWholeFile(path, [&](uint64_t read, uint64_t size) { calls.emplace_back(read, size); });
    ASSERT_TRUE(held.Mapped());
    writer = std::jthread([&] {
      std::filesystem::resize_file(path, 0);
      cut = true;
    });
    // The pause gives the writer time to reach resize_file, so that a file which is not held would
    // already be cut when the flag is read. The comparison that follows then reads every byte
    // while the writer waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(cut) << "the file was cut while it was held";
    EXPECT_TRUE(held.View() == large);
  }
  // The join has to come after the block, since the writer can finish only once the held file is
  // gone. After it the flag and the size on disk are final.
  writer.join();
  EXPECT_TRUE(cut);
  EXPECT_EQ(std::filesystem::file_size(path), 0u) << "the writer went on once the file was let go";
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), std::make_pair(uint64_t{0}, uint64_t{large.size()}));
  EXPECT_EQ(calls.back(), std::make_pair(uint64_t{large.size()}, uint64_t{large.size()}));
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_LE(calls[i - 1].first, calls[i].first);
}

// A small file, or one that someone has open for writing (and so cannot be leased), is read.
TEST_F(FileReads, AHeldFileThatCannotBeLeasedOrIsSmallIsRead) {
  std::string large((size_t{6} << 20) + 99, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 5);
  const struct {
    const char* what;
    std::string bytes;
    bool openForWriting;
  } cases[] = {{"small", "solid x\nendsolid x\n", false}, {"large, open for writing", large, true}};
  for (const auto& c : cases) {
    const std::string path = Write("read.bin", c.bytes);
    std::ofstream writer;
    // Linux grants a read lease only when nobody has the file open for writing. The stream stays
    // open until the end of the round, and append mode leaves the content alone, so only the way
    // of reading changes.
    if (c.openForWriting) writer.open(path, std::ios::binary | std::ios::app);
    const HeldFile held = HoldWholeFile(path);
    EXPECT_FALSE(held.Mapped()) << c.what;
    EXPECT_TRUE(held.View() == c.bytes) << c.what;
  }
}

TEST_F(FileReads, ReadFileStartStopsAtTheCountOrTheEnd) {
  const std::string path = Write("start.bin", "0123456789");
  const struct {
    size_t count;
    std::string bytes;
  } cases[] = {{0, ""}, {2, "01"}, {10, "0123456789"}, {255, "0123456789"}, {SIZE_MAX, "0123456789"}};
  // A count of SIZE_MAX means the whole file, so the count is only a limit and cannot serve as the
  // size of a buffer.
  for (const auto& c : cases) EXPECT_EQ(Text(ReadFileStart(path, c.count)), c.bytes) << c.count;
}

TEST_F(FileReads, ReadFileBlocksHandsOutBlocksUntilTheReaderHasEnough) {
  const std::string path = Write("blocks.bin", "0123456789");
  const struct {
    size_t blockSize;
    size_t wanted;  // blocks after which the reader says it has enough
    Strings blocks;
  } cases[] = {
      {4, 99, {"0123", "4567", "89"}},
      {5, 99, {"01234", "56789"}},  // an exact multiple: no empty block at the end
      {4, 1, {"0123"}},
      {64, 99, {"0123456789"}},
  };
  for (const auto& c : cases) {
    Strings blocks;
    // The callback returns whether it wants more. With 1 wanted it says no after the first block,
    // and the other two blocks must not be handed out.
    ReadFileBlocks(path, c.blockSize, [&](std::string_view block) {
      blocks.emplace_back(block);
      return blocks.size() < c.wanted;
    });
    EXPECT_EQ(blocks, c.blocks) << c.blockSize << " " << c.wanted;
  }
  size_t calls = 0;
  ReadFileBlocks(Write("empty.bin", ""), 4, [&](std::string_view) { return ++calls > 0; });
  EXPECT_EQ(calls, 0u);
}

TEST_F(FileReads, MissingFilesAndDirectoriesAreFileErrors) {
  // On Linux a folder can be opened for reading and fails only at the first read, whereas a
  // missing file fails on opening. The two paths therefore test two different places where the
  // error has to be raised.
  for (const std::string& path : {(dir_ / "missing.obj").string(), dir_.string()}) {
    // The plus sign turns each lambda into a plain function pointer. Lambdas have types of their
    // own, and the braced list needs one common type.
    for (const auto& read :
         {+[](const std::string& p) { ReadWholeFile(p); }, +[](const std::string& p) { ReadFileStart(p, 2); },
          +[](const std::string& p) { ReadFileBlocks(p, 4, [](std::string_view) { return true; }); }}) {
      try {
        read(path);
        ADD_FAILURE() << "no error for " << path;
      } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------------------
// ByteCursor

TEST(ByteCursor, ReadsBothByteOrders) {
  // Bytes 0 to 3 are read again and again after a Seek to 0. Bytes 4 to 7 and 8 to 11 are 1.0f,
  // 0x3F800000, in little and then big order, and byte 12 is the single 0xFF. The s suffix is
  // needed, as a plain literal would end at the first zero byte.
  const std::string bytes = "\x01\x02\x03\x04\x00\x00\x80\x3f\x3f\x80\x00\x00\xff"s;
  ByteCursor cursor(bytes);
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  float f = 0;
  uint8_t u8 = 0;
  constexpr auto kLittle = std::endian::little;
  constexpr auto kBig = std::endian::big;
  ASSERT_TRUE(cursor.Read<kLittle>(u16));
  EXPECT_EQ(u16, 0x0201);
  ASSERT_TRUE(cursor.Seek(0) && cursor.Read<kBig>(u16));
  EXPECT_EQ(u16, 0x0102);
  ASSERT_TRUE(cursor.Seek(0) && cursor.Read<kLittle>(u32));
  EXPECT_EQ(u32, 0x04030201u);
  ASSERT_TRUE(cursor.Seek(0) && cursor.Read<kBig>(u32));
  EXPECT_EQ(u32, 0x01020304u);
  ASSERT_TRUE(cursor.Read<kLittle>(f));
  EXPECT_EQ(f, 1.0f);
  ASSERT_TRUE(cursor.Read<kBig>(f));
  EXPECT_EQ(f, 1.0f);
  ASSERT_TRUE(cursor.ReadU8(u8));
  EXPECT_EQ(u8, 0xff);
  EXPECT_TRUE(cursor.AtEnd());
}

// One field read in the given byte order.
template <std::endian Order, typename Value>
bool ReadOne(ByteCursor& cursor) {
  // The value read is dropped; the caller looks only at the result and at where the cursor stands.
  // As a function template without captures it fits the table's plain function pointers.
  Value value;
  return cursor.Read<Order>(value);
}

TEST(ByteCursor, RefusesShortReadsWithoutMoving) {
  const std::string bytes = "abcde";
  using Step = bool (*)(ByteCursor&);
  const struct {
    const char* what;
    Step step;
  } cases[] = {
      {"U8",
       [](ByteCursor& c) {
         uint8_t v;
         return c.ReadU8(v);
       }},
      {"U16LE", ReadOne<std::endian::little, uint16_t>},
      {"U16BE", ReadOne<std::endian::big, uint16_t>},
      {"U32LE", ReadOne<std::endian::little, uint32_t>},
      {"U32BE", ReadOne<std::endian::big, uint32_t>},
      {"F32LE", ReadOne<std::endian::little, float>},
      {"F32BE", ReadOne<std::endian::big, float>},
      {"Skip 2", [](ByteCursor& c) { return c.Skip(2); }},
      {"Skip max", [](ByteCursor& c) { return c.Skip(SIZE_MAX); }},
      {"Bytes 2",
       [](ByteCursor& c) {
         std::string_view v;
         return c.ReadBytes(2, v);
       }},
      {"Bytes max",
       [](ByteCursor& c) {
         std::string_view v;
         return c.ReadBytes(SIZE_MAX, v);
       }},
      {"Seek past", [](ByteCursor& c) { return c.Seek(6); }},
      {"Seek max", [](ByteCursor& c) { return c.Seek(SIZE_MAX); }},
  };
  for (const auto& c : cases) {
    ByteCursor cursor(bytes);
    // With the cursor at 4 of 5 bytes, only the one-byte read fits. The SIZE_MAX rows guard the
    // way the limit is tested: 4 + SIZE_MAX wraps round to 3, which looks like a position inside
    // the data, so the count must be compared with what remains and not added first.
    ASSERT_TRUE(cursor.Skip(4));  // one byte left
    const bool done = c.step(cursor);
    const bool fits = std::string_view(c.what) == "U8";
    EXPECT_EQ(done, fits) << c.what;
    EXPECT_EQ(cursor.Position(), fits ? 5u : 4u) << c.what;
  }
}

TEST(ByteCursor, SkipsAndSeeksToTheEndButNotBeyond) {
  ByteCursor cursor("abc");
  std::string_view bytes;
  EXPECT_TRUE(cursor.ReadBytes(3, bytes));
  EXPECT_EQ(bytes, "abc");
  EXPECT_TRUE(cursor.AtEnd());
  EXPECT_TRUE(cursor.Skip(0));
  EXPECT_TRUE(cursor.Seek(1));
  EXPECT_EQ(cursor.Remaining(), 2u);
  // The position just past the last byte is a valid one, the same that reading everything leads
  // to. One further is refused, and the cursor stays where it was.
  EXPECT_TRUE(cursor.Seek(3));
  EXPECT_FALSE(cursor.Seek(4));
  EXPECT_EQ(cursor.Position(), 3u);
}

TEST(Low16, KeepsTheLowSixteenBits) {
  const struct {
    int64_t value;
    uint16_t low;
  } cases[] = {{0, 0}, {-1, 65535}, {65535, 65535}, {65536, 0}, {70000, 4464}, {-65536, 0}, {-65537, 65535}};
  // The result is the value modulo 65536, for negative values too: 70000 - 65536 = 4464, and
  // -65537 + 2 * 65536 = 65535.
  for (const auto& c : cases) EXPECT_EQ(Low16(c.value), c.low) << c.value;
}

// ---------------------------------------------------------------------------------------------------------
// LineReader

Strings LinesOf(std::string_view text) {
  LineReader reader(text);
  Strings lines;
  std::string_view line;
  while (reader.Next(line)) {
    lines.emplace_back(line);
    // Line numbers start at 1 and count empty lines too, so after each successful Next the number
    // equals the count of lines taken so far.
    EXPECT_EQ(reader.LineNumber(), lines.size());
  }
  EXPECT_FALSE(reader.Next(line)) << "the end stays the end";
  return lines;
}

TEST(LineReader, SplitsAtLineFeedsAndDropsCarriageReturns) {
  const struct {
    std::string text;
    Strings lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"a\rb\rc\n", {"abc"}},  // carriage returns alone end no line
      {"\r", {""}},
      {"x\r\ry\r", {"xy"}},
      {"a b\rc\nd\re", {"a bc", "de"}},
      {"a\nb\x1a", {"a", "b"}},
      {"a\x1a\nb", {"a"}},
      {"\x1a more", {}},
      {"a\0b\n"s, {"a\0b"s}},
  };
  // A line exists once it has any character, even one that is dropped: "\r" gives one empty line,
  // while the empty text gives none. The byte 0x1A ends the whole text, so in "a\x1a\nb" the b is
  // never reached, and at the start of a line it adds no empty one.
  for (const auto& c : cases) EXPECT_EQ(LinesOf(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(LineReader, LinesHaveNoLengthLimit) {
  std::string line(1 << 20, 'v');
  // The carriage return sits in the middle of the long line, so its two parts have to be joined.
  // It is erased from the expected line only after the text has been built.
  line[12345] = '\r';
  const std::string text = "first\n" + line + "\nlast";
  line.erase(12345, 1);
  EXPECT_EQ(LinesOf(text), (Strings{"first", line, "last"}));
}

// ---------------------------------------------------------------------------------------------------------
// Text helpers

TEST(TextHelpers, TrimAndCaseTouchOnlyTheirCharacters) {
  const struct {
    std::string text, trimmed, upper, lower;
  } cases[] = {
      {"", "", "", ""},
      {" \t\r\n\0\x1f"s, "", " \t\r\n\0\x1f"s, " \t\r\n\0\x1f"s},
      {"\0 Named Object: \t"s, "Named Object:", "\0 NAMED OBJECT: \t"s, "\0 named object: \t"s},
      {"\xA0x\xFF", "\xA0x\xFF", "\xA0X\xFF", "\xA0x\xFF"},  // bytes above 127 are kept
      {"@[`{azAZ09", "@[`{azAZ09", "@[`{AZAZ09", "@[`{azaz09"},
  };
  // Trim takes off every code from 0 to 32 at both ends, not just blanks. The characters @, [, `
  // and { stand right beside the letter ranges in ASCII, so a range that is one too wide would
  // change one of them.
  for (const auto& c : cases) {
    const std::string shown = testing::PrintToString(c.text);
    EXPECT_EQ(Trim(c.text), c.trimmed) << shown;
    EXPECT_EQ(UpperCase(c.text), c.upper) << shown;
    EXPECT_EQ(LowerCase(c.text), c.lower) << shown;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Numbers

TEST(ParseFloat, AcceptsDecimalNumbersRoundedToFloat) {
  const std::string zeros(400, '0');
  const struct {
    std::string text;
    float value;
  } cases[] = {
      {"0", 0.0f},
      {"-0", -0.0f},
      {"+128.0", 128.0f},
      {"5.", 5.0f},
      {".5", 0.5f},
      {"-1e5", -1e5f},
      {"1E+3", 1e3f},
      {"2.5e-3", 2.5e-3f},
      {"0.1", 0.1f},
      {"-123.456", -123.456f},
      {"16777217", 16777216.0f},  // rounded to the nearest float, ties to even
      {"3.4028235e38", 3.4028235e38f},
      {"1e-40", 1e-40f},  // below the normal range, still representable
      {"1e39", kInf},
      {"-1e39", -kInf},
      {"1e-50", 0.0f},
      {"-1e-50", -0.0f},
      {"1e99999999999999999999", kInf},
      {"-.5e-99999999999999999999", -0.0f},
      {"0e99999999999999999999", 0.0f},
      {"1" + zeros, kInf},
      {"1" + zeros + "e-400", 1.0f},
      {zeros + "2.5", 2.5f},
      {"0." + zeros + "1", 0.0f},
      {"0." + zeros + "1e405", 1e4f},
  };
  // The number is rounded only as a whole. "1", 400 zeros and e-400 make exactly 1, although the
  // digits alone are far beyond a float, and 1e-401 times 1e405 is 1e4. Numbers too large or too
  // small are accepted, as infinity or as a zero that keeps its sign.
  for (const auto& c : cases) {
    float value = 42;
    ASSERT_TRUE(ParseFloat(c.text, value)) << c.text;
    EXPECT_EQ(Bits(value), Bits(c.value)) << c.text << " gave " << value;
  }
}

TEST(ParseFloat, RejectsAnythingElse) {
  for (const std::string& text :
       {""s,    "+"s,     "-"s,     "."s,   "+."s,   "-.e1"s,  "e5"s,        "1e"s,       "1e+"s, "1e-"s,
        "1,5"s, "1.2.3"s, "0x10"s,  "inf"s, "-inf"s, "nan"s,   "infinity"s,  " 1"s,       "1 "s,  "1\t"s,
        "++1"s, "+-1"s,   "1e5.0"s, "1d5"s, "1f"s,   "1e1e1"s, "\0"s + "1"s, "1"s + "\0"s}) {
    // The odd starting value shows that a refused text leaves the caller's number as it was. The
    // whole text has to be a number, so a blank, a zero byte or a letter at either end is enough
    // to refuse it.
    float value = 42;
    EXPECT_FALSE(ParseFloat(text, value)) << text;
    EXPECT_EQ(value, 42) << text;
  }
}

// The quick conversion of short decimals must give the full conversion's float, bit for bit, and stop
// where it stops; what it declines (longer numbers, exponents) is left to the full conversion.
TEST(ConvertShortDecimal, MatchesTheFullConversionBitForBit) {
  std::mt19937_64 random(7);
  size_t converted = 0;
  for (int i = 0; i < 2'000'000; ++i) {
    const int digits = 1 + static_cast<int>(random() % kShortDecimalDigits);
    // Cutting the text of a number below 10^9 gives at most the chosen count of digits, and fewer
    // when the number is short. The full stop may then land at either end, which makes forms such
    // as .12 and 12. as well.
    std::string text = std::to_string(random() % 1'000'000'000).substr(0, static_cast<size_t>(digits));
    text.insert(random() % (text.size() + 1), ".");
    if (random() % 2) text.insert(0, "-");
    if (random() % 8 == 0) text.insert(text.find_first_not_of('-'), "00");  // leading zeros count as digits
    float expected = 0;
    const auto [expectedEnd, error] = std::from_chars(text.data(), text.data() + text.size(), expected);
    ASSERT_EQ(error, std::errc()) << text;
    float value = 0;
    const char* end = ConvertShortDecimal(text.data(), text.data() + text.size(), value);
    // A null result means that the text was declined, which is allowed. The count of converted
    // texts is checked after the loop, because a function that declined everything would otherwise
    // pass.
    if (end == nullptr) continue;
    ++converted;
    ASSERT_EQ(end, expectedEnd) << text;
    ASSERT_EQ(Bits(value), Bits(expected)) << text << " gave " << value << ", not " << expected;
  }
  EXPECT_GT(converted, 1'000'000u) << "most such numbers are short enough";
}

TEST(ConvertShortDecimal, DeclinesWhatItCannotConvertExactly) {
  const struct {
    const char* text;
    bool converted;
  } cases[] = {
      {"0.296502", true},    {"-16777216", true},     {"16777217", false},  // above 2^24
      {"1234567890", false}, {"0.0000000001", false},                       // ten digits
      {"4294967306", false},                                                // ten, wrapping 32 bits to 10
      {"1e5", false},        {"2.5E-3", false},       {"", false},         {"-", false},
      {".", false},          {"+1", false},           {"inf", false},
  };
  // The limit 2^24 = 16777216 is the point up to which a float holds every whole number, so
  // 16777217 is declined. 4294967306 is 2^32 + 10: counted in 32 bits its digits would look like a
  // small 10, so the number of digits has to be checked as well.
  for (const auto& c : cases) {
    float value = 0;
    const char* end = c.text + std::strlen(c.text);
    EXPECT_EQ(ConvertShortDecimal(c.text, end, value) != nullptr, c.converted) << c.text;
  }
  float value = 0;
  const std::string_view followed = "12.5/7";
  // Text after the number is no error: the conversion stops at the slash, four characters in, and
  // returns that place. A second full stop ends the number in the same way.
  EXPECT_EQ(ConvertShortDecimal(followed.data(), followed.data() + followed.size(), value),
            followed.data() + 4);
  EXPECT_EQ(value, 12.5f);
  const std::string_view twoStops = "1.25.5";
  EXPECT_EQ(ConvertShortDecimal(twoStops.data(), twoStops.data() + twoStops.size(), value),
            twoStops.data() + 4);
  EXPECT_EQ(value, 1.25f);
}

TEST(ReadShortDigits, ReadsEveryCountOfDigitsFollowedByAnything) {
  std::mt19937 random(8);
  // The slash and the colon are the neighbours of 0 and 9 in ASCII, and the bytes above 127 test a
  // check that works on several bytes at once. Each is followed by "12", so digits behind the
  // separator must not be counted.
  const std::string after[] = {" ", "/", "\t", "\n", "x", "\xFF", "\xFA", ".", ":", "\0"s};
  for (int count = 0; count <= 9; ++count) {
    for (int trial = 0; trial < 2000; ++trial) {
      std::string text;
      for (int k = 0; k < count; ++k) text += static_cast<char>('0' + random() % 10);
      while (text.size() < 12) text += after[random() % std::size(after)] + "12";
      uint32_t value = 0;
      const int read = ReadShortDigits(text.data(), text.data() + text.size(), value);
      // Up to seven digits are read, and no digits give 0. Eight or more give -1, the same answer
      // as when fewer than eight bytes are left, and the caller then has to read the number
      // another way.
      if (count >= 8) {
        ASSERT_EQ(read, -1) << text;
        continue;
      }
      ASSERT_EQ(read, count) << text;
      if (count > 0) {
        ASSERT_EQ(value, std::stoul(text.substr(0, static_cast<size_t>(count)))) << text;
      }
    }
  }
  uint32_t value = 0;
  const std::string_view shortText = "1234567";  // fewer than eight bytes left
  EXPECT_EQ(ReadShortDigits(shortText.data(), shortText.data() + shortText.size(), value), -1);
}

TEST(ParseInteger, AcceptsDecimalIntegersOfAnyLength) {
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const struct {
    std::string text;
    int64_t value;   // clamped to 64 bits
    uint16_t low16;  // exact, however long the number
  } cases[] = {{"0", 0, 0},
               {"-0", 0, 0},
               {"+7", 7, 7},
               {"-7", -7, 0xFFF9},
               {"007", 7, 7},
               {"2147483647", 2147483647, 0xFFFF},
               {"-2147483648", -2147483647 - 1, 0},
               {"2147483648", 2147483648, 0},
               {"4294967298", 4294967298, 2},
               {"-4294967298", -4294967298, 0xFFFE},
               {"4294967304", 4294967304, 8},
               {"9999999999", 9999999999, 0xE3FF},
               {"9223372036854775807", kMax, 0xFFFF},
               {"9223372036854775808", kMax, 0},
               {"-9223372036854775808", kMin, 0},
               {"-9223372036854775809", kMin, 0xFFFF},
               {"18446744073709551617", kMax, 1},
               {"-18446744073709551617", kMin, 0xFFFF},
               {"123456789012345678901234567890", kMax, 2770},
               {"-123456789012345678901234567890", kMin, 65536 - 2770},
               {std::string(400, '0') + "5", 5, 5},
               {"-" + std::string(400, '0') + "5", -5, 0xFFFB}};
  // The two results are worked out apart. 2^63 does not fit, so value is clamped to kMax, whose
  // low bits are 0xFFFF, yet low16 is 0, as in the true number. For -(2^64 + 1) value is kMin
  // while low16 is 65536 - 1 = 0xFFFF. Taking low16 from the clamped value would be wrong.
  for (const auto& c : cases) {
    ParsedInteger number{42, 42};
    ASSERT_TRUE(ParseInteger(c.text, number)) << c.text;
    EXPECT_EQ(number.value, c.value) << c.text;
    EXPECT_EQ(number.low16, c.low16) << c.text;
  }
}

TEST(ParseInteger, RejectsAnythingElse) {
  for (const std::string& text : {""s, "+"s, "-"s, " 1"s, "1 "s, "1.0"s, "1e3"s, "+-1"s, "-+1"s, "0x1"s,
                                  "1,000"s, std::string(400, '9') + "x", "-" + std::string(30, '9') + " "}) {
    // Both fields must keep 42 on a refusal. The 400 nines followed by x pass the 64-bit limit
    // long before the bad character, so the digits have to be checked to the end and nothing may
    // be written until then.
    ParsedInteger number{42, 42};
    EXPECT_FALSE(ParseInteger(text, number)) << text;
    EXPECT_EQ(number.value, 42) << text;
    EXPECT_EQ(number.low16, 42) << text;
  }
}

}  // namespace
}  // namespace quorvi
