#include "ScenePainter.h"

#include <GL/gl.h>

#include "GLListSink.h"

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

void DrawLists(const View& view, GLListSink& lists) {
  for (int32_t list = 1; list <= view.meshCount; ++list) {
    const bool selected = list - 1 == view.selectedMesh;
    if (!selected && view.selectedOnly) continue;
    const Colour& colour = selected ? kSelectedMeshColour : kMeshColour;
    // The material serves the lit modes, the current colour the unlit ones.
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour.data());
    glColor4fv(colour.data());
    lists.DrawList(list);
  }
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
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);

  glTranslatef(0.0f, 0.0f, -kViewDistance);
  const auto scale = static_cast<float>(1.0 / view.zoomDivisor);
  glScalef(scale, scale, scale);
  glRotatef(view.rotationX, 1.0f, 0.0f, 0.0f);
  glRotatef(view.rotationY, 0.0f, 1.0f, 0.0f);
  return static_cast<int32_t>(polygonMode);
}

int32_t Draw(const View& view, GLListSink& lists) {
  const int32_t polygonMode = ApplyView(view);
  DrawLists(view, lists);
  return polygonMode;
}

}  // namespace scene
