// The OpenGL list sink keeps geometry in buffer objects and small display lists: each list it keeps must
// draw exactly what the same calls compiled one by one into a display list draw, in every polygon mode,
// and leave the same current normal; and drawing the calls at once into the framebuffer (as the
// thumbnailer does, filled) must give the same filled picture. (Outlines and points may differ there: a
// display list pads a polygon of fewer than three corners into a triangle with two corners alike, which
// has edges and corners to draw, where drawing at once leaves it out.)
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "GLControl.h"
#include "GLFramebufferSink.h"
#include "GLListSink.h"

namespace {

using quorvi::ListSink;
using quorvi::Primitive;
using quorvi::Vec3;

// The calls compiled as they come, one OpenGL call each: what the lists must look like when drawn.
class CallByCallSink : public ListSink {
 public:
  void DeleteLists() override { glDeleteLists(0, 65535); }
  void NewList(int32_t list) override { glNewList(static_cast<GLuint>(list), GL_COMPILE); }
  void Begin(Primitive p) override { glBegin(p == Primitive::Triangles ? GL_TRIANGLES : GL_POLYGON); }
  void Normal(Vec3 n) override { glNormal3f(n.x, n.y, n.z); }
  void Vertex(Vec3 v) override { glVertex3f(v.x, v.y, v.z); }
  void End() override { glEnd(); }
  void EndList() override { glEndList(); }
};

using Calls = std::function<void(ListSink&)>;

class GLListSinkTest : public ::testing::Test {
 protected:
  static constexpr int kSize = 96;

  void SetUp() override {
    context_.setFormat(TGLControl::RequestedFormat());
    ASSERT_TRUE(context_.create());
    surface_.setFormat(context_.format());
    surface_.create();
    ASSERT_TRUE(context_.makeCurrent(&surface_));
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::Depth);
    fbo_ = std::make_unique<QOpenGLFramebufferObject>(kSize, kSize, format);
    ASSERT_TRUE(fbo_->bind());
  }
  void TearDown() override {
    fbo_.reset();
    context_.doneCurrent();
  }

  struct Drawn {
    std::vector<QImage> frames;  // one per polygon mode
    std::array<GLfloat, 3> normalAfter{};
  };

  enum class Way { CallByCall, Sink, SinkCopying, Framebuffer };

