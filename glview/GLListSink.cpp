#define GL_GLEXT_PROTOTYPES 1
#include "GLListSink.h"

#include <GL/glext.h>

#include <QOpenGLContext>
#include <cstddef>
#include <cstdint>
#include <new>

#include "LargeBuffer.h"

namespace {

static_assert(sizeof(quorvi::Vec3) == 3 * sizeof(GLfloat), "vertex arrays are read as packed floats");

GLenum ModeOf(quorvi::Primitive primitive) {
  return primitive == quorvi::Primitive::Triangles ? GL_TRIANGLES : GL_POLYGON;
}

void SetCurrentNormal(quorvi::Vec3 normal) {
  glNormal3f(normal.x, normal.y, normal.z);
}

bool DrawsPolygonsUnfilled() {
  GLint modes[2] = {GL_FILL, GL_FILL};  // front and back
  glGetIntegerv(GL_POLYGON_MODE, modes);
  return modes[0] != GL_FILL || modes[1] != GL_FILL;
}

GLuint BoundArrayBuffer() {
  GLint buffer = 0;
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
  return static_cast<GLuint>(buffer);
}

}  // namespace

GLListSink::~GLListSink() {
  // The OpenGL objects go with their context; the memory is ours.
  FreeBlocks(false);
}

void GLListSink::DeleteLists() {
  if (compiling_) EndList();
  if (target_ == Target::Framebuffer) return;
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
}

void GLListSink::NewList(int32_t list) {
  if (compiling_) EndList();
  compiling_ = true;
  list_ = list;
  if (target_ == Target::Lists) {
    List& stored = lists_[list];
    stored = List{};
    steps_ = &stored.steps;
  } else {
    steps_ = &pending_;
  }
  inPrimitive_ = false;
  runGathered_ = false;
  normalKnown_ = false;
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
  runGathered_ = primitive == quorvi::Primitive::Triangles;
  calls_.clear();
}

void GLListSink::Normal(quorvi::Vec3 normal) {
  if (!compiling_) {
    SetCurrentNormal(normal);
  } else if (inPrimitive_ && !runGathered_) {
    calls_.push_back({true, normal});
  } else {
    normal_ = normal;
    normalKnown_ = true;
    if (compilingCalls_ && !inPrimitive_) SetCurrentNormal(normal);
  }
}

void GLListSink::Vertex(quorvi::Vec3 vertex) {
  if (compiling_ && inPrimitive_) {
    runGathered_ = false;  // a single vertex: the rest of the run waits for its End
    calls_.push_back({false, vertex});
    return;
  }
  if (compiling_) BeginCallsStep();
  glVertex3f(vertex.x, vertex.y, vertex.z);
}

void GLListSink::End() {
  if (!compiling_ || !inPrimitive_) {
    if (compiling_) BeginCallsStep();
    glEnd();
    return;
  }
  inPrimitive_ = false;
  runGathered_ = false;

  // The primitive is gathered when every vertex has a normal of the list's own and it is made of
  // triangles: a triangle list (an incomplete last triangle draws nothing and is left out), or a polygon
  // of three corners and more.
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
  if (gatherable && (!polygon || vertices >= 3)) {
    if (Gather(polygon ? vertices : vertices - vertices % 3)) return;
  }
  CompileCalls();
}

void GLListSink::EndList() {
  if (!compiling_) return;
  if (inPrimitive_) End();
  CloseCallsStep();
  if (target_ == Target::Lists) {
    List& list = lists_[list_];
    list.setsNormal = normalKnown_;
    list.normal = normal_;
  } else {
    DrawSteps(pending_);
    pending_.clear();
    if (normalKnown_) SetCurrentNormal(normal_);
  }
  compiling_ = false;
}

void GLListSink::FinishOpenList() {
  if (compiling_) EndList();
  if (target_ == Target::Lists) {
    SealBlock();
  } else {
    FreeBlocks(false);
  }
  calls_ = {};
}

void GLListSink::DrawList(int32_t list) {
  const auto found = lists_.find(list);
  if (found == lists_.end()) return;
  DrawSteps(found->second.steps);
  if (found->second.setsNormal) SetCurrentNormal(found->second.normal);
}

