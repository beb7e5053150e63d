#include "GLListSink.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>

namespace {

// A run is compiled once it holds this many vertices, so that its arrays stay small however large the
// mesh is (a draw's count is a GLsizei, too).
constexpr size_t kMaxRunVertices = size_t{3} << 18;

static_assert(sizeof(quorvi::Vec3) == 3 * sizeof(GLfloat), "vertex arrays are read as packed floats");

GLenum ModeOf(quorvi::Primitive primitive) {
  return primitive == quorvi::Primitive::Triangles ? GL_TRIANGLES : GL_POLYGON;
}

}  // namespace

void GLListSink::DeleteLists() {
  if (target_ == Target::Lists) glDeleteLists(0, 65535);
}

void GLListSink::NewList(int32_t list) {
  if (compiling_) CompileTriangles();
  if (target_ == Target::Lists) glNewList(static_cast<GLuint>(list), GL_COMPILE);
  compiling_ = true;
  inPrimitive_ = false;
  normalKnown_ = false;
  normalPending_ = false;
  calls_.clear();
}

void GLListSink::Begin(quorvi::Primitive primitive) {
  if (!compiling_) {
    glBegin(ModeOf(primitive));
    return;
  }
  if (inPrimitive_) End();  // a Begin without an End before it closes the one before
  inPrimitive_ = true;
  primitive_ = primitive;
  calls_.clear();
}

void GLListSink::Normal(quorvi::Vec3 normal) {
  if (compiling_ && inPrimitive_) {
    calls_.push_back({true, normal});
  } else {
    if (compiling_) CompileTriangles();
    glNormal3f(normal.x, normal.y, normal.z);
    if (compiling_) {
      normal_ = normal;
      normalKnown_ = true;
    }
  }
}

void GLListSink::Vertex(quorvi::Vec3 vertex) {
  if (compiling_ && inPrimitive_) {
    calls_.push_back({false, vertex});
  } else {
    if (compiling_) CompileTriangles();
    glVertex3f(vertex.x, vertex.y, vertex.z);
  }
}

void GLListSink::End() {
  if (!compiling_ || !inPrimitive_) {
    if (compiling_) CompileTriangles();
    glEnd();
    return;
  }
  inPrimitive_ = false;

  // The primitive joins the run when it is made of whole triangles and every vertex has a normal of the
  // list's own: a triangle list (an incomplete last triangle draws nothing and is left out), or a polygon
  // of exactly three corners, which draws the same triangle with the same edges.
  size_t vertices = 0;
  bool normalled = normalKnown_;
  bool gatherable = true;
  for (const Call& call : calls_) {
    if (call.isNormal) {
      normalled = true;
    } else {
      ++vertices;
      gatherable = gatherable && normalled;
    }
  }
  const bool polygon = primitive_ == quorvi::Primitive::Polygon;
  if (!gatherable || (polygon && vertices != 3)) {
    CompileTriangles();
    CompileCalls();
    return;
  }
  const size_t used = vertices - vertices % 3;
  if (positions_.size() + used > kMaxRunVertices) CompileTriangles();
  const size_t first = positions_.size();
  size_t vertex = 0;
  for (const Call& call : calls_) {
    if (call.isNormal) {
      normal_ = call.value;
      normalKnown_ = true;
      normalPending_ = true;
    } else if (vertex++ < used) {
      positions_.push_back(call.value);
      normals_.push_back(normal_);
    }
  }
  if (polygon) {
    // OpenGL splits a polygon into triangles that end at its first corner, where flat shading takes the
    // polygon's colour: (v1, v2, v0) for three corners. The same triangle in that order is drawn, filled,
    // outlined or as points, exactly as the polygon is.
    std::rotate(positions_.begin() + static_cast<std::ptrdiff_t>(first),
                positions_.begin() + static_cast<std::ptrdiff_t>(first + 1), positions_.end());
    std::rotate(normals_.begin() + static_cast<std::ptrdiff_t>(first),
                normals_.begin() + static_cast<std::ptrdiff_t>(first + 1), normals_.end());
  }
  calls_.clear();
}

void GLListSink::EndList() {
  if (compiling_) {
    if (inPrimitive_) End();
    CompileTriangles();
  }
  if (target_ == Target::Lists) glEndList();
  compiling_ = false;
}

void GLListSink::FinishOpenList() {
  if (compiling_) EndList();
  // The arrays are kept from list to list within a load, and given back after it.
  positions_ = {};
  normals_ = {};
  calls_ = {};
}

// Compiles the gathered run as one array draw, and sets the list's current normal where the calls left it
// (after an array draw it is undefined, and gathered normals were never compiled as calls) for whatever
// the list compiles next.
void GLListSink::CompileTriangles() {
  if (!positions_.empty()) {
    GLint arrayBuffer = 0;
    glGetIntegerv(0x8894 /* GL_ARRAY_BUFFER_BINDING */, &arrayBuffer);
    if (arrayBuffer == 0) {
      glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_NORMAL_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, positions_.data());
      glNormalPointer(GL_FLOAT, 0, normals_.data());
      glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(positions_.size()));
      glPopClientAttrib();
    } else {
      // A buffer object bound by someone else would be read instead of our arrays: one call per vertex.
      glBegin(GL_TRIANGLES);
      for (size_t i = 0; i < positions_.size(); ++i) {
        glNormal3f(normals_[i].x, normals_[i].y, normals_[i].z);
        glVertex3f(positions_[i].x, positions_[i].y, positions_[i].z);
      }
      glEnd();
    }
    positions_.clear();
    normals_.clear();
    normalPending_ = true;
  }
  if (normalPending_ && normalKnown_) glNormal3f(normal_.x, normal_.y, normal_.z);
  normalPending_ = false;
}

// Compiles the primitive's calls as they came.
void GLListSink::CompileCalls() {
  glBegin(ModeOf(primitive_));
  for (const Call& call : calls_) {
    if (call.isNormal) {
      glNormal3f(call.value.x, call.value.y, call.value.z);
      normal_ = call.value;
      normalKnown_ = true;
    } else {
      glVertex3f(call.value.x, call.value.y, call.value.z);
    }
  }
  glEnd();
  calls_.clear();
}