  // Sends `calls` to a sink and draws list 1 lit, in the three polygon modes: compiled call by call into
  // display lists, kept by a GLListSink (in memory lent to the driver where it can, or copied to it), or
  // drawn at once by a GLFramebufferSink. A kept sink first keeps and deletes the
  // lists of `before`, if given.
  Drawn Draw(const Calls& calls, Way way, const Calls& before = {}) {
    CallByCallSink reference;
    GLListSink sink(way == Way::SinkCopying ? GLListSink::BlockMemory::Copy
                                            : GLListSink::BlockMemory::LendWhereSupported);
    const bool kept = way == Way::Sink || way == Way::SinkCopying;
    if (way == Way::CallByCall) {
      reference.DeleteLists();
      calls(reference);
    } else if (kept) {
      if (before) {
        before(sink);
        sink.FinishOpenList();
        sink.DeleteLists();
      }
      calls(sink);
      sink.FinishOpenList();
    }
    Drawn drawn;
    for (const GLenum mode : {GL_FILL, GL_LINE, GL_POINT}) {
      glViewport(0, 0, kSize, kSize);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(-1, 1, -1, 1, -2, 2);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glEnable(GL_DEPTH_TEST);
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT0);
      glEnable(GL_NORMALIZE);
      glShadeModel(GL_SMOOTH);
      glPolygonMode(GL_FRONT_AND_BACK, mode);
      // Vertices that come before the list's first normal take this one.
      glNormal3f(0.3f, 0.4f, 0.5f);
      if (way == Way::Framebuffer) {
        GLFramebufferSink framebuffer;
        calls(framebuffer);
        framebuffer.FinishOpenList();
      } else if (kept) {
        sink.DrawList(1);
      } else {
        glCallList(1);
      }
      glGetFloatv(GL_CURRENT_NORMAL, drawn.normalAfter.data());
      glFinish();
      drawn.frames.push_back(fbo_->toImage());
    }
    sink.DeleteLists();
    return drawn;
  }

  // With `alsoDirect`, the calls must compile list 1 alone.
  void ExpectSameDrawing(const Calls& calls, bool alsoDirect = true) {
    const Drawn expected = Draw(calls, Way::CallByCall);
    const Drawn actual = Draw(calls, Way::Sink);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ExpectSame(actual, expected, "lists");
    ExpectSame(Draw(calls, Way::SinkCopying), expected, "lists copied to the driver");
    if (alsoDirect) {
      const Drawn direct = Draw(calls, Way::Framebuffer);
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      ExpectSame(direct, expected, "framebuffer", 1);
    }
  }

  // The first `modes` frames: fill, line, point.
  static void ExpectSame(const Drawn& actual, const Drawn& expected, const char* target,
                         size_t modeCount = 3) {
    const char* modes[] = {"fill", "line", "point"};
    for (size_t i = 0; i < modeCount; ++i) {
      int lit = 0;
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) lit += expected.frames[i].pixelColor(x, y) != QColor(0, 0, 0);
      EXPECT_GT(lit, 0) << modes[i] << ": the case draws nothing to compare";
      EXPECT_TRUE(actual.frames[i] == expected.frames[i]) << target << ", " << modes[i];
    }
    EXPECT_EQ(actual.normalAfter, expected.normalAfter) << target;
  }

  QOpenGLContext context_;
  QOffscreenSurface surface_;
  std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

Vec3 RandomPoint(std::mt19937& random) {
  std::uniform_real_distribution<float> coordinate(-0.9f, 0.9f);
  return {coordinate(random), coordinate(random), coordinate(random)};
}

// The corners of a regular polygon about `centre`, in the plane z = centre.z.
std::vector<Vec3> RegularPolygon(Vec3 centre, int corners, float radius) {
  std::vector<Vec3> points;
  for (int k = 0; k < corners; ++k) {
    const float angle = 6.2831853f * static_cast<float>(k) / static_cast<float>(corners);
    points.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), centre.z});
  }
  return points;
}

// A right-angled triangle with its right angle at `corner` and legs of `leg` along x and y.
std::array<Vec3, 3> RightTriangle(Vec3 corner, float leg) {
  return {corner, {corner.x + leg, corner.y, corner.z}, {corner.x, corner.y + leg, corner.z}};
}

Vec3 RandomNormal(std::mt19937& random) {
  std::uniform_real_distribution<float> component(-1.0f, 1.0f);
  return {component(random), component(random), 1.0f};
}

TEST_F(GLListSinkTest, ATriangleListWithAnIncompleteLastTriangle) {
  ExpectSameDrawing([](ListSink& sink) {
    std::mt19937 random(1);
    sink.NewList(1);
    sink.Begin(Primitive::Triangles);
    for (int t = 0; t < 40; ++t) {
      sink.Normal(RandomNormal(random));
      for (int k = 0; k < 3; ++k) sink.Vertex(RandomPoint(random));
    }
    sink.Normal(RandomNormal(random));
    sink.Vertex(RandomPoint(random));
    sink.Vertex(RandomPoint(random));
    sink.End();
    sink.EndList();
  });
}

