#define GL_GLEXT_PROTOTYPES 1
#include "GatheringSink.h"

#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "LargeBuffer.h"

namespace {

static_assert(sizeof(quorvi::Vec3) == 3 * sizeof(GLfloat), "vertex arrays are read as packed floats");

GLenum ModeOf(quorvi::Primitive primitive) {
  switch (primitive) {
    case quorvi::Primitive::Triangles:
      return GL_TRIANGLES;
    case quorvi::Primitive::Points:
      return GL_POINTS;
    case quorvi::Primitive::Polygon:
      break;
  }
  return GL_POLYGON;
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

GatheringSink::~GatheringSink() {
  // The OpenGL objects go with their context; the memory is ours.
  FreeBlocks(false);
}

void GatheringSink::SetCurrentNormal(quorvi::Vec3 normal) {
  glNormal3f(normal.x, normal.y, normal.z);
}

void GatheringSink::NewList(int32_t list) {
  if (InList()) EndList();
  steps_ = &OpenList(list);
  state_ = State::kInList;
  normal_.reset();
  calls_.clear();
}

void GatheringSink::Begin(quorvi::Primitive primitive) {
  if (!InList()) {
    glBegin(ModeOf(primitive));
    return;
  }
  if (InPrimitive()) End();  // a Begin without an End before it closes the one before
  state_ = primitive == quorvi::Primitive::Triangles ? State::kInGatheredRun : State::kInPrimitive;
  primitive_ = primitive;
  calls_.clear();
}

void GatheringSink::Normal(quorvi::Vec3 normal) {
  if (!InList()) {
    SetCurrentNormal(normal);
  } else if (state_ == State::kInPrimitive) {
    calls_.push_back({true, normal});
  } else {
    // Calls that follow in the open step start with it; gathered triangles carry it.
    normal_ = normal;
    if (callsOpen_) SetCurrentNormal(normal);
  }
}

void GatheringSink::Vertex(quorvi::Vec3 vertex) {
  if (InPrimitive()) {
    state_ = State::kInPrimitive;  // a single vertex: the rest of the run waits for its End
    calls_.push_back({false, vertex});
    return;
  }
  if (InList()) BeginCallsStep();
  glVertex3f(vertex.x, vertex.y, vertex.z);
}

void GatheringSink::End() {
  if (!InPrimitive()) {
    if (InList()) BeginCallsStep();
    glEnd();
    return;
  }
  state_ = State::kInList;
  // Points are no faces: they go as calls, and leave the faces' box alone.
  if (primitive_ == quorvi::Primitive::Points) {
    CompileCalls();
    return;
  }

  // The primitive is gathered when every vertex has a normal of the list's own and it is made of
  // triangles: a triangle list (an incomplete last triangle draws nothing and is left out), or a polygon
  // of three corners and more.
  size_t vertices = 0;
  bool normalled = normal_.has_value();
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
  const size_t faceVertices = polygon ? (vertices >= 3 ? vertices : 0) : vertices - vertices % 3;
  WidenFaceBoundsByCalls(faceVertices);
  if (gatherable && (!polygon || faceVertices != 0)) {
    if (Gather(faceVertices)) return;
  }
  CompileCalls();
}

void GatheringSink::EndList() {
  if (!InList()) return;
  if (InPrimitive()) End();
  CloseCallsStep();
  CloseList(normal_);
  state_ = State::kOutside;
}

void GatheringSink::FinishOpenList() {
  if (InList()) EndList();
  FinishBlocks();
  calls_ = {};
}

// Gathers the primitive's first `used` vertices with their normals as triangles; false when they would
// not fit in a block. A polygon is written as OpenGL splits it.
bool GatheringSink::Gather(size_t used) {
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
    } else if (vertex < used) {
      // Every vertex gathered has a normal before it (End checked).
      const GatheredVertex corner{call.value, *normal_};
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

void GatheringSink::Polygon(quorvi::Vec3 normal, std::span<const quorvi::Vec3> corners) {
  const size_t triangleVertices = corners.size() >= 3 ? 3 * (corners.size() - 2) : 0;
  const bool gathered = state_ == State::kInList && triangleVertices != 0;
  const size_t first = gathered ? Reserve(triangleVertices) : SIZE_MAX;
  if (first == SIZE_MAX) {
    ListSink::Polygon(normal, corners);
    return;
  }
  normal_ = normal;
  WidenFaceBounds(corners);
  GatheredVertex* out = blocks_.back().vertices + first;
  GLboolean* flags = blocks_.back().Flags() + first;
  const GatheredVertex firstCorner{corners[0], normal};
  for (size_t k = 2; k < corners.size(); ++k)
    WriteSplitTriangle(out, flags, {corners[k - 1], normal}, {corners[k], normal}, firstCorner, k == 2);
  flags[-2] = GL_TRUE;
  AddTriangles(static_cast<GLint>(first), static_cast<GLsizei>(triangleVertices));
}

void GatheringSink::Triangle(quorvi::Vec3 normal, const std::array<quorvi::Vec3, 3>& corners) {
  if (state_ != State::kInGatheredRun) {
    ListSink::Triangle(normal, corners);
    return;
  }
  normal_ = normal;
  WidenFaceBounds(corners);
  const size_t first = Reserve(corners.size());
  GatheredVertex* out = blocks_.back().vertices + first;
  GLboolean* flags = blocks_.back().Flags() + first;
  for (size_t k = 0; k < corners.size(); ++k) {
    out[k] = {corners[k], normal};
    flags[k] = GL_TRUE;
  }
  AddTriangles(static_cast<GLint>(first), static_cast<GLsizei>(corners.size()));
}

void GatheringSink::Triangles(std::span<const quorvi::Vec3> normals,
                              std::span<const std::array<quorvi::Vec3, 3>> triangles) {
  if (state_ != State::kInGatheredRun) {
    ListSink::Triangles(normals, triangles);
    return;
  }
  GatherTriangles(normals, triangles, {0, 1, 2});
}

void GatheringSink::PolygonsOfThree(std::span<const quorvi::Vec3> normals,
                                    std::span<const std::array<quorvi::Vec3, 3>> polygons) {
  if (state_ != State::kInList) {
    ListSink::PolygonsOfThree(normals, polygons);
    return;
  }
  GatherTriangles(normals, polygons, kSplitOrder);
}

// As many triangles at a time as the last block has room for, so that the blocks fill as they would
// triangle by triangle; each triangle's corners written in `order`, every edge its own.
void GatheringSink::GatherTriangles(std::span<const quorvi::Vec3> normals,
                                    std::span<const std::array<quorvi::Vec3, 3>> triangles,
                                    const std::array<size_t, 3>& order) {
  while (!triangles.empty()) {
    const size_t count = std::min(triangles.size(), std::max<size_t>(RoomInLastBlock() / 3, 1));
    const size_t first = Reserve(3 * count);
    GatheredVertex* out = blocks_.back().vertices + first;
    GLboolean* flags = blocks_.back().Flags() + first;
    quorvi::FaceBox box = faceBounds_;
    for (size_t t = 0; t < count; ++t) {
      for (const quorvi::Vec3& corner : triangles[t]) box.Widen(corner);
      for (const size_t k : order) {
        *out++ = {triangles[t][k], normals[t]};
        *flags++ = GL_TRUE;
      }
    }
    faceBounds_ = box;
    normal_ = normals[count - 1];
    AddTriangles(static_cast<GLint>(first), static_cast<GLsizei>(3 * count));
    triangles = triangles.subspan(count);
    normals = normals.subspan(count);
  }
}

// Widened in locals and stored once: the vertices written next could otherwise be taken to change it.
void GatheringSink::WidenFaceBounds(std::span<const quorvi::Vec3> corners) {
  quorvi::FaceBox box = faceBounds_;
  for (const quorvi::Vec3& corner : corners) box.Widen(corner);
  faceBounds_ = box;
}

// By the first `vertices` vertices of the primitive being read.
void GatheringSink::WidenFaceBoundsByCalls(size_t vertices) {
  for (const Call& call : calls_) {
    if (vertices == 0) return;
    if (call.isNormal) continue;
    faceBounds_.Widen(call.value);
    --vertices;
  }
}

// Writes a polygon's next triangle as OpenGL splits it, (c[k+1], c[k+2], c[0]) for triangle k, with an edge
// flag on each edge that is one of the polygon's own; the caller flags the closing edge after the last.
void GatheringSink::WriteSplitTriangle(GatheredVertex*& out, GLboolean*& flags,
                                       const GatheredVertex& previous, const GatheredVertex& corner,
                                       const GatheredVertex& first, bool firstTriangle) {
  *out++ = previous;
  *out++ = corner;
  *out++ = first;
  *flags++ = GL_TRUE;
  *flags++ = GL_FALSE;
  *flags++ = firstTriangle ? GL_TRUE : GL_FALSE;
}

// Room for `count` more vertices in the last block, or in a new one where it cannot take them: the index
// of the first. SIZE_MAX when a block cannot hold them.
size_t GatheringSink::Reserve(size_t count) {
  if (count > kBlockVertices) return SIZE_MAX;
  if (blocks_.empty() || blocks_.back().buffer != 0 || blocks_.back().count + count > kBlockVertices) {
    StartBlock();
    Block& block = blocks_.back();
    if (block.vertices == nullptr) block.vertices = static_cast<GatheredVertex*>(TakeBlockMemory());
  }
  Block& block = blocks_.back();
  const size_t first = block.count;
  block.count += count;
  return first;
}

// The vertices that fit in the last block before Reserve starts another; 0 when there is none to write to.
size_t GatheringSink::RoomInLastBlock() const {
  if (blocks_.empty() || blocks_.back().buffer != 0) return 0;
  return kBlockVertices - blocks_.back().count;
}

// Adds triangles of the last block to the list's steps, as part of the step before them where it draws the
// vertices just before.
void GatheringSink::AddTriangles(GLint first, GLsizei count) {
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
void GatheringSink::CompileCalls() {
  BeginCallsStep();
  glBegin(ModeOf(primitive_));
  for (const Call& call : calls_) {
    if (call.isNormal) {
      SetCurrentNormal(call.value);
      normal_ = call.value;
    } else {
      glVertex3f(call.value.x, call.value.y, call.value.z);
    }
  }
  glEnd();
  calls_.clear();
}

// Makes the calls that follow go after the list's steps so far, starting with the list's current normal,
// which an array draw leaves undefined.
void GatheringSink::BeginCallsStep() {
  if (callsOpen_) return;
  OpenCalls();
  callsOpen_ = true;
  if (normal_) SetCurrentNormal(*normal_);
}

void GatheringSink::CloseCallsStep() {
  if (!callsOpen_) return;
  CloseCalls();
  callsOpen_ = false;
}

void GatheringSink::DrawSteps(const std::vector<Step>& steps) {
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
void* GatheringSink::TakeBlockMemory() {
  if (spareMemory_.empty()) return quorvi::AllocateLarge(kBlockBytes);
  void* memory = spareMemory_.back();
  spareMemory_.pop_back();
  return memory;
}

// Frees the blocks' memory, or with `keepSpares` keeps up to kSpareBlocks of it for the next blocks and
// frees the rest; without it, the memory kept before goes too.
void GatheringSink::FreeBlocks(bool keepSpares) {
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
