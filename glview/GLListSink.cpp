#define GL_GLEXT_PROTOTYPES 1
#include "GLListSink.h"

#include <GL/glext.h>

#include <QOpenGLContext>
#include <new>

#include "LargeBuffer.h"

namespace {

GLuint BoundArrayBuffer() {
  GLint buffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  return static_cast<GLuint>(buffer);
}

}  // namespace

void GLListSink::DeleteLists() {
  if (InList()) EndList();
  bool pinned = false;
  for (Block& block : blocks_) {
    pinned = pinned || (block.buffer != 0 && block.vertices != nullptr);
    if (block.buffer != 0) glDeleteBuffers(1, &block.buffer);
  }
  // A driver may still be reading memory it was lent for a frame in flight.
  if (pinned) glFinish();
  FreeBlocks(true);
  for (const GLuint list : displayLists_) glDeleteLists(list, 1);
  displayLists_.clear();
  lists_.clear();
  ForgetFaceBounds();
}

void GLListSink::DrawList(int32_t list) {
  const auto found = lists_.find(list);
  if (found == lists_.end()) return;
  DrawSteps(found->second.steps);
  if (found->second.lastNormal) SetCurrentNormal(*found->second.lastNormal);
}

std::vector<GLListSink::Step>& GLListSink::OpenList(int32_t list) {
  openList_ = &lists_[list];
  *openList_ = List{};
  return openList_->steps;
}

void GLListSink::CloseList(const std::optional<quorvi::Vec3>& lastNormal) {
  openList_->lastNormal = lastNormal;
  openList_ = nullptr;
}

// The calls are compiled into a display list of their own, the open list's next step.
void GLListSink::OpenCalls() {
  const GLuint displayList = glGenLists(1);
  if (displayList == 0) throw std::bad_alloc();
  displayLists_.push_back(displayList);
  openList_->steps.push_back({true, displayList, 0, 0});
  glNewList(displayList, GL_COMPILE);
}

void GLListSink::CloseCalls() {
  glEndList();
}

// A full block goes to the driver, and the next vertices to a new one.
void GLListSink::StartBlock() {
  SealBlock();
  blocks_.emplace_back();
}

void GLListSink::FinishBlocks() {
  SealBlock();
}

// Hands the last block to the driver as a buffer object: lent as it is where the driver can draw from the
// application's memory, copied otherwise (and the block freed).
void GLListSink::SealBlock() {
  if (blocks_.empty() || blocks_.back().buffer != 0 || blocks_.back().count == 0) return;
  Block& block = blocks_.back();
  if (pinnedMemory_ == 0) {
    const QOpenGLContext* context = QOpenGLContext::currentContext();
    pinnedMemory_ = context && context->hasExtension("GL_AMD_pinned_memory") ? 1 : -1;
  }
  const GLuint bound = BoundArrayBuffer();
  glGenBuffers(1, &block.buffer);
  if (pinnedMemory_ > 0) {
    // The whole allocation: the edge flags stay where they are, after room for kBlockVertices vertices.
    glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, block.buffer);
    glBufferData(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, static_cast<GLsizeiptr>(kBlockBytes), block.vertices,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD, 0);
    glBindBuffer(GL_ARRAY_BUFFER, block.buffer);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    if (static_cast<size_t>(size) == kBlockBytes) {
      block.flagsOffset = kBlockVertices * sizeof(GatheredVertex);
    } else {
      pinnedMemory_ = -1;  // refused this memory: copies from now on
      (void)glGetError();  // the refusal's error, which is not the caller's
    }
  } else {
    glBindBuffer(GL_ARRAY_BUFFER, block.buffer);
  }
  if (pinnedMemory_ < 0) {
    const size_t vertexBytes = block.count * sizeof(GatheredVertex);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexBytes + block.count), nullptr,
                 GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vertexBytes), block.vertices);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(vertexBytes), static_cast<GLsizeiptr>(block.count),
                    block.Flags());
    block.flagsOffset = vertexBytes;
    quorvi::FreeLarge(block.vertices, kBlockBytes);
    block.vertices = nullptr;
  }
  glBindBuffer(GL_ARRAY_BUFFER, bound);
}