TEST_F(GLListSinkTest, PolygonsOfEverySizeKeepTheirOrderAndEdges) {
  ExpectSameDrawing([](ListSink& sink) {
    std::mt19937 random(2);
    sink.NewList(1);
    for (int face = 0; face < 60; ++face) {
      // Triangles mostly, with quads, pentagons and polygons too small to draw among them, in the order
      // a mixed OBJ file gives them.
      const int corners = face % 7 == 3 ? 4 : face % 11 == 5 ? 5 : face % 13 == 7 ? 2 : 3;
      const std::vector<Vec3> points = RegularPolygon(RandomPoint(random), corners, 0.2f);
      sink.Begin(Primitive::Polygon);
      if (corners >= 3) sink.Normal(RandomNormal(random));
      for (const Vec3& point : points) sink.Vertex(point);
      sink.End();
    }
    sink.EndList();
  });
}

TEST_F(GLListSinkTest, PolygonsWithANormalAtEveryCornerAreSplitAsOpenGLSplitsThem) {
  // Lit at every corner, a quad or pentagon split along another diagonal shades differently.
  ExpectSameDrawing([](ListSink& sink) {
    std::mt19937 random(5);
    sink.NewList(1);
    for (int face = 0; face < 24; ++face) {
      const int corners = 3 + face % 8;
      const std::vector<Vec3> points = RegularPolygon(RandomPoint(random), corners, 0.3f);
      sink.Begin(Primitive::Polygon);
      for (const Vec3& point : points) {
        sink.Normal(RandomNormal(random));
        sink.Vertex(point);
      }
      sink.End();
    }
    sink.EndList();
  });
}

TEST_F(GLListSinkTest, PolygonsSentWholeDrawAsTheirCallsWould) {
  ExpectSameDrawing([](ListSink& sink) {
    std::mt19937 random(9);
    sink.NewList(1);
    for (int face = 0; face < 30; ++face) {
      const int corners = 3 + face % 5;
      const std::vector<Vec3> points = RegularPolygon(RandomPoint(random), corners, 0.25f);
      if (face % 4 == 3) {  // among polygons sent call by call
        sink.Begin(Primitive::Polygon);
        sink.Normal(RandomNormal(random));
        for (const Vec3& point : points) sink.Vertex(point);
        sink.End();
      } else {
        sink.Polygon(RandomNormal(random), points);
      }
    }
    sink.Polygon({0, 0, 1}, std::vector<Vec3>{{0, 0, 0}, {0.1f, 0, 0}});  // too few corners to draw filled
    sink.EndList();
  });
}

TEST_F(GLListSinkTest, ListsLargerThanABlockAndListsSharingOne) {
  // List 2 fills most of a block, list 1 starts in it and goes on in the next; both must draw whole.
  ExpectSameDrawing(
      [](ListSink& sink) {
        std::mt19937 random(6);
        for (const int32_t list : {2, 1}) {
          sink.NewList(list);
          sink.Normal(RandomNormal(random));
          sink.Begin(Primitive::Triangles);
          const int triangles = list == 2 ? 300000 : 120000;
          for (int t = 0; t < triangles; ++t) {
            for (const Vec3& corner : RightTriangle(RandomPoint(random), 0.01f)) sink.Vertex(corner);
          }
          sink.End();
          sink.EndList();
        }
      },
      false);
}

// A triangle run sent a triangle at a time goes straight into the blocks; single vertices and normals among
// the triangles, and vertices before the list's first normal, are still drawn in their order.
TEST_F(GLListSinkTest, TrianglesSentWholeDrawAsTheirCallsWould) {
  ExpectSameDrawing([](ListSink& sink) {
    std::mt19937 random(10);
    sink.NewList(1);
    const auto triangle = [&] { return RightTriangle(RandomPoint(random), 0.3f); };
    for (int run = 0; run < 4; ++run) {
      sink.Begin(Primitive::Triangles);
      if (run == 0) {  // before any normal of the list
        for (const Vec3& corner : triangle()) sink.Vertex(corner);
      }
      for (int t = 0; t < 12; ++t) {
        if (run == 2 && t == 5) {  // a triangle call by call, then a lone normal, among whole ones
          sink.Normal(RandomNormal(random));
          for (const Vec3& corner : triangle()) sink.Vertex(corner);
          sink.Normal(RandomNormal(random));
        }
        sink.Triangle(RandomNormal(random), triangle());
      }
      const std::vector<Vec3> normals = {RandomNormal(random), RandomNormal(random)};
      sink.Triangles(normals, std::vector{triangle(), triangle()});  // two at once
      if (run == 3) sink.Vertex(RandomPoint(random));  // an incomplete last triangle draws nothing
      sink.End();
    }
    sink.EndList();
  });
}

