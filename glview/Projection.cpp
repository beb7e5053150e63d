/*
 * Replaces the projection matrix with the shared perspective.
 */
#include "Projection.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace projection {

void Apply(double aspect) {
  glMatrixMode(GL_PROJECTION);
  // gluPerspective multiplies the current matrix, so reset it first.
  glLoadIdentity();
  gluPerspective(kFieldOfView, aspect, kNearPlane, kFarPlane);
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace projection
