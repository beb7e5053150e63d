// Keeps what a reader sends as OpenGL geometry of the current context, list by list, and draws a list on
// request as a display list of the same calls would draw it.
//
// Vertices are not compiled one call each. Those that carry a normal of the list's own are gathered into
// large blocks of triangles (positions, normals and edge flags), which become vertex buffer objects (on
// drivers that can draw from the application's memory the blocks are handed over as they are, with no
// copy) drawn by a few array draws. A polygon is gathered as the triangles OpenGL splits it into, in the
// same corner order, with edge flags on its own edges only: filled, outlined or as points it draws as the
// polygon does, and polygons of every size and triangle lists share one draw. Everything else (polygons
// of fewer than three corners, vertices before the list's first normal, calls out of order) is compiled
// as it comes into a display list of its own, in its place among the array draws, so that a list draws
// exactly what the calls describe, in their order, and leaves the same current normal.
//
// A picture drawn once needs no lists: with Target::Framebuffer the same calls are drawn at once into
// the current framebuffer, with whatever state and transform the caller set. Filled, that is the picture
// the lists draw; outlined or as points it can differ where the driver pads a polygon of fewer than three
// corners inside a display list but leaves it out when drawing at once.
//
// The OpenGL objects belong to the context that was current when they were made; every call but the
// constructor and the destructor needs that context current.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "Utils.h"

class GLListSink : public quorvi::ListSink {
 public:
  enum class Target { Lists, Framebuffer };
  // Whether blocks are lent to drivers that can draw from the application's memory, or always copied.
  enum class BlockMemory { LendWhereSupported, Copy };
  explicit GLListSink(Target target = Target::Lists, BlockMemory memory = BlockMemory::LendWhereSupported)
      : target_(target), pinnedMemory_(memory == BlockMemory::Copy ? -1 : 0) {}
  ~GLListSink() override;
  GLListSink(const GLListSink&) = delete;
  GLListSink& operator=(const GLListSink&) = delete;

  void DeleteLists() override;
  void NewList(int32_t list) override;
  void Begin(quorvi::Primitive primitive) override;
  void Normal(quorvi::Vec3 normal) override;
  void Vertex(quorvi::Vec3 vertex) override;
  void End() override;
  void EndList() override;
  void Polygon(quorvi::Vec3 normal, std::span<const quorvi::Vec3> corners) override;
  void Triangle(quorvi::Vec3 normal, const std::array<quorvi::Vec3, 3>& corners) override;

  // Closes a list a reader left open and hands the last gathered vertices to the driver: call it after
  // every load, before the lists are drawn.
  void FinishOpenList();

  // Draws a list in the current state; a list never compiled draws nothing.
  void DrawList(int32_t list);

 private:
  // One call of the primitive being read, kept until its End shows whether it can be gathered.
  struct Call {
    bool isNormal;
    quorvi::Vec3 value;
  };
  struct GatheredVertex {
    quorvi::Vec3 position;
    quorvi::Vec3 normal;
  };
  // A block of gathered triangles: kBlockVertices vertices, then as many edge flags (GLboolean), in one
  // allocation; a buffer object once it is full or the load ends.
  struct Block {
    GatheredVertex* vertices = nullptr;  // null once the driver holds a copy
    size_t count = 0;
    GLuint buffer = 0;
    size_t flagsOffset = 0;  // of the edge flags in the buffer object
    GLboolean* Flags() const { return reinterpret_cast<GLboolean*>(vertices + kBlockVertices); }
  };
  // One step of a list: triangles of a block drawn by one array draw, or a display list of calls compiled
  // as they came.
  struct Step {
    bool isCalls = false;
    GLuint blockOrList = 0;
    GLint first = 0;
    GLsizei count = 0;
  };
  struct List {
    std::vector<Step> steps;
    // The list's last normal, set after its steps as a display list leaves its last normal current.
    bool setsNormal = false;
    quorvi::Vec3 normal;
  };

  // 25 MiB a block: large enough that a model of millions of triangles needs a handful of draws.
  static constexpr size_t kBlockVertices = size_t{1} << 20;
  static constexpr size_t kBlockBytes = kBlockVertices * (sizeof(GatheredVertex) + sizeof(GLboolean));
  // Freshly allocated memory costs a fault and a zero fill per page on its first touch, which is a good
  // part of gathering; so the memory of deleted lists' blocks, up to this many blocks, is kept for the
  // next lists: browsing from model to model reuses it.
  static constexpr size_t kSpareBlocks = 4;

  bool Gather(size_t used);
  static void WriteSplitTriangle(GatheredVertex*& out, GLboolean*& flags, const GatheredVertex& previous,
                                 const GatheredVertex& corner, const GatheredVertex& first,
                                 bool firstTriangle);
  size_t Reserve(size_t vertexCount);
  void AddTriangles(GLint first, GLsizei count);
  void CompileCalls();
  void BeginCallsStep();
  void CloseCallsStep();
  void SealBlock();
  void DrawSteps(const std::vector<Step>& steps);
  void DrawArrayStep(const Step& step);
  void* TakeBlockMemory();
  void FreeBlocks(bool keepSpares);

  Target target_;
  // Between NewList and EndList.
  bool compiling_ = false;
  int32_t list_ = 0;
  // A display list of calls is being compiled (Lists) for the current list's last step.
  bool compilingCalls_ = false;
  bool inPrimitive_ = false;
  // The open primitive is a triangle run that has had only whole triangles and normals so far, and they
  // went straight into the blocks: nothing of it waits in calls_.
  bool runGathered_ = false;
  quorvi::Primitive primitive_ = quorvi::Primitive::Triangles;
  // The list's current normal, once it has set one: gathered vertices carry it.
  bool normalKnown_ = false;
  quorvi::Vec3 normal_;
  // The primitive being read.
  std::vector<Call> calls_;

  std::map<int32_t, List> lists_;
  // Where the current list's steps go: its own (Lists), or pending_ (Framebuffer).
  std::vector<Step>* steps_ = nullptr;
  // Steps gathered for the framebuffer and not drawn yet.
  std::vector<Step> pending_;
  std::vector<Block> blocks_;
  std::vector<void*> spareMemory_;  // of deleted lists' blocks, kBlockBytes each, for the next blocks
  std::vector<GLuint> displayLists_;
  // Whether the driver takes blocks as they are (0 unknown, 1 yes, -1 no).
  int pinnedMemory_;
};