// Sends 400,000 small random triangles in runs of every size up to a few thousand, `many(normals,
// triangles)` taking every other run whole and `one(normal, corners)` the rest a triangle at a time, so
// that both ways cross the ends of blocks.
template <typename Many, typename One>
void SendRunsOfEverySize(std::mt19937& random, Many&& many, One&& one) {
  constexpr size_t kTriangles = 400000;
  std::uniform_int_distribution<size_t> runLength(1, 3000);
  std::vector<Vec3> normals;
  std::vector<std::array<Vec3, 3>> triangles;
  for (size_t t = 0, run = 0; t < kTriangles; t += normals.size(), ++run) {
    normals.resize(std::min(runLength(random), kTriangles - t));
    triangles.resize(normals.size());
    for (size_t i = 0; i < normals.size(); ++i) {
      const Vec3 corner = RandomPoint(random);
      normals[i] = RandomNormal(random);
      triangles[i] = RightTriangle(corner, 0.01f);
    }
    if (run % 2 == 0) {
      many(normals, triangles);
    } else {
      for (size_t i = 0; i < normals.size(); ++i) one(normals[i], triangles[i]);
    }
  }
}

TEST_F(GLListSinkTest, TriangleRunsLargerThanABlock) {
  ExpectSameDrawing([](ListSink& sink) {
    std::mt19937 random(11);
    sink.NewList(1);
    sink.Begin(Primitive::Triangles);
    SendRunsOfEverySize(
        random, [&](const auto& normals, const auto& triangles) { sink.Triangles(normals, triangles); },
        [&](Vec3 normal, const std::array<Vec3, 3>& corners) { sink.Triangle(normal, corners); });
    sink.End();
    sink.EndList();
  });
}

// Polygons of three corners many at a time are split as one at a time, with every edge their own.
TEST_F(GLListSinkTest, PolygonsOfThreeLargerThanABlock) {
  ExpectSameDrawing([](ListSink& sink) {
    std::mt19937 random(15);
    sink.NewList(1);
    SendRunsOfEverySize(
        random, [&](const auto& normals, const auto& polygons) { sink.PolygonsOfThree(normals, polygons); },
        [&](Vec3 normal, const std::array<Vec3, 3>& corners) { sink.Polygon(normal, corners); });
    sink.EndList();
  });
}

// A triangle run sent vertex by vertex that is too large for a block is compiled as calls. Where a step of
// calls is already open before it, the normal set at the run's start must still reach its vertices.
TEST_F(GLListSinkTest, ARunTooLargeForABlockAfterCallsTakesTheNormalSetBeforeIt) {
  ExpectSameDrawing([](ListSink& sink) {
    std::mt19937 random(14);
    sink.NewList(1);
    sink.Begin(Primitive::Polygon);  // two corners: compiled as calls
    sink.Vertex({-0.5f, 0, 0});
    sink.Vertex({0.5f, 0, 0});
    sink.End();
    sink.Begin(Primitive::Triangles);
    sink.Normal({0.6f, -0.2f, 1.0f});
    for (int t = 0; t < 350000; ++t) {
      for (const Vec3& corner : RightTriangle(RandomPoint(random), 0.01f)) sink.Vertex(corner);
    }
    sink.End();
    sink.EndList();
  });
}

