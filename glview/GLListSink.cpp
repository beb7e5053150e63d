#include "GLListSink.h"

#include <GL/gl.h>

void GLListSink::DeleteLists() { glDeleteLists(0, 65535); }

void GLListSink::NewList(int32_t list) {
  glNewList(static_cast<GLuint>(list), GL_COMPILE);
  compiling_ = true;
}

void GLListSink::Begin(quorvi::Primitive primitive) {
  glBegin(primitive == quorvi::Primitive::Triangles ? GL_TRIANGLES : GL_POLYGON);
}

void GLListSink::Normal(quorvi::Vec3 normal) { glNormal3f(normal.x, normal.y, normal.z); }

void GLListSink::Vertex(quorvi::Vec3 vertex) { glVertex3f(vertex.x, vertex.y, vertex.z); }

void GLListSink::End() { glEnd(); }

void GLListSink::EndList() {
  glEndList();
  compiling_ = false;
}

void GLListSink::FinishOpenList() {
  if (compiling_) EndList();
}
