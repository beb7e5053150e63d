#include "ScenePainter.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "FaceNormals.h"
#include "GLListSink.h"
#include "Projection.h"

namespace scene {
namespace {

void SetEnabled(GLenum capability, bool enabled) {
  if (enabled)
    glEnable(capability);
  else
    glDisable(capability);
}

GLenum PolygonModeOf(DrawMode mode) {
  switch (mode) {
    case DrawMode::Points:
      return GL_POINT;
    case DrawMode::Lines:
      return GL_LINE;
    default:
      return GL_FILL;
  }
}

// A framed box's bounding sphere fills about this share of the view's narrower side: a margin all round.
constexpr double kFramedShare = 0.95;
// Faces spanning less than this share of their farthest coordinate keep under four digits of their shape.
constexpr double kSmallestFaceShare = 1e-3;

// Calls `draw(list, selected)` for each list the view shows.
template <typename DrawList>
void ForEachShownList(const View& view, DrawList&& draw) {
  for (int32_t list = 1; list <= view.meshCount; ++list) {
    const bool selected = list - 1 == view.selectedMesh;
    if (!selected && view.selectedOnly) continue;
    draw(list, selected);
  }
}

void DrawLists(const View& view, GLListSink& lists) {
  ForEachShownList(view, [&lists](int32_t list, bool selected) {
    const Colour& colour = selected ? kSelectedMeshColour : kMeshColour;
    // The material serves the lit modes, the current colour the unlit ones.
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour.data());
    glColor4fv(colour.data());
    lists.DrawList(list);
  });
}

// The zoom scales the normals with the model, and the shading with them: the readers' normals, of length
// kNormalLength, come out kNormalLength * kDefaultZoomDivisor long at the default zoom, and a model zoomed
// in went dark. Normalised, and the light made as much brighter, every zoom is shaded as that one.
void ShadeAsAtTheDefaultZoom() {
  constexpr GLfloat kIntensity = quorvi::kNormalLength * kDefaultZoomDivisor;
  const std::array<GLfloat, 4> diffuse = {kIntensity, kIntensity, kIntensity, 1.0f};
  glEnable(GL_NORMALIZE);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse.data());
}

// The fill is pushed back a little, so that the outlines drawn over it (unlit, opaque, in one colour) win
// the depth test; the state is left as the fill alone leaves it.
void DrawListsWithEdges(const View& view, GLListSink& lists) {
  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 1.0f);
  DrawLists(view, lists);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDepthFunc(GL_LEQUAL);
  glColor4fv(kEdgeColour.data());
  ForEachShownList(view, [&lists](int32_t list, bool) { lists.DrawList(list); });
  glPopAttrib();
}

}  // namespace

void SetupState() {
  glShadeModel(GL_SMOOTH);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glEnable(GL_LIGHT0);
}

int32_t ApplyView(const View& view) {
  const GLenum polygonMode = PolygonModeOf(view.mode);
  glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
  SetEnabled(GL_LIGHTING, view.mode == DrawMode::Filled || view.mode == DrawMode::Transparent);
  SetEnabled(GL_BLEND, view.mode == DrawMode::Transparent);
  // Polygons add their light to a dark background; a light one they filter, as tinted glass does (added
  // to it they would soon be white).
  if (view.lightBackground)
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
  else
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);

  glTranslatef(0.0f, 0.0f, -kViewDistance);
  const auto scale = static_cast<float>(1.0 / view.zoomDivisor);
  glScalef(scale, scale, scale);
  glRotatef(view.rotationX, 1.0f, 0.0f, 0.0f);
  glRotatef(view.rotationY, 0.0f, 1.0f, 0.0f);
  glTranslatef(-view.centre[0], -view.centre[1], -view.centre[2]);
  return static_cast<int32_t>(polygonMode);
}

int32_t Draw(const View& view, GLListSink& lists) {
  const int32_t polygonMode = ApplyView(view);
  ShadeAsAtTheDefaultZoom();
  if (view.edges && polygonMode == GL_FILL)
    DrawListsWithEdges(view, lists);
  else
    DrawLists(view, lists);
  return polygonMode;
}

// The box's bounding sphere, turned about its centre, stays inside the cone the view sees it in when its
// radius, scaled, is at most the view distance times the sine of the narrower half-angle.
std::optional<Framing> FrameBox(const quorvi::FaceBox& box, double aspect) {
  if (box.Empty()) return std::nullopt;
  const double dx = double{box.high.x} - box.low.x;
  const double dy = double{box.high.y} - box.low.y;
  const double dz = double{box.high.z} - box.low.z;
  const double radius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0;
  const double halfHeight = projection::kFieldOfView / 2.0 * std::numbers::pi / 180.0;
  const double halfWidth = std::atan(std::tan(halfHeight) * aspect);
  const double halfAngle = aspect > 0.0 ? std::min(halfHeight, halfWidth) : halfHeight;
  const auto zoomDivisor = static_cast<float>(radius / (kFramedShare * kViewDistance * std::sin(halfAngle)));
  // The scale drawn is its inverse: both must be finite and above zero.
  if (!(zoomDivisor > 0.0f) || !std::isfinite(zoomDivisor) || !std::isfinite(1.0f / zoomDivisor))
    return std::nullopt;
  const auto middle = [](float low, float high) { return static_cast<float>((double{low} + high) / 2.0); };
  return Framing{
      {middle(box.low.x, box.high.x), middle(box.low.y, box.high.y), middle(box.low.z, box.high.z)},
      zoomDivisor};
}

bool FacesTooSmallForTheLists(const quorvi::FaceBox& box) {
  if (box.Empty()) return false;
  const double span = std::max(
      {double{box.high.x} - box.low.x, double{box.high.y} - box.low.y, double{box.high.z} - box.low.z});
  const double reach =
      std::max({std::abs(double{box.low.x}), std::abs(double{box.high.x}), std::abs(double{box.low.y}),
                std::abs(double{box.high.y}), std::abs(double{box.low.z}), std::abs(double{box.high.z})});
  return span < kSmallestFaceShare * reach;
}

}  // namespace scene