TEST_F(GLListSinkTest, ListsKeptAfterDeletedOnesDrawOnlyTheirOwn) {
  // The blocks of deleted lists are kept for the next lists: nothing of the old geometry may show.
  const auto triangles = [](int count, unsigned seed) {
    return [=](ListSink& sink) {
      std::mt19937 random(seed);
      for (const int32_t list : {1, 2}) {
        sink.NewList(list);
        sink.Begin(Primitive::Triangles);
        for (int t = 0; t < count; ++t) {
          const Vec3 corner = RandomPoint(random);
          sink.Triangle(RandomNormal(random), RightTriangle(corner, 0.05f));
        }
        sink.End();
        sink.EndList();
      }
    };
  };
  const Calls before = triangles(500000, 12);
  const Calls after = triangles(2000, 13);
  const Drawn expected = Draw(after, Way::CallByCall);
  ExpectSame(Draw(after, Way::Sink, before), expected, "lists");
  ExpectSame(Draw(after, Way::SinkCopying, before), expected, "lists copied to the driver");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLListSinkTest, VerticesBeforeTheFirstNormalTakeTheNormalCurrentWhenDrawn) {
  ExpectSameDrawing([](ListSink& sink) {
    std::mt19937 random(3);
    sink.NewList(1);
    for (int face = 0; face < 10; ++face) {
      sink.Begin(Primitive::Polygon);
      if (face >= 4) sink.Normal(RandomNormal(random));
      for (int k = 0; k < 3; ++k) sink.Vertex(RandomPoint(random));
      sink.End();
    }
    sink.EndList();
  });
}

TEST_F(GLListSinkTest, NormalsBetweenVerticesAndListsAfterLists) {
  ExpectSameDrawing(
      [](ListSink& sink) {
        std::mt19937 random(4);
        // List 2 is compiled first and never drawn: its calls must stay in it.
        for (const int32_t list : {2, 1}) {
          sink.NewList(list);
          sink.Begin(Primitive::Triangles);
          for (int t = 0; t < 12; ++t) {
            for (int k = 0; k < 3; ++k) {
              sink.Normal(RandomNormal(random));
              sink.Vertex(RandomPoint(random));
            }
          }
          sink.End();
          // A polygon of two corners draws nothing, but its normal is the list's last.
          sink.Begin(Primitive::Polygon);
          sink.Normal({0.0f, 0.0f, -1.0f});
          sink.Vertex(RandomPoint(random));
          sink.Vertex(RandomPoint(random));
          sink.End();
          sink.EndList();
        }
      },
      false);
}

TEST_F(GLListSinkTest, AListLeftOpenIsClosedWithWhatItGathered) {
  const Calls leftOpen = [](ListSink& sink) {
    sink.NewList(1);
    sink.Begin(Primitive::Polygon);
    sink.Vertex({-0.8f, -0.8f, 0});  // before any normal: compiled as a call
    sink.Vertex({0.8f, -0.8f, 0});
    sink.Vertex({0, 0.8f, 0});
    sink.End();
    sink.Begin(Primitive::Triangles);
    sink.Normal({0, 0, 1});
    sink.Vertex({-0.5f, -0.5f, 0.5f});
    sink.Vertex({0.5f, -0.5f, 0.5f});
    sink.Vertex({0, 0.5f, 0.5f});
  };
  // The reference needs its list closed; the sink is left to close its own.
  const Drawn expected =
      Draw([&](ListSink& sink) { leftOpen(sink), sink.End(), sink.EndList(); }, Way::CallByCall);
  const Drawn actual = Draw(leftOpen, Way::Sink);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint compiling = 0;
  glGetIntegerv(GL_LIST_INDEX, &compiling);
  EXPECT_EQ(compiling, 0);
  ExpectSame(actual, expected, "lists");
}

struct FaceBoundsCase {
  const char* name;
  Calls calls;
  quorvi::FaceBox expected;  // empty for none
};