// Gathers the primitive's first `used` vertices with their normals as triangles; false when they would
// not fit in a block. A polygon is written as OpenGL splits it.
bool GLListSink::Gather(size_t used) {
  const bool polygon = primitive_ == quorvi::Primitive::Polygon;
  const size_t triangleVertices = polygon ? 3 * (used - 2) : used;
  const size_t first = triangleVertices == 0 ? 0 : Reserve(triangleVertices);
  if (first == SIZE_MAX) return false;
  GatheredVertex* out = triangleVertices == 0 ? nullptr : blocks_.back().vertices + first;
  GLboolean* flags = triangleVertices == 0 ? nullptr : blocks_.back().Flags() + first;
  GatheredVertex firstCorner{};
  GatheredVertex previousCorner{};
  size_t vertex = 0;
  for (const Call& call : calls_) {
    if (call.isNormal) {
      normal_ = call.value;
      normalKnown_ = true;
    } else if (vertex < used) {
      const GatheredVertex corner{call.value, normal_};
      if (!polygon) {
        out[vertex] = corner;
        flags[vertex] = GL_TRUE;
      } else if (vertex == 0) {
        firstCorner = corner;
      } else if (vertex >= 2) {
        WriteSplitTriangle(out, flags, previousCorner, corner, firstCorner, vertex == 2);
      }
      previousCorner = corner;
      ++vertex;
    }
  }
  calls_.clear();
  if (triangleVertices == 0) return true;
  if (polygon) flags[-2] = GL_TRUE;  // the last triangle's second corner starts the closing edge
  AddTriangles(static_cast<GLint>(first), static_cast<GLsizei>(triangleVertices));
  return true;
}

void GLListSink::Polygon(quorvi::Vec3 normal, std::span<const quorvi::Vec3> corners) {
  const size_t triangleVertices = corners.size() >= 3 ? 3 * (corners.size() - 2) : 0;
  const bool gathered = compiling_ && !inPrimitive_ && triangleVertices != 0;
  const size_t first = gathered ? Reserve(triangleVertices) : SIZE_MAX;
  if (first == SIZE_MAX) {
    ListSink::Polygon(normal, corners);
    return;
  }
  normal_ = normal;
  normalKnown_ = true;
  GatheredVertex* out = blocks_.back().vertices + first;
  GLboolean* flags = blocks_.back().Flags() + first;
  const GatheredVertex firstCorner{corners[0], normal};
  for (size_t k = 2; k < corners.size(); ++k)
    WriteSplitTriangle(out, flags, {corners[k - 1], normal}, {corners[k], normal}, firstCorner, k == 2);
  flags[-2] = GL_TRUE;
  AddTriangles(static_cast<GLint>(first), static_cast<GLsizei>(triangleVertices));
}

void GLListSink::Triangle(quorvi::Vec3 normal, const std::array<quorvi::Vec3, 3>& corners) {
  if (!runGathered_) {
    ListSink::Triangle(normal, corners);
    return;
  }
  normal_ = normal;
  normalKnown_ = true;
  const size_t first = Reserve(corners.size());
  GatheredVertex* out = blocks_.back().vertices + first;
  GLboolean* flags = blocks_.back().Flags() + first;
  for (size_t k = 0; k < corners.size(); ++k) {
    out[k] = {corners[k], normal};
    flags[k] = GL_TRUE;
  }
  AddTriangles(static_cast<GLint>(first), static_cast<GLsizei>(corners.size()));
}

// Writes a polygon's next triangle as OpenGL splits it, (c[k+1], c[k+2], c[0]) for triangle k, with an edge
// flag on each edge that is one of the polygon's own; the caller flags the closing edge after the last.
void GLListSink::WriteSplitTriangle(GatheredVertex*& out, GLboolean*& flags, const GatheredVertex& previous,
                                    const GatheredVertex& corner, const GatheredVertex& first,
                                    bool firstTriangle) {
  *out++ = previous;
  *out++ = corner;
  *out++ = first;
  *flags++ = GL_TRUE;
  *flags++ = GL_FALSE;
  *flags++ = firstTriangle ? GL_TRUE : GL_FALSE;
}

// Room for `count` more vertices in the current block, which a full block makes a new one (or, drawing
// to the framebuffer, empties after drawing what it holds): the index of the first. SIZE_MAX when a block
// cannot hold them.
size_t GLListSink::Reserve(size_t count) {
  if (count > kBlockVertices) return SIZE_MAX;
  if (blocks_.empty() || blocks_.back().buffer != 0 || blocks_.back().count + count > kBlockVertices) {
    if (target_ == Target::Lists) {
      SealBlock();
      blocks_.emplace_back();
    } else {
      DrawSteps(pending_);
      pending_.clear();
      if (blocks_.empty()) blocks_.emplace_back();
      blocks_.back().count = 0;
    }
    Block& block = blocks_.back();
    if (block.vertices == nullptr) block.vertices = static_cast<GatheredVertex*>(TakeBlockMemory());
  }
  Block& block = blocks_.back();
  const size_t first = block.count;
  block.count += count;
  return first;
}

