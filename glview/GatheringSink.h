// What the OpenGL sinks share: a reader's calls turned into steps that draw exactly what the calls
// describe, in their order, and leave the same current normal.
//
// Vertices are not sent to OpenGL one call each. Those that carry a normal of the list's own are gathered
// into large blocks of triangles (positions, normals and edge flags), drawn by a few array draws. A polygon
// is gathered as the triangles OpenGL splits it into, in the same corner order, with edge flags on its own
// edges only: filled, outlined or as points it draws as the polygon does, and polygons of every size and
// triangle lists share one draw. Everything else (polygons of fewer than three corners, vertices before the
// list's first normal, calls out of order) goes to OpenGL as it comes, as a step of calls in its place among
// the array draws. Points are always such a step.
//
// Where the steps go is the derived sink's: GLListSink keeps them as lists to draw later, GLFramebufferSink
// draws them at once. Every call but the constructor and the destructor needs an OpenGL context current.
//
// The sink also keeps the box around the corners of the faces it was sent (FaceBounds): what a view frames
// to show what is drawn, whatever the model's own bounds take in.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "FaceBox.h"
#include "Utils.h"

class GatheringSink : public quorvi::ListSink {
 public:
  ~GatheringSink() override;
  GatheringSink(const GatheringSink&) = delete;
  GatheringSink& operator=(const GatheringSink&) = delete;

  void NewList(int32_t list) override;
  void Begin(quorvi::Primitive primitive) override;
  void Normal(quorvi::Vec3 normal) override;
  void Vertex(quorvi::Vec3 vertex) override;
  void End() override;
  void EndList() override;
  void Polygon(quorvi::Vec3 normal, std::span<const quorvi::Vec3> corners) override;
  void Triangle(quorvi::Vec3 normal, const std::array<quorvi::Vec3, 3>& corners) override;
  void Triangles(std::span<const quorvi::Vec3> normals,
                 std::span<const std::array<quorvi::Vec3, 3>> triangles) override;
  void PolygonsOfThree(std::span<const quorvi::Vec3> normals,
                       std::span<const std::array<quorvi::Vec3, 3>> polygons) override;

  // Closes a list a reader left open and hands the last gathered vertices on: call it after every load,
  // before anything is drawn.
  void FinishOpenList();

  // The box around the corners of the faces sent in lists since the lists were last deleted (triangles,
  // and polygons of three corners and more; not shorter polygons, which draw points and lines). A corner
  // that is not a number leaves it as it was.
  const quorvi::FaceBox& FaceBounds() const { return faceBounds_; }

 protected:
  struct GatheredVertex {
    quorvi::Vec3 position;
    quorvi::Vec3 normal;
  };
  // A block of gathered triangles: kBlockVertices vertices, then as many edge flags (GLboolean), in one
  // allocation; or a buffer object that the driver holds.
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

  // 25 MiB a block: large enough that a model of millions of triangles needs a handful of draws.
  static constexpr size_t kBlockVertices = size_t{1} << 20;
  static constexpr size_t kBlockBytes = kBlockVertices * (sizeof(GatheredVertex) + sizeof(GLboolean));

  GatheringSink() = default;

  bool InList() const { return state_ != State::kOutside; }
  void DrawSteps(const std::vector<Step>& steps);
  // Frees the blocks' memory, or with `keepSpares` keeps some of it for the next blocks.
  void FreeBlocks(bool keepSpares);
  static void SetCurrentNormal(quorvi::Vec3 normal);
  // The lists are deleted: no face is left.
  void ForgetFaceBounds() { faceBounds_ = {}; }

  std::vector<Block> blocks_;

 private:
  // One call of the primitive being read, kept until its End shows whether it can be gathered.
  struct Call {
    bool isNormal;
    quorvi::Vec3 value;
  };

  // Where the sink is in the reader's calls. The states nest: a primitive is open only in a list, and a
  // triangle run goes straight into the blocks only while it has had nothing but whole triangles (Triangle)
  // and normals. The other members in each state:
  //
  //   state_          calls_                 normal_                      callsOpen_
  //   kOutside        empty                  unused                       false: calls go straight to OpenGL
  //   kInList         empty                  the list's current normal,   true from a step of calls until
  //   kInPrimitive    the primitive's calls  empty until the list sets    an array step follows or the
  //   kInGatheredRun  empty                  one                          list ends
  enum class State { kOutside, kInList, kInPrimitive, kInGatheredRun };
  bool InPrimitive() const { return state_ == State::kInPrimitive || state_ == State::kInGatheredRun; }

  // Where the steps go, the derived sink's part. The steps of list `list`, which start empty:
  virtual std::vector<Step>& OpenList(int32_t list) = 0;
  // The list has all its steps; it leaves `lastNormal` current, if it set one.
  virtual void CloseList(const std::optional<quorvi::Vec3>& lastNormal) = 0;
  // Calls sent as they come follow the list's steps so far, until CloseCalls.
  virtual void OpenCalls() = 0;
  virtual void CloseCalls() = 0;
  // The last block cannot take more vertices: blocks_.back() becomes an empty one that can.
  virtual void StartBlock() = 0;
  // The load has ended: what the blocks still hold is handed on.
  virtual void FinishBlocks() = 0;

  bool Gather(size_t used);
  void WidenFaceBounds(std::span<const quorvi::Vec3> corners);
  void WidenFaceBoundsByCalls(size_t vertices);
  static void WriteSplitTriangle(GatheredVertex*& out, GLboolean*& flags, const GatheredVertex& previous,
                                 const GatheredVertex& corner, const GatheredVertex& first,
                                 bool firstTriangle);
  // The corners of a polygon's first triangle as OpenGL splits it (see WriteSplitTriangle).
  static constexpr std::array<size_t, 3> kSplitOrder = {1, 2, 0};
  void GatherTriangles(std::span<const quorvi::Vec3> normals,
                       std::span<const std::array<quorvi::Vec3, 3>> triangles,
                       const std::array<size_t, 3>& order);
  size_t Reserve(size_t vertexCount);
  size_t RoomInLastBlock() const;
  void AddTriangles(GLint first, GLsizei count);
  void CompileCalls();
  void BeginCallsStep();
  void CloseCallsStep();
  void* TakeBlockMemory();

  // Freshly allocated memory costs a fault and a zero fill per page on its first touch, which is a good
  // part of gathering; so the memory of deleted lists' blocks, up to this many blocks, is kept for the
  // next lists: browsing from model to model reuses it.
  static constexpr size_t kSpareBlocks = 4;

  State state_ = State::kOutside;
  quorvi::Primitive primitive_ = quorvi::Primitive::Triangles;
  // The list's current normal, once it has set one: gathered vertices carry it.
  std::optional<quorvi::Vec3> normal_;
  // The list's last step is calls sent as they came, and more may join it.
  bool callsOpen_ = false;
  // The primitive being read.
  std::vector<Call> calls_;
  // The open list's steps (the derived sink's).
  std::vector<Step>* steps_ = nullptr;
  std::vector<void*> spareMemory_;  // of deleted lists' blocks, kBlockBytes each, for the next blocks
  quorvi::FaceBox faceBounds_;
};