// What a view frames to show what is drawn: the corners of faces only, whichever way they are sent.
TEST_F(GLListSinkTest, FaceBoundsTakeInTheCornersOfFacesOnly) {
  const float nan = std::nanf("");
  const FaceBoundsCase cases[] = {
      {"whole triangles beside a point and a line",
       [](ListSink& sink) {
         sink.NewList(1);
         sink.Polygon({0, 0, 1}, std::vector<Vec3>{{9, 9, 9}});
         sink.Begin(Primitive::Triangles);
         sink.Triangle({0, 0, 1}, {Vec3{-0.5f, 0, 0}, Vec3{0.5f, 0.25f, 0}, Vec3{0, 0, 0.75f}});
         sink.Triangle({0, 0, 1}, {Vec3{0, -0.25f, 0}, Vec3{0.1f, 0, 0}, Vec3{0, 0.1f, -1}});
         sink.End();
         sink.Polygon({0, 0, 1}, std::vector<Vec3>{{-7, -7, -7}, {8, 8, 8}});
         sink.EndList();
       },
       {{-0.5f, -0.25f, -1}, {0.5f, 0.25f, 0.75f}}},
      {"polygons in two lists, called and whole",
       [](ListSink& sink) {
         sink.NewList(1);
         sink.Polygon({0, 0, 1}, std::vector<Vec3>{{1, 2, 3}, {2, 2, 3}, {2, 3, 3}, {1, 3, 3}});
         sink.EndList();
         sink.NewList(2);
         sink.Begin(Primitive::Polygon);
         sink.Normal({0, 0, 1});
         for (const Vec3& corner : {Vec3{-1, 0, 0}, Vec3{-0.5f, -1, 0}, Vec3{0, 0, 1}, Vec3{-1, 0.5f, 0}})
           sink.Vertex(corner);
         sink.End();
         sink.Begin(Primitive::Polygon);  // a line: two corners
         sink.Vertex({20, 20, 20});
         sink.Vertex({21, 21, 21});
         sink.End();
         sink.EndList();
       },
       {{-1, -1, 0}, {2, 3, 3}}},
      {"triangles before any normal, the last one incomplete",
       [](ListSink& sink) {
         sink.NewList(1);
         sink.Begin(Primitive::Triangles);
         for (const Vec3& corner : RightTriangle({0, 0, 0}, 2)) sink.Vertex(corner);
         sink.Vertex({-30, 0, 0});
         sink.Vertex({0, -30, 0});
         sink.End();
         sink.EndList();
       },
       {{0, 0, 0}, {2, 2, 0}}},
      {"a corner that is not a number",
       [nan](ListSink& sink) {
         sink.NewList(1);
         sink.Polygon({0, 0, 1}, std::vector<Vec3>{{nan, 0, 0}, {1, nan, 0}, {0, 1, nan}, {-1, -1, -1}});
         sink.EndList();
       },
       {{-1, -1, -1}, {1, 1, 0}}},
      {"points and lines only",
       [](ListSink& sink) {
         sink.NewList(1);
         sink.Polygon({0, 0, 1}, std::vector<Vec3>{{1, 1, 1}});
         sink.Polygon({0, 0, 1}, std::vector<Vec3>{{1, 1, 1}, {2, 2, 2}});
         sink.EndList();
       },
       {}},
  };
  GLListSink kept;
  GLFramebufferSink drawn;
  for (GatheringSink* sink : std::initializer_list<GatheringSink*>{&kept, &drawn}) {
    for (const FaceBoundsCase& test : cases) {
      SCOPED_TRACE(test.name);
      sink->DeleteLists();
      test.calls(*sink);
      sink->FinishOpenList();
      const quorvi::FaceBox& bounds = sink->FaceBounds();
      ASSERT_EQ(bounds.Empty(), test.expected.Empty());
      if (!bounds.Empty()) {
        EXPECT_EQ(bounds.low, test.expected.low);
        EXPECT_EQ(bounds.high, test.expected.high);
      }
    }
    sink->DeleteLists();
    EXPECT_TRUE(sink->FaceBounds().Empty()) << "deleted lists leave no faces";
  }
}

}  // namespace