// Adds triangles of the current block to the list's steps (or to the steps waiting for the framebuffer),
// as part of the step before them where it draws the vertices just before.
void GLListSink::AddTriangles(GLint first, GLsizei count) {
  CloseCallsStep();
  const auto block = static_cast<GLuint>(blocks_.size() - 1);
  if (!steps_->empty()) {
    Step& last = steps_->back();
    if (!last.isCalls && last.blockOrList == block && last.first + last.count == first) {
      last.count += count;
      return;
    }
  }
  steps_->push_back({false, block, first, count});
}

// The primitive's calls as they came, in their place among the array runs.
void GLListSink::CompileCalls() {
  BeginCallsStep();
  glBegin(ModeOf(primitive_));
  for (const Call& call : calls_) {
    if (call.isNormal) {
      SetCurrentNormal(call.value);
      normal_ = call.value;
      normalKnown_ = true;
    } else {
      glVertex3f(call.value.x, call.value.y, call.value.z);
    }
  }
  glEnd();
  calls_.clear();
}

// Makes the calls that follow go where they belong: into the list's open display list of calls (a new one
// after an array run), or, drawing to the framebuffer, straight to it after the runs before them. Either
// way they start with the list's current normal, which an array draw leaves undefined.
void GLListSink::BeginCallsStep() {
  if (target_ == Target::Framebuffer) {
    DrawSteps(pending_);
    pending_.clear();
  } else {
    if (compilingCalls_) return;
    const GLuint displayList = glGenLists(1);
    if (displayList == 0) throw std::bad_alloc();
    displayLists_.push_back(displayList);
    steps_->push_back({true, displayList, 0, 0});
    glNewList(displayList, GL_COMPILE);
    compilingCalls_ = true;
  }
  if (normalKnown_) SetCurrentNormal(normal_);
}

void GLListSink::CloseCallsStep() {
  if (!compilingCalls_) return;
  glEndList();
  compilingCalls_ = false;
}

// Hands the current block to the driver as a buffer object: lent as it is where the driver can draw from
// the application's memory, copied otherwise (and the block freed).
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

void GLListSink::DrawSteps(const std::vector<Step>& steps) {
  if (steps.empty()) return;
  const GLuint bound = BoundArrayBuffer();
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  // Edge flags count only where polygons are outlined or drawn as points, and drivers draw faster without.
  const bool edges = DrawsPolygonsUnfilled();
  if (edges) glEnableClientState(GL_EDGE_FLAG_ARRAY);
  constexpr GLuint kNone = ~GLuint{0};
  GLuint pointedBlock = kNone;
  for (const Step& step : steps) {
    if (step.isCalls) {
      glCallList(step.blockOrList);
      continue;
    }
    if (step.blockOrList != pointedBlock) {
      const Block& block = blocks_[step.blockOrList];
      // A block the driver does not hold yet is drawn from our memory.
      glBindBuffer(GL_ARRAY_BUFFER, block.buffer);
      const uintptr_t base = block.buffer != 0 ? 0 : reinterpret_cast<uintptr_t>(block.vertices);
      const uintptr_t flags =
          block.buffer != 0 ? block.flagsOffset : reinterpret_cast<uintptr_t>(block.Flags());
      glVertexPointer(3, GL_FLOAT, sizeof(GatheredVertex),
                      reinterpret_cast<const void*>(base + offsetof(GatheredVertex, position)));
      glNormalPointer(GL_FLOAT, sizeof(GatheredVertex),
                      reinterpret_cast<const void*>(base + offsetof(GatheredVertex, normal)));
      if (edges) glEdgeFlagPointer(0, reinterpret_cast<const void*>(flags));
      pointedBlock = step.blockOrList;
    }
    glDrawArrays(GL_TRIANGLES, step.first, step.count);
  }
  glPopClientAttrib();
  glBindBuffer(GL_ARRAY_BUFFER, bound);
}

// Memory for a new block: a deleted block's where one is kept.
void* GLListSink::TakeBlockMemory() {
  if (spareMemory_.empty()) return quorvi::AllocateLarge(kBlockBytes);
  void* memory = spareMemory_.back();
  spareMemory_.pop_back();
  return memory;
}

// Frees the blocks' memory, or with `keepSpares` keeps up to kSpareBlocks of it for the next blocks and
// frees the rest; without it, the memory kept before goes too.
void GLListSink::FreeBlocks(bool keepSpares) {
  for (const Block& block : blocks_) {
    if (block.vertices == nullptr) continue;
    if (keepSpares && spareMemory_.size() < kSpareBlocks) {
      spareMemory_.push_back(block.vertices);
    } else {
      quorvi::FreeLarge(block.vertices, kBlockBytes);
    }
  }
  blocks_.clear();
  if (keepSpares) return;
  for (void* memory : spareMemory_) quorvi::FreeLarge(memory, kBlockBytes);
  spareMemory_.clear();
}
